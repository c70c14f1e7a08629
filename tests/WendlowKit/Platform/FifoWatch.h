#pragma once
// A FIFO made at a path where a stored file is expected, watched while the test runs code that must
// never wait for it. Should that code still be held (in an open, or a read) when the time is up, the
// watch opens the FIFO's other end and closes it again, so that the held call ends and the test fails
// where it should, rather than hanging the suite.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace wendlow::testing {

class FifoWatch {
 public:
  explicit FifoWatch(std::filesystem::path path, std::chrono::seconds limit = std::chrono::seconds(5))
      : path_(std::move(path)) {
    std::filesystem::create_directories(path_.parent_path());
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    // A writer let go by the watch's reader writes to a FIFO no one reads: an error, not the end of the run.
    ::signal(SIGPIPE, SIG_IGN);
    watcher_ = std::thread([this, limit] {
      std::unique_lock lock(mutex_);
      if (cv_.wait_for(lock, limit, [this] { return done_; })) return;
      heldTooLong_ = true;
      // Until the held side lets go; a write end opens only while a reader is there, and a reader
      // waiting for a writer is let go by one that opens and closes.
      while (!done_) {
        lock.unlock();
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        const int reader = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader >= 0) ::close(reader);
        lock.lock();
        cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return done_; });
      }
    });
  }
  ~FifoWatch() { stop(); }
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;

  bool made() const { return made_; }
  /// Ends the watch; true when the code ran without being held past the limit.
  bool stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    return !heldTooLong_;
  }

 private:
  std::filesystem::path path_;
  bool made_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool heldTooLong_ = false;
  std::thread watcher_;
};

}  // namespace wendlow::testing
