#pragma once
// A disk that fills, for the lifetime of one object: with the process's file size limit lowered, a
// write that would take a regular file past `bytes` writes what fits and returns that count, and the
// next write fails (EFBIG), as a write to a filesystem that runs out of space does. It works for root
// and needs no mount. SIGXFSZ, which would otherwise end the process, is ignored meanwhile.

#include <sys/resource.h>

#include <csignal>

namespace wendlow::testing {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

}  // namespace wendlow::testing
