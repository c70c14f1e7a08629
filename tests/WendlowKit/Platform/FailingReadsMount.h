#pragma once
// A folder mounted through the test file system whose reads of one file go wrong
// (tests/support/failing_reads_fs.cc): reads of every file named `name` under `mountPoint` answer EIO
// ("eio"), or cut the file to half its size first ("shrink"); the rest passes through to `backing`.
// `mounted()` is false where FUSE cannot be used (no /dev/fuse, no right to mount), for the test to skip.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

extern char** environ;

namespace wendlow::testing {

class FailingReadsMount {
 public:
  FailingReadsMount(const std::string& mode, const std::string& name, const std::filesystem::path& backing,
                    const std::filesystem::path& mountPoint)
      : mountPoint_(mountPoint) {
#ifdef WENDLOW_FAILING_READS_FS
    std::filesystem::create_directories(backing);
    std::filesystem::create_directories(mountPoint);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = WENDLOW_FAILING_READS_FS, backingText = backing.string(), mountText = mountPoint.string();
    std::string modeText = mode, nameText = name;
    char* argv[] = {program.data(), modeText.data(), nameText.data(), backingText.data(), mountText.data(), nullptr};
    const bool spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (!spawned) pid_ = -1;
    // "mounted" once the mount is up; an end of the output first is a mount that failed.
    std::string said;
    pollfd p{out[0], POLLIN, 0};
    while (pid_ > 0 && said.find('\n') == std::string::npos && ::poll(&p, 1, 30000) > 0) {
      char buffer[64];
      ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    mounted_ = said == "mounted\n";
#else
    (void)mode, (void)name, (void)backing;
#endif
  }
  ~FailingReadsMount() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);  // it unmounts as it ends
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  FailingReadsMount(const FailingReadsMount&) = delete;
  FailingReadsMount& operator=(const FailingReadsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& mountPoint() const { return mountPoint_; }

 private:
  std::filesystem::path mountPoint_;
  pid_t pid_ = -1;
  bool mounted_ = false;
};

}  // namespace wendlow::testing
