#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <map>

#include "Wendlow/System/QuietLaunchRules.h"
#include "Wendlow/System/SwitcherGate.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {
namespace {

TEST(QuietLaunchRules, TheRuleFirstRowWins) {
  using S = QuietLaunchRules::Startup;
  struct Case {
    QuietLaunchRules::Inputs in;
    S want;
  } cases[] = {
      {{true, false, true, 10, true}, S::quiet},   // updater relaunch beats the latch
      {{false, true, true, 10, false}, S::quiet},  // a login launch beats the latch
      {{false, false, true, 10, true}, S::show},   // quit and reopen
      {{false, false, false, std::nullopt, true}, S::show},
      {{false, false, false, 10, false}, S::show},
      {{false, false, false, -0.5, true}, S::show},
      {{false, false, false, std::nan(""), true}, S::show},
      {{false, false, false, 119.9, true}, S::quiet},
      {{false, false, false, 120.0, true}, S::show},
      {{false, false, false, 0.0, true}, S::quiet},
  };
  for (const auto& c : cases) EXPECT_EQ(QuietLaunchRules::decide(c.in), c.want);
}

struct FakeSources {
  std::map<std::string, std::string> files, env;
  decltype(QuietLaunchRules::readFile) savedRead = QuietLaunchRules::readFile;
  decltype(QuietLaunchRules::environment) savedEnv = QuietLaunchRules::environment;
  FakeSources() {
    QuietLaunchRules::readFile = [this](const std::string& p) -> std::optional<std::string> {
      auto it = files.find(p);
      return it == files.end() ? std::nullopt : std::optional(it->second);
    };
    QuietLaunchRules::environment = [this](const char* n) -> std::optional<std::string> {
      auto it = env.find(n);
      return it == env.end() ? std::nullopt : std::optional(it->second);
    };
  }
  ~FakeSources() {
    QuietLaunchRules::readFile = savedRead;
    QuietLaunchRules::environment = savedEnv;
  }
};

TEST(QuietLaunchRules, LoginLaunchIsTheMarkerOrTheAutostartUnitNeverADashDash) {
  {
    FakeSources f;
    f.env["WENDLOW_LOGIN_LAUNCH"] = "1";
    QuietLaunchRules::logLaunchEvent();
    EXPECT_TRUE(QuietLaunchRules::launchedAsLoginItem);
    EXPECT_EQ(QuietLaunchRules::launchEventDescription, "env WENDLOW_LOGIN_LAUNCH=1 loginItem yes");
  }
  {
    FakeSources f;
    f.files["/proc/self/cgroup"] =
        "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-wendlow@autostart.service\n";
    QuietLaunchRules::logLaunchEvent();
    EXPECT_TRUE(QuietLaunchRules::launchedAsLoginItem);
    EXPECT_EQ(QuietLaunchRules::launchEventDescription, "unit app-wendlow@autostart.service loginItem yes");
  }
  {
    FakeSources f;
    f.env["WENDLOW_LOGIN_LAUNCH"] = "true";
    f.files["/proc/self/cgroup"] = "0::/user.slice/user-1000.slice/session-3.scope\n";
    QuietLaunchRules::logLaunchEvent();
    EXPECT_FALSE(QuietLaunchRules::launchedAsLoginItem);
    EXPECT_EQ(QuietLaunchRules::launchEventDescription, "none");
  }
}

TEST(QuietLaunchRules, SessionKeyAndLatch) {
  FakeSources f;
  f.files["/proc/sys/kernel/random/boot_id"] = "2b1f\n";
  f.files["/proc/self/sessionid"] = "4294967295\n";
  EXPECT_EQ(QuietLaunchRules::sessionKey(), std::nullopt);  // no audit session, no logind id
  f.env["XDG_SESSION_ID"] = "../etc";
  EXPECT_EQ(QuietLaunchRules::sessionKey(), std::nullopt);  // never a path
  f.env["XDG_SESSION_ID"] = "c2";
  EXPECT_EQ(QuietLaunchRules::sessionKey(), "c2@2b1f");
  f.files["/run/systemd/sessions/c2"] = "UID=1000\nLEADER=4242\n";
  EXPECT_EQ(QuietLaunchRules::sessionLeader(), 4242);

  DefaultsStore store(std::nullopt);
  EXPECT_FALSE(QuietLaunchRules::lastSessionLatch(std::nullopt, store));
  EXPECT_FALSE(store.contains("launchQuiet.lastSession"));
  EXPECT_FALSE(QuietLaunchRules::lastSessionLatch("c2@2b1f", store));
  EXPECT_TRUE(QuietLaunchRules::lastSessionLatch("c2@2b1f", store));
  EXPECT_FALSE(QuietLaunchRules::lastSessionLatch("c2@ffff", store));
}

TEST(QuietLaunchRules, LogLineTruncatesTheAgeTowardZero) {
  QuietLaunchRules::launchEventDescription = "none";
  using S = QuietLaunchRules::Startup;
  EXPECT_EQ(QuietLaunchRules::logLine(S::quiet, 119.7, true, false),
            "launch: quiet (event none; session age 119s; login switch on; earlier launch this session false)");
  EXPECT_EQ(QuietLaunchRules::logLine(S::show, -3.2, false, true),
            "launch: window (event none; session age -3s; login switch off; earlier launch this session true)");
  EXPECT_EQ(QuietLaunchRules::logLine(S::show, std::nullopt, false, false),
            "launch: window (event none; session age none; login switch off; earlier launch this session false)");
}

TEST(SwitcherGate, WhoLaunchedAndWhatFollows) {
  using O = SwitcherGate::Outcome;
  struct Case {
    bool background, foreground;
    std::optional<std::string> launcher;
    bool person;
    O outcome;
  } cases[] = {
      {false, false, "nautilus", true, O::showForPerson},
      {false, false, "bash", true, O::showForPerson},
      {false, false, std::nullopt, false, O::waitForActivation},
      {false, false, "gnome-session-b", false, O::waitForActivation},
      {false, false, "systemd", false, O::waitForActivation},
      {false, true, "systemd", true, O::showForPerson},
      {true, true, "nautilus", false, O::neverActivated},
      {false, false, "", true, O::showForPerson},  // a known launcher without a name is still someone
  };
  for (const auto& c : cases) {
    bool person = SwitcherGate::isPerson(c.background, c.foreground, c.launcher);
    EXPECT_EQ(person, c.person) << c.launcher.value_or("none");
    EXPECT_EQ(SwitcherGate::settle(person, c.background), c.outcome) << c.launcher.value_or("none");
  }
  EXPECT_EQ(SwitcherGate::settleLine(std::nullopt, false, false), "launcher=none active=false person=false");
  EXPECT_TRUE(SwitcherGate::launcherName().has_value());  // the test runner has a parent
}

TEST(SwitcherGate, LaunchLogStartsOverAt64000Bytes) {
  QTemporaryDir dir;
  std::string path = dir.path().toStdString() + "/state/launches.log";
  auto saved = SwitcherGate::timestamp;
  SwitcherGate::timestamp = [] { return std::string("2026-12-14T10:00:00Z"); };
  SwitcherGate::log("first", path);
  SwitcherGate::log("second", path);
  EXPECT_EQ(AtomicFile::read(path), "2026-12-14T10:00:00Z first\n2026-12-14T10:00:00Z second\n");
  AtomicFile::write(path, std::string(63999, 'x'));
  SwitcherGate::log("appended", path);
  EXPECT_EQ(std::filesystem::file_size(path), 63999u + 30u);
  AtomicFile::write(path, std::string(64000, 'x'));
  SwitcherGate::log("alone", path);
  EXPECT_EQ(AtomicFile::read(path), "2026-12-14T10:00:00Z alone\n");
  SwitcherGate::timestamp = saved;
}

TEST(SwitcherGate, ALaunchersNameCannotForgeLines) {
  QTemporaryDir dir;
  std::string path = dir.path().toStdString() + "/launches.log";
  auto saved = SwitcherGate::timestamp;
  SwitcherGate::timestamp = [] { return std::string("2026-12-14T10:00:00Z"); };
  SwitcherGate::log(SwitcherGate::settleLine("sh\n2026-12-14T10:00:00Z launcher=login\x1b[1A", true, true), path);
  EXPECT_EQ(AtomicFile::read(path),
            "2026-12-14T10:00:00Z launcher=sh\\x0a2026-12-14T10:00:00Z launcher=login\\x1b[1A active=true "
            "person=true\n");
  SwitcherGate::timestamp = saved;
}

}  // namespace
}  // namespace wendlow
