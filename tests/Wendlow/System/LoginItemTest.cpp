/*
 * Tests the Linux login-item path. DesktopEntry quotes a program path into an Exec line, parses
 * Exec lines and the [Desktop Entry] group, and picks the program out of an env prefix.
 * StartupItems writes, reads, repairs and removes the autostart entry and reports its state.
 * LoginItemGate decides which copy may register and logs refusals. The fixture points the gate at
 * a scratch installed copy and XDG_CONFIG_HOME at a scratch folder before the entry path is
 * computed, and clears both afterwards. Other tests change PATH or TMPDIR for one call and then
 * restore them.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Wendlow/System/DesktopEntry.h"
#include "Wendlow/System/LoginItemGate.h"
#include "Wendlow/System/MacLoginRow.h"
#include "Wendlow/System/StartupItems.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "support/Eventually.h"

namespace wendlow {
namespace {
namespace fs = std::filesystem;

// Each path is quoted, put behind the env marker as the entry writes it, and parsed back. It must
// come out as the same program with the trailing flag intact.
TEST(DesktopEntry, HostilePathsSurviveTheExecLine) {
  const std::string paths[] = {
      "/opt/Wendlow/bin/wendlow",
      "/home/q/My Apps/Wendlow/bin/wendlow",
      "/home/q/100% done/bin/wendlow",
      "/home/q/\"quoted\" $HOME `id` \\back/bin/wendlow",
      "/home/q/a;b|c&d>e<f*g?h#i(j)k~l'm/bin/wendlow",
      "/home/q/%u %f %%/bin/wendlow",
      "/home/q/Ünïcødé 旅行/bin/wendlow",
  };
  for (const auto& path : paths) {
    auto quoted = DesktopEntry::quoteArgument(path);
    ASSERT_TRUE(quoted) << path;
    auto args = DesktopEntry::parseExec("env WENDLOW_LOGIN_LAUNCH=1 " + *quoted + " --flag");
    ASSERT_TRUE(args) << *quoted;
    EXPECT_EQ(DesktopEntry::program(*args), path) << *quoted;
    EXPECT_EQ(args->back(), "--flag") << *quoted;
    // A field code left unescaped would be expanded by the desktop: every % arrives doubled.
    for (std::size_t i = 0; i < quoted->size(); ++i)
      if ((*quoted)[i] == '%') {
        // At a %, the next character must be another %, and the pair is skipped so that %% is not
        // read as two starts.
        EXPECT_EQ((*quoted)[i + 1], '%') << *quoted;
        ++i;
      }
  }
  EXPECT_EQ(DesktopEntry::quoteArgument("/usr/bin/wendlow"), "/usr/bin/wendlow");
  EXPECT_EQ(DesktopEntry::quoteArgument("/a b"), "\"/a b\"");
  // Inside double quotes, $ is escaped with a backslash, and the entry format's own escaping
  // doubles that backslash, so two backslashes stand before the $.
  EXPECT_EQ(DesktopEntry::quoteArgument("/a$b"), "\"/a\\\\$b\"");  // \$ inside quotes, its backslash doubled
  EXPECT_EQ(DesktopEntry::quoteArgument("/50%"), "/50%%");
  // "=" is no reserved character: quoting would not keep env from taking the path for a variable.
  EXPECT_EQ(DesktopEntry::quoteArgument("/a=b/bin/wendlow"), "/a=b/bin/wendlow");
  // env takes every leading word with "=" as an assignment, so such a path is not the program.
  EXPECT_FALSE(DesktopEntry::program({"env", "WENDLOW_LOGIN_LAUNCH=1", "/a=b/bin/wendlow"}));
  // The first word after env and its assignments is the program, even when a later word also looks
  // like a path.
  EXPECT_EQ(DesktopEntry::program({"env", "A=1", "/a=b/bin/wendlow", "/usr/bin/x"}), "/usr/bin/x");
}

// quoteArgument refuses control characters, DEL, invalid or cut UTF-8 and the empty string.
// parseExec refuses unclosed quotes, a dangling backslash and unknown escapes.
TEST(DesktopEntry, RefusesWhatAnEntryCannotCarryAndBrokenLines) {
  for (std::string bad :
       {std::string("/a\nb"), std::string("/a\rb"), std::string("/a\tb"), std::string("/a\x7f"), std::string("/a\x01"),
        std::string("/bad\xff utf8"), std::string("/cut\xe6\x97"), std::string()})
    EXPECT_FALSE(DesktopEntry::quoteArgument(bad)) << bad;
  for (std::string broken : {"\"unterminated", "trailing\\", "bad\\qescape", "\"a\\"})
    EXPECT_FALSE(DesktopEntry::parseExec(broken)) << broken;
  // Keys before any group header do not count, so there is no main group.
  EXPECT_FALSE(DesktopEntry::mainGroup("Exec=/x\n"));
  EXPECT_FALSE(DesktopEntry::program({"env", "A=1"}));
  // Only the [Desktop Entry] group is read. The Other group's Exec is ignored, and spaces around =
  // and a trailing carriage return are stripped.
  auto keys = DesktopEntry::mainGroup("# c\n[Other]\nExec=/no\n[Desktop Entry]\nExec = /yes\r\nHidden=true\n");
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->at("Exec"), "/yes");
  EXPECT_EQ(keys->at("Hidden"), "true");
}

// An installed copy in a scratch home, writing its entry into a scratch XDG_CONFIG_HOME.
class AutostartRoundTrip : public ::testing::Test {
 protected:
  // The entry path depends on XDG_CONFIG_HOME and the test hooks, so it is computed only after
  // both are set. The program file is a stub at a path inside the install folders.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // canonical gives the resolved form of the scratch folder, so expected paths built from home
    // are in the same form as the ones the code reports.
    home = fs::canonical(dir.path().toStdString()).string();
    program = home + "/.local/opt/Wendlow/bin/wendlow";
    fs::create_directories(fs::path(program).parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    // The previous value is kept for TearDown. When the variable was unset, the optional stays
    // empty and TearDown unsets it again.
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) savedConfig = c;
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    LoginItemGate::runningPathForTesting = program;
    LoginItemGate::accountHomeForTesting = home;
    entry = LoginItemGate::entryPath(LoginItemGate::Item::mainApp());
  }
  void TearDown() override {
    LoginItemGate::runningPathForTesting.reset();
    LoginItemGate::accountHomeForTesting.reset();
    if (savedConfig)
      ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
  QTemporaryDir dir;
  std::string home, program, entry;
  std::optional<std::string> savedConfig;
};

// One entry file is driven through every state by editing it directly between status reads.
TEST_F(AutostartRoundTrip, OnOffNeedsApprovalDanglingAndRepair) {
  using S = StartupItems::State;
  EXPECT_EQ(entry, home + "/config/autostart/wendlow.desktop");
  EXPECT_EQ(StartupItems::appStatus().first, S::off);
  EXPECT_EQ(StartupItems::refuseStagingCopy(), std::nullopt);

  EXPECT_EQ(StartupItems::setAppEnabled(true), "Wendlow will open when you log in.");
  EXPECT_EQ(StartupItems::appStatus().first, S::on);
  // The written entry is readable and writable by its owner only.
  EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  auto keys = DesktopEntry::mainGroup(*AtomicFile::read(entry));
  ASSERT_TRUE(keys);
  auto args = DesktopEntry::parseExec(keys->at("Exec"));
  ASSERT_TRUE(args);
  // The Exec line is env, the marker assignment and the program path.
  EXPECT_EQ(*args, (std::vector<std::string>{"env", "WENDLOW_LOGIN_LAUNCH=1", program}));

  // Switched off in the desktop's startup settings: waiting for the person, never a plain off.
  AtomicFile::write(entry, *AtomicFile::read(entry) + "Hidden=true\n");
  EXPECT_EQ(StartupItems::appStatus().first, S::needsApproval);
  AtomicFile::write(entry, "not a desktop entry");
  // Text with no [Desktop Entry] group reads as trouble, not as off.
  EXPECT_EQ(StartupItems::appStatus().first, S::trouble);

  // An entry left behind by a copy that is gone.
  std::string gone = home + "/old build/stage/bin/wendlow";
  AtomicFile::write(entry,
                    "[Desktop Entry]\nExec=env WENDLOW_LOGIN_LAUNCH=1 " + *DesktopEntry::quoteArgument(gone) + "\n");
  // An entry naming a program that does not exist reads as dangling, and the sentence names that
  // path.
  auto [state, sentence] = StartupItems::appStatus();
  EXPECT_EQ(state, S::dangling);
  EXPECT_NE(sentence.find(gone), std::string::npos) << sentence;

  std::ostringstream out;
  // repair returns 0 and its output begins with the enabled sentence. Afterwards the entry points
  // at the running copy again.
  EXPECT_EQ(StartupItems::runCommand({"wendlow", "startup", "repair"}, out), 0);
  EXPECT_EQ(out.str().rfind("Wendlow will open when you log in.\n", 0), 0u) << out.str();
  EXPECT_EQ(StartupItems::appStatus().first, S::on);

  EXPECT_EQ(StartupItems::setAppEnabled(false), "Wendlow will no longer open at login.");
  // Turning off removes the file rather than hiding it.
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(StartupItems::appStatus().first, S::off);
}

// A copy running outside the install folders reads as unavailable. Enabling and disabling both
// return a sentence naming the copy's folder.
TEST_F(AutostartRoundTrip, ACopyOutsideTheInstallFoldersChangesNothing) {
  std::string staged = home + "/src/build/stage/bin/wendlow";
  LoginItemGate::runningPathForTesting = staged;
  EXPECT_EQ(StartupItems::appStatus().first, StartupItems::State::unavailable);
  EXPECT_EQ(StartupItems::setAppEnabled(true).rfind(
                "This copy is running from " + home + "/src/build/stage, not " + home + "/.local/opt/Wendlow. ", 0),
            0u);
  EXPECT_EQ(
      StartupItems::setAppEnabled(false).rfind("This copy is running from " + home + "/src/build/stage, so it", 0), 0u);
  // Repair refuses before it removes anything: a working entry of the installed copy stays.
  AtomicFile::write(entry, "[Desktop Entry]\nExec=" + program + "\n");
  std::ostringstream out;
  // repair still exits 0 while refusing, so only the file's presence shows that nothing was
  // removed.
  EXPECT_EQ(StartupItems::runCommand({"wendlow", "startup", "repair"}, out), 0);
  EXPECT_TRUE(fs::exists(entry));
}

// The entry as the desktop runs it: its Exec words started as they are, env included. The program is
// a script that records the marker it was given, so only an entry that really starts it passes.
TEST_F(AutostartRoundTrip, TheEntryStartsTheProgramWhateverItsFolderIsCalled) {
  // Folder names with spaces, %, quotes, $, backticks, backslashes, ; and non-ASCII letters must
  // all survive. Only a name holding = is refused.
  struct Case {
    std::string folder;
    bool accepted;
  } cases[] = {
      {"Wendlow", true}, {"Wend low", true}, {"100% Wendlow", true}, {"it's $HOME `id`", true},
      {"a\\b;c", true},  {"Ünï 旅行", true}, {"key=value", false},  // env would read the path as one more variable and
                                                                    // start nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::string prog = home + "/.local/opt/" + c.folder + "/bin/wendlow";
    fs::create_directories(fs::path(prog).parent_path());
    // The stub writes the marker it received to a file beside itself, so the check below proves
    // the entry started this exact path with the marker set.
    std::ofstream(prog) << "#!/bin/sh\nprintf '%s' \"$WENDLOW_LOGIN_LAUNCH\" > \"$0.ran\"\n";
    fs::permissions(prog, fs::perms::owner_all);
    LoginItemGate::runningPathForTesting = prog;
    // Starting with no entry makes each row's result depend only on that row.
    AtomicFile::remove(entry);

    std::string sentence = StartupItems::setAppEnabled(true);
    if (!c.accepted) {
      EXPECT_EQ(sentence.rfind("The desktop refused the change: the program path " + prog + " holds \"=\"", 0), 0u)
          << sentence;
      EXPECT_FALSE(fs::exists(entry));
      // Repair refuses before it removes anything.
      AtomicFile::write(entry, "[Desktop Entry]\nExec=" + program + "\n");
      // repair must refuse before removing anything, so the working entry written just above
      // survives.
      EXPECT_EQ(StartupItems::repair().rfind("The desktop refused the change: ", 0), 0u);
      EXPECT_TRUE(fs::exists(entry));
      continue;
    }
    EXPECT_EQ(sentence, "Wendlow will open when you log in.");
    auto keys = DesktopEntry::mainGroup(*AtomicFile::read(entry));
    ASSERT_TRUE(keys);
    auto args = DesktopEntry::parseExec(keys->at("Exec"));
    // The words are env, the marker and the path, with nothing else.
    ASSERT_TRUE(args && args->size() == 3);
    QStringList rest;
    for (std::size_t i = 1; i < args->size(); ++i) rest << QString::fromStdString((*args)[i]);
    // The words run directly, with no shell, as the desktop would start them.
    EXPECT_EQ(QProcess::execute(QString::fromStdString(args->front()), rest), 0);
    EXPECT_EQ(AtomicFile::read(prog + ".ran"), "1");
  }
}

// "Open Login Items" on a desktop whose settings tool is missing says so; a tool that starts is reaped
// when it ends.
TEST(StartupSettingsTool, MissingToolIsToldAndAStartedOneIsReaped) {
  // PATH becomes this empty folder, so no settings tool is found and the call reports failure.
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", bin.path().toUtf8().constData(), 1);
  EXPECT_FALSE(StartupItems::openLoginItemsSettings());

  std::string pidFile = bin.path().toStdString() + "/pid";
  // The stub takes the name of the last tool in settingsTools(), so the search reaches it only
  // after every earlier name misses.
  std::string tool = bin.path().toStdString() + "/" + StartupItems::settingsTools().back().front();
  std::ofstream(tool) << "#!/bin/sh\necho $$ > '" + pidFile + "'\n";
  fs::permissions(tool, fs::perms::owner_all);
  EXPECT_TRUE(StartupItems::openLoginItemsSettings());
  ::setenv("PATH", savedPath.c_str(), 1);
  std::string pid;
  ASSERT_TRUE(test::eventually([&] {
    pid = AtomicFile::read(pidFile).value_or("");
    // A complete pid ends with the newline that echo writes, so a partial read keeps waiting.
    return pid.ends_with('\n');
  }));
  pid.pop_back();
  // Ended and reaped: no process (not even a zombie) is left under that id.
  EXPECT_TRUE(test::eventually([&] { return !fs::exists("/proc/" + pid); })) << pid;

  // With the sixth argument, the no-tool sentence is appended to the state's sentence after a full
  // stop, and the button stays the same.
  auto shown = LoginRowPresentation::present(
      StartupItems::State::needsApproval, "waiting", std::nullopt, true, [] { return std::nullopt; },
      StartupItems::noSettingsSentence());
  EXPECT_EQ(shown.text, "waiting. " + StartupItems::noSettingsSentence());
  EXPECT_NE(shown.text.find("autostart/wendlow.desktop"), std::string::npos);
  EXPECT_EQ(shown.button, "Open Login Items");
}

// The denial check makes its sample file in a folder of its own: a link planted at a predictable name
// in the shared temporary folder (by another user) never leads it to another file.
TEST(StartupSelfTest, APlantedLinkInTheTemporaryFolderIsLeftAlone) {
  // Links at both names the self-test may use point at a victim file. Afterwards the victim's
  // content and mode must be unchanged.
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  std::string dir = fs::canonical(tmp.path().toStdString()).string();
  std::string victim = dir + "/victim";
  std::ofstream(victim) << "precious";
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string pid = std::to_string(::getpid());
  for (const std::string& name : {"startup-autostart-denied-" + pid, "startup-autostart-denied-" + pid + "-missing"})
    fs::create_symlink(victim, dir + "/" + name);
  // TMPDIR is put back right after the self-test, before any assertion can end the test.
  std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  ::setenv("TMPDIR", dir.c_str(), 1);
  std::ostringstream out;
  int failures = StartupItems::runSelfTest(out);
  if (savedTmp.empty())
    ::unsetenv("TMPDIR");
  else
    ::setenv("TMPDIR", savedTmp.c_str(), 1);
  EXPECT_EQ(failures, 0) << out.str();
  EXPECT_NE(out.str().find("PASS a read the system refuses is recognized as a denial"), std::string::npos);
  EXPECT_EQ(AtomicFile::read(victim), "precious");
  EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Counts leftover entries whose names start with startup-selftest. Zero means the self-test's
  // own folder was removed.
  std::size_t left = 0;
  for (const auto& e : fs::directory_iterator(dir))
    left += e.path().filename().string().starts_with("startup-selftest");
  EXPECT_EQ(left, 0u);  // its own folder is gone again
}

// parseWords reads the words after the program and its first argument. With none it means status,
// the first gives the subcommand and the second its argument, whatever the first argument is.
// arityIsValid rejects extra words, as in on x and agent on x.
TEST(StartupGrammar, WordsAndArity) {
  struct Case {
    std::vector<std::string> args;
    std::string sub, arg;
    bool valid;
  } cases[] = {
      {{"w", "startup"}, "status", "", true},
      {{"w", "startup", "on"}, "on", "", true},
      {{"w", "startup", "app", "off"}, "app", "off", true},
      {{"w", "startup", "on", "x"}, "on", "x", false},
      {{"w", "startup", "agent", "on", "x"}, "agent", "on", false},
      {{}, "status", "", true},
      {{"w", "x", "repair"}, "repair", "", true},
  };
  for (const auto& c : cases) {
    auto [sub, arg] = StartupItems::parseWords(c.args);
    EXPECT_EQ(sub, c.sub);
    EXPECT_EQ(arg, c.arg);
    EXPECT_EQ(StartupItems::arityIsValid(c.args), c.valid) << sub;
  }
}

// Two registrations and one status check of the same refused item log two lines. The repeated
// register is not logged again, and status counts as a separate action.
TEST(LoginItemGate, RefusalIsLoggedOncePerActionAndItem) {
  std::vector<std::string> lines;
  auto saved = LoginItemGate::logSink;
  LoginItemGate::logSink = [&](const std::string& l) { lines.push_back(l); };
  // The override places the copy outside the install folders, so every call here is refused.
  LoginItemGate::pathOverride = "/tmp/once-test/bin/wendlow";
  EXPECT_FALSE(LoginItemGate::registerItem(LoginItemGate::Item::loginItem("once-test")));
  EXPECT_FALSE(LoginItemGate::registerItem(LoginItemGate::Item::loginItem("once-test")));
  EXPECT_FALSE(LoginItemGate::status(LoginItemGate::Item::loginItem("once-test")));
  LoginItemGate::pathOverride.reset();
  LoginItemGate::logSink = saved;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "[login-gate] skipped register loginItem once-test: not an installed copy (/tmp/once-test/bin/wendlow)");
}

}  // namespace
}  // namespace wendlow
