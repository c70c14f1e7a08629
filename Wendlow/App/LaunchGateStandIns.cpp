// The launch-gate services of this build. Where the subsystem behind a gate is not built yet, its
// stand-in says so and ends the launch with a non-zero status: a pipeline must never read an
// unavailable check as a pass.

#include <QTextStream>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "Wendlow/Core/LaunchGates.h"
#include "Wendlow/Core/MacLiveWorkPolicy.h"
#include "Wendlow/SignIn/SignInSelfTest.h"
#include "Wendlow/Theme/MenuKitBridge.h"
#include "Wendlow/Updater/VQUpdateExperience.h"
#include "Wendlow/Window/MacNavigation.h"

namespace wendlow {
namespace {

// Exit status for a check that could not be measured. It is non-zero so that a pipeline never
// takes it as a pass.
constexpr int kNotMeasured = 2;

// Builds a gate that returns nullopt unless its switch is present, and otherwise prints its line
// and ends with kNotMeasured. It captures out by reference, so that stream must outlive the gate.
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
  // Answers the same way for any argument list; the arguments are never read.
  s.loginItemSelfTest = [&out](const Arguments&) {
    out << "login gate selftest: NOT MEASURED (login items are not available in this build)\n" << std::flush;
    return kNotMeasured;
  };
  s.focusGuardSelfTest = [&out] {
    out << "focus guard: NOT MEASURED (the focus guard is not available in this build)\n" << std::flush;
    return kNotMeasured;
  };
  // Only a quiet command line with VQ_SELFTEST_FOCUS_GUARD exactly "1" gets the notice. Nothing is
  // armed either way, and the launch goes on.
  s.armFocusGuardIfRequested = [&err](const Arguments& args) {
    const char* v = std::getenv("VQ_SELFTEST_FOCUS_GUARD");
    if (v && std::string_view(v) == "1" && LaunchGates::isQuietCommandLine(args))
      err << "focus guard: not available in this build; not armed\n" << std::flush;
  };
  // Nothing intercepts an activation in this build, so the process always goes on.
  s.activateApplication = [] { return true; };

  // Gate 3. The update-experience self-check comes first; the menu-kit self-check and shots are the
  // UI kit bridge's.
  s.menuKit = [&out](const Arguments& args) -> std::optional<int> {
    // When both kinds of switch are present, the update-experience self-check wins over the
    // menu-kit switches.
    if (LaunchGates::hasSwitch(args, "--selftest-update-experience")) return VQUpdateExperience::runSelfTestGate(out);
    bool check = LaunchGates::hasSwitch(args, "--selftest-menu-kit");
    auto shot = std::find(args.begin(), args.end(), "--shot-menu-kit");
    // A shot request needs a value after its switch; "--shot-menu-kit" as the last argument counts
    // as no request.
    bool shots = shot != args.end() && shot + 1 != args.end();
    if (!check && !shots) return std::nullopt;
    // Writes out whatever out still holds before the kit bridge writes through a separate
    // QTextStream on stdout.
    out << std::flush;
    QTextStream stream(stdout);
    // With both the check and shots requested, only the self-check runs.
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
  s.dictation = unavailableGate(out, "--selftest-dictation",
                                "dictation selftest: NOT MEASURED (the composer is not available in this build)");
  s.windowShot = [&err](const Arguments& args) -> std::optional<int> {
    if (!LaunchGates::hasSwitchWithValue(args, "--window-shot")) return std::nullopt;
    err << "capture refused: window shots are not available in this build\n" << std::flush;
    // Status 9 marks a refused capture, distinct from kNotMeasured.
    return 9;
  };
  s.launchQuiet =
      unavailableGate(out, "--selftest-launch-quiet",
                      "launch-quiet selftest: NOT MEASURED (quiet-launch rules are not available in this build)");
  // SignInSelfTest itself decides whether its switch is present and returns its own status.
  s.signIn = [&out](const Arguments& args) { return SignInSelfTest::runIfRequested(args, out); };
  // Ends the launch with 1 for any arguments.
  s.startupCommand = [&out](const Arguments&) {
    out << "startup: login items are not available in this build\n" << std::flush;
    return 1;
  };
  return s;
}

}  // namespace wendlow
