#pragma once
// The launch gates: before any window, menu or model exists, the command line is checked for the
// switches of the built-in self-checks and commands, in a fixed order. The first gate whose switch
// is present runs and ends the launch with its status; later gates never run.
//
//   1 "--selftest-login-gate"            login-item gate self-check
//   2 any argument beginning with "--"   quiet command line; "--selftest-focus-guard", "--selftest-focus-guard-decoy"
//   3 "--selftest-update-experience", "--selftest-menu-kit", "--shot-menu-kit <dir>"
//   4 "--live-work-selftest"             live-work hold self-check
//   5 "--selftest-nav"                   navigation history self-check
//   6 "--selftest-dictation"             composer and dictation self-check
//   7 "--window-shot <…>"                window shots
//   8 "--selftest-launch-quiet"          quiet-launch self-check
//   9 "--selftest-signin"                sign-in callback and keyring self-check
//  10 "startup" as the first argument     the login-item command
//
// Each service is a function that returns the exit status when its gate fired and nothing when its
// switch is absent. Services whose subsystem is not part of this build report "NOT MEASURED" (or
// their refusal) with a non-zero status instead of pretending to pass.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace wendlow {

using Arguments = std::vector<std::string>;

struct LaunchGateServices {
  using Gate = std::function<std::optional<int>(const Arguments&)>;

  std::function<int(const Arguments&)> loginItemSelfTest;  // gate 1: the app tests the switch
  std::function<int()> focusGuardSelfTest;                 // gate 2
  std::function<void(const Arguments&)> armFocusGuardIfRequested;
  std::function<bool()> activateApplication;            // gate 2 decoy: true when the process may continue
  Gate menuKit;                                         // gate 3
  Gate liveWork;                                        // gate 4
  Gate navigation;                                      // gate 5
  Gate dictation;                                       // gate 6
  Gate windowShot;                                      // gate 7
  Gate launchQuiet;                                     // gate 8
  Gate signIn;                                          // gate 9
  std::function<int(const Arguments&)> startupCommand;  // gate 10: the app tests for the word

  /// The services of this build, with stand-ins where a subsystem is not built yet.
  static LaunchGateServices standard(std::ostream& out, std::ostream& err);
};

struct LaunchGates {
  /// True when an argument after the program path begins with "--".
  static bool isQuietCommandLine(const Arguments& arguments);
  /// The process-wide quiet flag, computed once from the first arguments it sees.
  static bool quietCommandLineFlag(const Arguments& arguments);
  static bool hasSwitch(const Arguments& arguments, std::string_view name);
  /// A switch that needs one more argument after it.
  static bool hasSwitchWithValue(const Arguments& arguments, std::string_view name);

  /// False when no gate can fire for this command line (no "--" switch, no "startup" first): such a
  /// launch goes straight on to the hand-off to a running app.
  static bool mayFire(const Arguments& arguments);

  /// Runs gates 1 to 10; the exit status of the gate that fired, or none when the launch goes on.
  /// `onQuiet` runs at gate 2 (the quiet command-line actions' first step).
  static std::optional<int> run(const Arguments& arguments, const LaunchGateServices& services, std::ostream& err,
                                const std::function<void()>& onQuiet = {});
};

}  // namespace wendlow
