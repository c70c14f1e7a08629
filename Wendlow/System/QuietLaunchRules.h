#pragma once
// Every launch either shows the main window or stays quiet (no window, no task-bar entry) until a
// person brings the app forward. A login launch and the updater's relaunch stay quiet; a launch a
// person makes shows. The rule is a pure function of five readings; the readings come from the
// environment, the logind session and the login item.
//
// Login launch: the autostart entry sets WENDLOW_LOGIN_LAUNCH=1, or systemd started us from the
// autostart unit of our entry ("app-wendlow@autostart.service" in /proc/self/cgroup). The parent
// process is no mark of a login launch. Session key: the logind session id
// and the boot id ("3@<boot id>"); session start: logind's own timestamp of the session (its
// Session.Timestamp on the system bus, else REALTIME= in /run/systemd/sessions/<id>), taken only
// when the session belongs to this user.

#include <sys/types.h>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace wendlow {

class DefaultsStore;

struct QuietLaunchRules {
  enum class Startup { quiet, show };
  static const char* name(Startup s) { return s == Startup::quiet ? "quiet" : "show"; }

  struct Inputs {
    bool updaterRelaunch = false;
    bool launchedAsLoginItem = false;
    bool earlierLaunchThisSession = false;
    std::optional<double> sessionAge;
    bool loginSwitchOn = false;
  };

  static Startup decide(const Inputs& in);

  // The launch-event record, written once by logLaunchEvent().
  static std::string launchEventDescription;
  static bool launchedAsLoginItem;
  static void logLaunchEvent();
  /// The autostart unit of this app's entry named in a /proc/<pid>/cgroup text ("app-wendlow@autostart.service"
  /// and the like), or none. Units of other programs' entries do not count.
  static std::optional<std::string> autostartUnit(const std::string& cgroup);

  /// Sources, replaceable in tests: a file's contents, the environment.
  static std::function<std::optional<std::string>(const std::string& path)> readFile;
  static std::function<std::optional<std::string>(const char* name)> environment;
  static std::function<double()> now;  // seconds since 1970

  /// What logind says of one session: when it began (seconds since 1970) and whose it is.
  struct SessionRecord {
    double start = 0;
    uid_t uid = 0;
  };
  /// Asks logind on the bus at `busAddress` (the system bus when empty); none when the bus, the
  /// session or its properties cannot be read within a second.
  static std::optional<SessionRecord> login1Session(const std::string& id, const std::string& busAddress = {});
  /// The REALTIME= (microseconds) and UID= lines of a logind session file's text.
  static std::optional<SessionRecord> parseSessionFile(const std::string& text);
  /// logind's record: the bus first, then the session file. Replaceable in tests.
  static std::function<std::optional<SessionRecord>(const std::string& id)> sessionRecord;

  static std::optional<std::string> sessionID();
  /// The start of this login session when it belongs to `uid`.
  static std::optional<double> sessionStart(uid_t uid);
  static std::optional<double> sessionStart();
  static std::optional<std::string> sessionKey();
  static bool lastSessionLatch(const std::optional<std::string>& key, DefaultsStore& defaults);

  /// Reads everything, decides, removes VQ_BACKGROUND_LAUNCH, writes the "launch: " line. True for show.
  static bool decideAtLaunch(const std::function<bool()>& loginSwitchOn, DefaultsStore& defaults);
  static std::string logLine(Startup decision, const std::optional<double>& age, bool loginSwitch, bool earlier);

  /// The quiet-launch self-check; the process's exit status.
  static int runSelfTest(std::ostream& out, const std::function<bool()>& loginSwitchOn);
};

/// One person-gate wait: whichever of an activation and the time-out comes first decides.
struct PersonGateOnce {
  /// A person is at the app when it is active: `show` runs at once and there is nothing to wait for.
  /// Otherwise the wait the caller settles by the first of an activation and its time-out.
  static std::shared_ptr<PersonGateOnce> begin(bool activeNow, const std::function<void()>& show) {
    if (activeNow) {
      if (show) show();
      return nullptr;
    }
    return std::make_shared<PersonGateOnce>();
  }
  bool settled = false;
  /// True when the main window should be shown now.
  bool activated() { return settle(); }
  void timedOut() { (void)settle(); }

 private:
  bool settle() {
    if (settled) return false;
    settled = true;
    return true;
  }
};

}  // namespace wendlow
