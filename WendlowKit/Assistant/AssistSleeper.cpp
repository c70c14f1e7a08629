#include "WendlowKit/Assistant/AssistSleeper.h"

#include <condition_variable>
#include <mutex>

namespace wendlow {

namespace {

class SystemSleeper final : public AssistSleeper {
 public:
  bool sleep(Duration delay, std::stop_token stop) const override {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    // Wakes only for the stop request; the predicate never holds otherwise.
    cv.wait_for(lock, stop, delay, [] { return false; });
    return !stop.stop_requested();
  }
};

}  // namespace

const AssistSleeper& AssistSleeper::system() {
  static const SystemSleeper sleeper;
  return sleeper;
}

}  // namespace wendlow
