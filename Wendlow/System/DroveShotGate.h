#pragma once
// Whether a capture run may take over the screen: only a run started by the screenshot service
// (DROVE_SHOT_RUN), on the capture machine, for a run that is live now, and with nobody at the
// computer unless the run's job renders offscreen. Every refusal comes with one sentence. The gate
// only reads. Each probe is a function so that tests can stand in for the machine.
//
// Linux sources: the capture machine is named by /etc/machine-id; a sandbox is a Flatpak
// (/.flatpak-info); idle time is the X11 screensaver extension's; a Screen Sharing session is an
// established TCP connection on local port 5900 in /proc/net/tcp and /proc/net/tcp6.

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace wendlow {

struct DroveShotGate {
  struct Verdict {
    bool allowed = false;
    std::string reason;
  };
  struct Probes {
    std::function<std::optional<std::string>(const char*)> environment;
    std::function<std::optional<std::string>(const std::string& path)> readFile;
    std::function<bool(const std::string& path)> exists;
    std::function<bool()> isSandboxed;
    std::function<std::optional<std::string>()> machineID;
    std::function<std::optional<std::string>()> captureMachines;
    std::function<bool(long pid)> processExists;
    /// Runs the presence tool; its exit status, or an error sentence when it could not start.
    std::function<std::pair<std::optional<int>, std::string>(const std::string& path)> runPresenceTool;
    std::function<bool(const std::string& path)> isExecutable;
    std::function<std::optional<double>()> idleSeconds;
    std::function<double()> now;
    std::string home;
    static Probes system();
  };

  /// Machine ids of the capture machine: configuration of each installation, one id a line in
  /// $XDG_CONFIG_HOME/Wendlow/capture-machines (none in a fresh installation).
  static std::set<std::string> captureMachineIDs(const std::optional<std::string>& configuration);

  static Verdict check(const Probes& probes = Probes::system());
  static bool isLiveRun(const std::string& run, const Probes& probes);
  static bool isOffscreenJob(const std::optional<std::string>& request);
  static std::optional<std::string> presenceCheckRefusal(const std::optional<std::string>& request, double now);
  /// True unless the TCP tables were read and show no established connection on local port 5900.
  static bool screenSharingWatched(const std::optional<std::string>& tcp, const std::optional<std::string>& tcp6);
  static Verdict presence(const std::string& run, const Probes& probes);
  static constexpr const char* screenSharingSentence =
      "a Screen Sharing session is watching this computer, or the TCP tables could not be read";
};

}  // namespace wendlow
