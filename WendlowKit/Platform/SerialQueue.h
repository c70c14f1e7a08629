#pragma once
// A serial work queue: work items run one at a time, in the order they were submitted, on one
// worker thread that starts with the first item. Delayed items run once their deadline has passed,
// in deadline order. Used for the log, the failure records and the snapshot writer, which each own
// their state on their queue and need no locks.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace wendlow {

class SerialQueue {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SerialQueue(std::string label);
  /// Runs every item already due, then stops the worker. Delayed items not yet due are dropped.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  /// Submits `work` and returns at once.
  void async(std::function<void()> work);
  /// Submits `work` to run no earlier than `delay` from now.
  void asyncAfter(Clock::duration delay, std::function<void()> work);
  /// Runs `work` on the queue and waits for it (and so for everything submitted before it).
  /// Must not be called from the queue itself.
  void sync(const std::function<void()>& work);
  /// True when called from this queue's worker.
  bool isCurrent() const;

 private:
  void run();

  std::string label_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::multimap<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> items_;
  std::uint64_t sequence_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace wendlow
