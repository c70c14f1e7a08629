#pragma once
// The wait between assistant attempts, injectable so that tests need no real time.

#include <chrono>
#include <stop_token>

namespace wendlow {

class AssistSleeper {
 public:
  using Duration = std::chrono::milliseconds;
  virtual ~AssistSleeper() = default;
  /// Waits for `delay` on a monotonic clock; returns false as soon as `stop` is requested.
  virtual bool sleep(Duration delay, std::stop_token stop) const = 0;
  /// The real wait.
  static const AssistSleeper& system();
};

}  // namespace wendlow
