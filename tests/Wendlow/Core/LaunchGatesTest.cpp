/*
 * Tests that LaunchGates::run tries its gates in a fixed order, returns the status of the first
 * gate that fires, and calls no gate after it. The Recorder's fake services log each gate that
 * fires, so the tests can check the status, the gates that ran and whether the quiet callback was
 * called. The remaining tests cover mayFire, isQuietCommandLine, the focus guard decoy's two
 * outcomes, and which arguments WendlowMacApp::linkArguments passes on as links.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Wendlow/App/MacApp.h"
#include "Wendlow/Core/LaunchGates.h"

namespace wendlow {
namespace {

// Fake services that record which gate ran; each gate fires only on its own switch.
struct Recorder {
  // Names of the gates that fired, in order; each case expects at most one.
  std::vector<std::string> ran;
  bool quietActions = false;
  LaunchGateServices services() {
    LaunchGateServices s;
    // Each built gate declines with nullopt unless its own switch is present, so only a gate whose
    // switch was passed can fire; distinct statuses (nav 5, signin 3) show which one won.
    auto gate = [this](std::string name, std::string sw, int status) {
      return [this, name, sw, status](const Arguments& a) -> std::optional<int> {
        if (!LaunchGates::hasSwitch(a, sw)) return std::nullopt;
        ran.push_back(name);
        return status;
      };
    };
    // This service checks no switch itself, so run alone decides when to call it;
    // "--selftest-login-gate" is the case that leads to "login".
    s.loginItemSelfTest = [this](const Arguments&) {
      ran.push_back("login");
      return 0;
    };
    s.focusGuardSelfTest = [this] {
      ran.push_back("focus");
      return 0;
    };
    s.armFocusGuardIfRequested = [](const Arguments&) {};
    s.activateApplication = [] { return true; };
    s.menuKit = gate("menu", "--selftest-menu-kit", 0);
    s.liveWork = gate("live", "--live-work-selftest", 0);
    s.navigation = gate("nav", "--selftest-nav", 5);
    s.dictation = gate("dictation", "--selftest-dictation", 0);
    // A value is required: "--window-shot" alone declines, while "--window-shot out" fires with 9.
    s.windowShot = [this](const Arguments& a) -> std::optional<int> {
      if (!LaunchGates::hasSwitchWithValue(a, "--window-shot")) return std::nullopt;
      ran.push_back("shot");
      return 9;
    };
    s.launchQuiet = gate("quiet", "--selftest-launch-quiet", 0);
    s.signIn = gate("signin", "--selftest-signin", 3);
    // Always fires when called: "startup on" gives 2, but "on startup" and a link before "startup"
    // give nothing, so run decides from the arguments' positions.
    s.startupCommand = [this](const Arguments&) {
      ran.push_back("startup");
      return 2;
    };
    return s;
  }
};

// Order, not argument position, decides: signin and nav both present gives nav's 5, and nav before
// the login gate gives login's 0.
TEST(LaunchGates, FirstGateInOrderWinsAndNothingElseRuns) {
  struct Case {
    Arguments args;
    std::optional<int> status;
    std::vector<std::string> ran;
    bool quiet;
  } cases[] = {
      {{"wendlow"}, std::nullopt, {}, false},
      {{"wendlow", "--selftest-signin", "--selftest-nav"}, 5, {"nav"}, true},
      {{"wendlow", "--selftest-nav", "--selftest-login-gate"}, 0, {"login"}, false},
      {{"wendlow", "--window-shot"}, std::nullopt, {}, true},
      {{"wendlow", "--window-shot", "out"}, 9, {"shot"}, true},
      {{"wendlow", "--selftest-focus-guard", "--live-work-selftest"}, 0, {"focus"}, true},
      {{"startup"}, std::nullopt, {}, false},
      {{"wendlow", "startup", "on"}, 2, {"startup"}, false},
      {{"wendlow", "on", "startup"}, std::nullopt, {}, false},
      {{"wendlow", "wendlow://trip/a", "startup", "off"}, std::nullopt, {}, false},
      {{"wendlow", "-FeedbackQAOffer"}, std::nullopt, {}, false},
      {{"wendlow", "--"}, std::nullopt, {}, true},
      {{"wendlow", "--selftest-navigation"}, std::nullopt, {}, true},
  };
  for (const auto& c : cases) {
    Recorder r;
    std::ostringstream err;
    bool quiet = false;
    auto status = LaunchGates::run(c.args, r.services(), err, [&] { quiet = true; });
    // Labels each case by its first argument after the program path, or by the program path when
    // there is none.
    std::string label = c.args.size() > 1 ? c.args[1] : c.args[0];
    EXPECT_EQ(status, c.status) << label;
    EXPECT_EQ(r.ran, c.ran) << label;
    EXPECT_EQ(quiet, c.quiet) << label;
    // A command line that fires a gate is never handed to a running app before the gates ran.
    if (status) {
      // Any command line that fired a gate must also satisfy mayFire.
      EXPECT_TRUE(LaunchGates::mayFire(c.args)) << label;
    }
  }
  EXPECT_FALSE(LaunchGates::mayFire({"wendlow", "wendlow://trip/a", "startup"}));
  EXPECT_FALSE(LaunchGates::mayFire({"wendlow"}));
}

TEST(LaunchGates, QuietCommandLine) {
  EXPECT_TRUE(LaunchGates::isQuietCommandLine({"wendlow", "startup", "--"}));
  // The first element is the program path, so a switch there makes no command line quiet.
  EXPECT_FALSE(LaunchGates::isQuietCommandLine({"--selftest-nav"})) << "the program path does not count";
  EXPECT_FALSE(LaunchGates::isQuietCommandLine({"wendlow", "-FeedbackQAOffer", "startup"}));
  EXPECT_FALSE(LaunchGates::isQuietCommandLine({}));
}

TEST(LaunchGates, FocusGuardDecoy) {
  Recorder r;
  auto services = r.services();
  std::ostringstream err;
  // When activation succeeds, run prints that it was not intercepted and returns 1; when
  // activation fails, run returns 97 and prints nothing.
  EXPECT_EQ(LaunchGates::run({"wendlow", "--selftest-focus-guard-decoy"}, services, err), 1);
  EXPECT_EQ(err.str(), "focus guard decoy: activate was NOT intercepted\n");
  services.activateApplication = [] { return false; };  // an armed guard ends the process first
  std::ostringstream none;
  EXPECT_EQ(LaunchGates::run({"wendlow", "--selftest-focus-guard-decoy"}, services, none), 97);
  EXPECT_EQ(none.str(), "");
}

TEST(LaunchGates, LinksAmongTheArguments) {
  EXPECT_EQ(WendlowMacApp::linkArguments({"wendlow", "wendlow://trip/a", "--x", "startup", "-FeedbackQAOffer",
                                          "com.googleusercontent.apps.1:/oauth"}),
            (QStringList{"wendlow://trip/a", "com.googleusercontent.apps.1:/oauth"}));
  // A single element is the program path and is never passed on as a link.
  EXPECT_TRUE(WendlowMacApp::linkArguments({"wendlow://trip/a"}).isEmpty()) << "the program path is no link";
}

}  // namespace
}  // namespace wendlow
