/*
 * Tests the launch-time decisions. QuietLaunchRules picks quiet or show from a row of inputs,
 * reads login markers, session keys and session start times, and formats a log line. SwitcherGate
 * decides whether a person launched the app and what follows, holds windows during launch, and
 * writes a size-capped launch log. File and environment reads go through static hooks that
 * FakeSources replaces and restores. The clock and the logind lookup are swapped the same way, so
 * each test must put back what it changed before the next test runs.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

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

// Replaces the two static read hooks for its lifetime and restores the saved ones in the
// destructor, so a scoped instance undoes its fakes even when an assertion ends the test early.
// While one lives, only the files and variables put in its maps exist.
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

// Each block uses its own FakeSources, so the marker, the cgroup unit and the rejected pair are
// each seen alone.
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
    // Only the exact value 1 counts as the marker, and a session scope is not an autostart unit.
    // Both are rejected, so the description is none.
    FakeSources f;
    f.env["WENDLOW_LOGIN_LAUNCH"] = "true";
    f.files["/proc/self/cgroup"] = "0::/user.slice/user-1000.slice/session-3.scope\n";
    QuietLaunchRules::logLaunchEvent();
    EXPECT_FALSE(QuietLaunchRules::launchedAsLoginItem);
    EXPECT_EQ(QuietLaunchRules::launchEventDescription, "none");
  }
}

// The key joins the logind session id and the boot id as id@boot, dropping the boot id's trailing
// newline. Without a usable session id, or with one that could climb out of a path, there is no
// key.
TEST(QuietLaunchRules, SessionKeyAndLatch) {
  FakeSources f;
  f.files["/proc/sys/kernel/random/boot_id"] = "2b1f\n";
  f.files["/proc/self/sessionid"] = "4294967295\n";
  EXPECT_EQ(QuietLaunchRules::sessionKey(), std::nullopt);  // no audit session, no logind id
  f.env["XDG_SESSION_ID"] = "../etc";
  EXPECT_EQ(QuietLaunchRules::sessionKey(), std::nullopt);  // never a path
  f.env["XDG_SESSION_ID"] = "c2";
  EXPECT_EQ(QuietLaunchRules::sessionKey(), "c2@2b1f");

  // The latch works under launchQuiet.lastSession. The first time a key is seen it answers false,
  // a repeat answers true, and a different key answers false. An absent key stores nothing.
  DefaultsStore store(std::nullopt);
  EXPECT_FALSE(QuietLaunchRules::lastSessionLatch(std::nullopt, store));
  EXPECT_FALSE(store.contains("launchQuiet.lastSession"));
  EXPECT_FALSE(QuietLaunchRules::lastSessionLatch("c2@2b1f", store));
  EXPECT_TRUE(QuietLaunchRules::lastSessionLatch("c2@2b1f", store));
  EXPECT_FALSE(QuietLaunchRules::lastSessionLatch("c2@ffff", store));
}

// REALTIME is read in microseconds, so 1700000000250000 gives 1700000000.25 seconds. A record
// needs a parsable UID and a positive REALTIME, and a UID too large for uid_t rejects the whole
// record.
TEST(QuietLaunchRules, SessionFileGivesLogindsOwnClock) {
  struct Case {
    const char* text;
    std::optional<double> start;
    uid_t uid;
  } cases[] = {
      {"UID=1000\nUSER=pat\nACTIVE=1\nLEADER=812\nREALTIME=1700000000250000\nMONOTONIC=9000\n", 1700000000.25, 1000},
      {"REALTIME=1700000000000000\nUID=0\n", 1700000000.0, 0},
      {"UID=1000\nLEADER=812\n", std::nullopt, 0},  // no timestamp
      {"UID=1000\nREALTIME=\n", std::nullopt, 0},
      {"UID=1000\nREALTIME=17x0\n", std::nullopt, 0},
      {"UID=1000\nREALTIME=-5\n", std::nullopt, 0},
      {"UID=1000\nREALTIME=0\n", std::nullopt, 0},
      {"REALTIME=1700000000000000\n", std::nullopt, 0},  // whose it is unknown
      {"UID=99999999999\nREALTIME=1700000000000000\n", std::nullopt, 0},
      {"", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    auto record = QuietLaunchRules::parseSessionFile(c.text);
    ASSERT_EQ(record.has_value(), c.start.has_value()) << c.text;
    if (!record) continue;
    EXPECT_DOUBLE_EQ(record->start, *c.start) << c.text;
    EXPECT_EQ(record->uid, c.uid) << c.text;
  }

  // Without logind on the bus, the session file answers; someone else's session is no clock of ours.
  FakeSources f;
  // The file's UID must equal the uid passed to sessionStart, as the next two checks show.
  f.env["XDG_SESSION_ID"] = "wl-test-no-such-session";
  f.files["/run/systemd/sessions/wl-test-no-such-session"] =
      "UID=" + std::to_string(::getuid()) + "\nREALTIME=1700000000000000\n";
  EXPECT_EQ(QuietLaunchRules::sessionStart(::getuid()), 1700000000.0);
  EXPECT_EQ(QuietLaunchRules::sessionStart(::getuid() + 1), std::nullopt);
  f.env.erase("XDG_SESSION_ID");
  // With XDG_SESSION_ID gone and a sessionid value the earlier test treated as no audit session,
  // there is no id to look up.
  f.files["/proc/self/sessionid"] = "4294967295\n";
  EXPECT_EQ(QuietLaunchRules::sessionStart(::getuid()), std::nullopt) << "no session, no clock";
}

// logind over D-Bus: a stand-in service on the test's private bus.
TEST(QuietLaunchRules, SessionClockAsksLogindOnTheBus) {
#ifndef WENDLOW_STAND_IN_LOGIN1
  GTEST_SKIP() << "the stand-in logind is not built";
#else
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) GTEST_SKIP() << "no private bus (run under scripts/with-keyring)";
  EXPECT_EQ(QuietLaunchRules::login1Session("c7", address).has_value(), false) << "nobody serves logind yet";
  EXPECT_FALSE(QuietLaunchRules::login1Session("c7", "unix:path=/nonexistent/bus").has_value());

  const uid_t me = ::getuid();
  QProcess login1;
  // Each argument defines one session as id:uid:REALTIME in microseconds. c8 belongs to a
  // different uid, so the ownership check can be seen refusing it.
  login1.start(WENDLOW_STAND_IN_LOGIN1, {"--bus", address, "c7:" + QString::number(me) + ":1700000000250000",
                                         "c8:" + QString::number(me + 1) + ":1700000100000000"});
  ASSERT_TRUE(login1.waitForReadyRead(10000)) << login1.readAllStandardError().toStdString();
  ASSERT_EQ(login1.readAllStandardOutput().trimmed(), "ready");

  auto mine = QuietLaunchRules::login1Session("c7", address);
  ASSERT_TRUE(mine);
  EXPECT_DOUBLE_EQ(mine->start, 1700000000.25);
  EXPECT_EQ(mine->uid, me);
  EXPECT_FALSE(QuietLaunchRules::login1Session("c9", address)) << "logind knows no such session";

  FakeSources f;
  auto saved = QuietLaunchRules::sessionRecord;
  QuietLaunchRules::sessionRecord = [address](const std::string& id) {
    return QuietLaunchRules::login1Session(id, address);
  };
  f.env["XDG_SESSION_ID"] = "c7";
  EXPECT_EQ(QuietLaunchRules::sessionStart(me), 1700000000.25);
  f.env["XDG_SESSION_ID"] = "c8";
  EXPECT_EQ(QuietLaunchRules::sessionStart(me), std::nullopt) << "another user's session";
  QuietLaunchRules::sessionRecord = saved;
  login1.kill();
  login1.waitForFinished();
#endif
}

// Ages are cut toward zero, so 119.7 prints as 119 and -3.2 as -3, and an absent age prints none.
// The event text comes from launchEventDescription, which is set first.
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

// A person's launch is told by the launch's markers, never by the parent's name: a launcher that exits
// at once leaves the app to "systemd" (the service manager or a subreaper), and that is still a person.
TEST(SwitcherGate, WhoLaunchedAndWhatFollows) {
  using O = SwitcherGate::Outcome;
  // isPerson follows the marker order. Background wins and means no person, foreground means a
  // person, and otherwise anyone not marked as a login launch is a person. settle then maps a
  // person to showForPerson, a background launch to neverActivated and the rest to
  // waitForActivation.
  struct Case {
    const char* what;
    bool background, foreground, loginLaunch;
    bool person;
    O outcome;
  } cases[] = {
      {"no marker (gio launch, D-Bus activation, a detached shell, a window manager's exec)", false, false, false, true,
       O::showForPerson},
      {"the autostart entry's launch", false, false, true, false, O::waitForActivation},
      {"the foreground marker outweighs a login mark", false, true, true, true, O::showForPerson},
      {"the background marker outweighs everything", true, true, false, false, O::neverActivated},
      {"background at login", true, false, true, false, O::neverActivated},
  };
  for (const auto& c : cases) {
    bool person = SwitcherGate::isPerson(c.background, c.foreground, c.loginLaunch);
    EXPECT_EQ(person, c.person) << c.what;
    EXPECT_EQ(SwitcherGate::settle(person, c.background), c.outcome) << c.what;
  }
  // settleLine prints none when there is no launcher name.
  EXPECT_EQ(SwitcherGate::settleLine(std::nullopt, false, false), "launcher=none active=false person=false");
  EXPECT_EQ(SwitcherGate::settleLine("systemd", false, true), "launcher=systemd active=false person=true");
  EXPECT_TRUE(SwitcherGate::launcherName().has_value());  // the test runner has a parent
}

// autostartUnit returns the app- unit whose name holds both the app's name, in either case, and
// autostart as separate words. It returns the name as found, including from a v1 line that comes
// before the 0:: line. Other programs' autostart units, a person's launcher scopes and non-app
// units give nothing.
TEST(QuietLaunchRules, OnlyTheAutostartUnitOfOurEntryMarksALoginLaunch) {
  const std::string user = "0::/user.slice/user-1000.slice/user@1000.service/";
  struct Case {
    std::string cgroup;
    std::optional<std::string> unit;
  } cases[] = {
      {user + "app.slice/app-wendlow@autostart.service\n", "app-wendlow@autostart.service"},
      {user + "app.slice/app-Wendlow@autostart.service\n", "app-Wendlow@autostart.service"},
      {user + "app.slice/app-gnome-wendlow-autostart.scope\n", "app-gnome-wendlow-autostart.scope"},
      {user + "app.slice/app-autostart-wendlow-4711.scope\n", "app-autostart-wendlow-4711.scope"},
      {"12:cpu,cpuacct:/user.slice/app-wendlow@autostart.service\n0::/\n", "app-wendlow@autostart.service"},
      // A person's launch through the desktop's launchers.
      {user + "app.slice/app-gnome-wendlow-4711.scope\n", std::nullopt},
      {user + "app.slice/app-dbus\\x2d:1.2\\x2dcom.halvornstudios.wendlow.slice/dbus-:1.2-wendlow@0.service\n",
       std::nullopt},
      {"0::/user.slice/user-1000.slice/session-3.scope\n", std::nullopt},
      {user + "init.scope\n", std::nullopt},
      // Started from another program's autostart unit (a terminal or a dock started at login).
      {user + "app.slice/app-foot@autostart.service\n", std::nullopt},
      {user + "app.slice/app-plank-autostart.scope\n", std::nullopt},
      // "autostart" must be a word of the unit's name, and the unit an app's.
      {user + "app.slice/app-wendlow-autostarted.scope\n", std::nullopt},
      {user + "wendlow@autostart.service\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QuietLaunchRules::autostartUnit(c.cgroup), c.unit) << c.cgroup;
}

// hold hides each visible window and keeps it once, even across calls. It skips windows that are
// not visible and forgets windows destroyed while held. show makes the kept windows visible again
// and empties the list.
TEST(SwitcherGate, TheLaunchHoldKeepsEachVisibleWindowOnceAndShowsThemAgain) {
  QWidget main, second, hidden;
  main.show();
  second.show();
  LaunchHold hold;
  hold.hold({&main});
  hold.hold({&main, &second, &hidden});  // the next turn: a window that appeared meanwhile, and one never shown
  EXPECT_FALSE(main.isVisible());
  EXPECT_FALSE(second.isVisible());
  EXPECT_EQ(hold.held(), (QList<QWidget*>{&main, &second}));
  {
    QWidget gone;
    gone.show();
    hold.hold({&gone});
  }  // closed and deleted while held
  hold.show();
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(second.isVisible());
  EXPECT_FALSE(hidden.isVisible()) << "a window that was not shown stays as it was";
  EXPECT_TRUE(hold.held().isEmpty());
}

// Each line is the stamp, a space, the text and a newline. With the 20-character stamp, appended
// adds 30 bytes to a 63999-byte file, while a file already at 64000 bytes is replaced by the new
// line alone.
TEST(SwitcherGate, LaunchLogStartsOverAt64000Bytes) {
  QTemporaryDir dir;
  std::string path = dir.path().toStdString() + "/state/launches.log";
  auto saved = SwitcherGate::timestamp;
  // A fixed stamp makes the file's contents exact.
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
  // Put the real clock back for later tests.
  SwitcherGate::timestamp = saved;
}

// A newline in the launcher name is written as the text \x0a, and the escape byte as \x1b. The
// record stays on one line and cannot pose as a second timestamped entry or carry terminal
// control.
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
