#include "Wendlow/Core/LaunchGates.h"

#include <algorithm>
#include <mutex>

#include "Wendlow/Core/MacLiveWorkPolicy.h"

namespace wendlow {

bool LaunchGates::isQuietCommandLine(const Arguments& arguments) {
  return std::any_of(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(),
                     [](const std::string& a) { return a.rfind("--", 0) == 0; });
}

bool LaunchGates::quietCommandLineFlag(const Arguments& arguments) {
  static std::once_flag once;
  static bool flag = false;
  std::call_once(once, [&] { flag = isQuietCommandLine(arguments); });
  return flag;
}

bool LaunchGates::mayFire(const Arguments& arguments) {
  // Gates 1 to 9 have "--" switches; gate 10 is the word "startup" as the first argument.
  return isQuietCommandLine(arguments) || (arguments.size() > 1 && arguments[1] == "startup");
}

bool LaunchGates::hasSwitch(const Arguments& arguments, std::string_view name) {
  return std::find(arguments.begin(), arguments.end(), name) != arguments.end();
}

bool LaunchGates::hasSwitchWithValue(const Arguments& arguments, std::string_view name) {
  auto it = std::find(arguments.begin(), arguments.end(), name);
  return it != arguments.end() && it + 1 != arguments.end();
}

std::optional<int> LaunchGates::run(const Arguments& args, const LaunchGateServices& s, std::ostream& err,
                                    const std::function<void()>& onQuiet) {
  // 1: login-item gate.
  if (hasSwitch(args, "--selftest-login-gate")) return s.loginItemSelfTest(args);
  // 2: quiet command line and the focus guard.
  if (isQuietCommandLine(args)) {
    if (onQuiet) onQuiet();
    if (hasSwitch(args, "--selftest-focus-guard")) return s.focusGuardSelfTest();
    s.armFocusGuardIfRequested(args);
    if (hasSwitch(args, "--selftest-focus-guard-decoy")) {
      if (!s.activateApplication()) return 97;
      err << "focus guard decoy: activate was NOT intercepted\n";
      return 1;
    }
  }
  // 3 to 9: services that test their own switches.
  for (const auto* gate :
       {&s.menuKit, &s.liveWork, &s.navigation, &s.dictation, &s.windowShot, &s.launchQuiet, &s.signIn})
    if (auto status = (*gate)(args)) return status;
  // 10: the startup command, honoured only as the first argument: a "startup" further on is a link
  // or a word for someone else, never a change to the login item.
  if (args.size() > 1 && args[1] == "startup") return s.startupCommand(args);
  return std::nullopt;
}

}  // namespace wendlow
