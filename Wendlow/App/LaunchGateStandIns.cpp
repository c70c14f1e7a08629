// The launch-gate services of this build. Where the subsystem behind a gate is not built yet, its
// stand-in says so and ends the launch with a non-zero status: a pipeline must never read an
// unavailable check as a pass.

#include <QTextStream>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "Wendlow/AssistantChat/MacAssistantDictationSelfTests.h"
#include "Wendlow/Core/LaunchGates.h"
#include "Wendlow/Core/MacLiveWorkPolicy.h"
#include "Wendlow/SignIn/SignInSelfTest.h"
#include "Wendlow/System/LoginItemGate.h"
#include "Wendlow/System/MacWindowShot.h"
#include "Wendlow/System/QuietLaunchRules.h"
#include "Wendlow/System/SelftestFocusGuard.h"
#include "Wendlow/System/StartupItems.h"
#include "Wendlow/Theme/MenuKitBridge.h"
#include "Wendlow/Updater/VQUpdateExperience.h"
#include "Wendlow/Window/MacNavigation.h"

namespace wendlow {
namespace {

constexpr int kNotMeasured = 2;

[[maybe_unused]] LaunchGateServices::Gate unavailableGate(std::ostream& out, std::string switchName, std::string line) {
  return
      [&out, switchName = std::move(switchName), line = std::move(line)](const Arguments& args) -> std::optional<int> {
        if (!LaunchGates::hasSwitch(args, switchName)) return std::nullopt;
        out << line << "\n" << std::flush;
        return kNotMeasured;
      };
}

}  // namespace

LaunchGateServices LaunchGateServices::standard(std::ostream& out, std::ostream& err) {
  LaunchGateServices s;
  s.loginItemSelfTest = [&out](const Arguments& args) { return LoginItemGate::runSelfTest(args, out); };
  s.focusGuardSelfTest = [&out] { return SelftestFocusGuard::runSelfTest(out); };
  s.armFocusGuardIfRequested = [](const Arguments& args) { SelftestFocusGuard::armIfRequested(args); };
  // No window exists yet: the call only reaches the window manager when the guard lets it through.
  s.activateApplication = [] { return SelftestFocusGuard::activateIgnoringOtherApps({}); };

  // Gate 3. The update-experience self-check comes first; the menu-kit self-check and shots are the
  // UI kit bridge's.
  s.menuKit = [&out](const Arguments& args) -> std::optional<int> {
    if (LaunchGates::hasSwitch(args, "--selftest-update-experience")) return VQUpdateExperience::runSelfTestGate(out);
    bool check = LaunchGates::hasSwitch(args, "--selftest-menu-kit");
    auto shot = std::find(args.begin(), args.end(), "--shot-menu-kit");
    bool shots = shot != args.end() && shot + 1 != args.end();
    if (!check && !shots) return std::nullopt;
    out << std::flush;
    QTextStream stream(stdout);
    int status = check ? MenuKitBridge::runMenuKitSelfCheck(stream)
                       : MenuKitBridge::runMenuKitShots(QString::fromStdString(*(shot + 1)), stream);
    stream.flush();
    return status;
  };

  s.liveWork = [&out](const Arguments& args) -> std::optional<int> {
    if (!LaunchGates::hasSwitch(args, "--live-work-selftest")) return std::nullopt;
    int status = MacLiveWorkPolicy::selfTest(out);
    out << std::flush;
    return status;
  };
  s.navigation = [&out](const Arguments& args) -> std::optional<int> {
    if (!LaunchGates::hasSwitch(args, "--selftest-nav")) return std::nullopt;
    return MacNavigation::runSelfTest(out);
  };
  s.dictation = [&out](const Arguments& args) -> std::optional<int> {
    if (!LaunchGates::hasSwitch(args, "--selftest-dictation")) return std::nullopt;
    return MacAssistantDictationSelfTests::run(out);
  };
  s.windowShot = [&out, &err](const Arguments& args) { return MacWindowShot::runIfRequested(args, out, err); };
  s.launchQuiet = [&out](const Arguments& args) -> std::optional<int> {
    if (!LaunchGates::hasSwitch(args, "--selftest-launch-quiet")) return std::nullopt;
    return QuietLaunchRules::runSelfTest(
        out, [] { return LoginItemGate::status(LoginItemGate::Item::mainApp()) == LoginItemGate::enabled; });
  };
  s.signIn = [&out](const Arguments& args) { return SignInSelfTest::runIfRequested(args, out); };
  s.startupCommand = [&out](const Arguments& args) { return StartupItems::runCommand(args, out); };
  return s;
}

}  // namespace wendlow
