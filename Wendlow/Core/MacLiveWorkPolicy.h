#pragma once
// The live-work registry: every document upload in flight is registered here, and the self-updater
// holds any install (which quits and relaunches the app) while one is live. An upload counts as live
// for at most 1800 seconds, so an upload that never reported its end stops holding after that.

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace wendlow {

struct MacLiveWorkPolicy {
  static constexpr double liveWindowSeconds = 1800;

  /// Registers an upload that starts now; returns its token (1, 2, 3… per process).
  static std::int64_t beginUpload();
  /// Ends an upload, whether it succeeded or threw; unknown tokens are ignored.
  static void endUpload(std::int64_t token);
  /// The hold wording while an upload is live (also written to the system log), else none.
  static std::optional<std::string> holdReason();
  /// The hold rule over the uploads' ages in seconds.
  static std::optional<std::string> describe(const std::vector<double>& ages);
  /// True exactly while `holdReason()` has a wording: the updater's hold check.
  static bool shouldHold();

  /// The "--live-work-selftest" launch gate: returns at once without the switch, else prints its
  /// findings and ends the process (0 passed, 1 failed).
  static void runSelfTest(const std::vector<std::string>& arguments);
  /// The self-check itself: prints to `out` and returns the exit status.
  static int selfTest(std::ostream& out);

  /// Test hooks: the uptime source (seconds) and the system-log sink; empty restores the real ones.
  static void setUptimeForTesting(std::function<double()> uptime);
  static void setSystemLogForTesting(std::function<void(const std::string&)> sink);
};

}  // namespace wendlow
