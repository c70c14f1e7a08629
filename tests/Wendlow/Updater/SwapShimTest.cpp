// The swap script as the app ships it, run by /bin/sh on real folders in a scratch home.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "Wendlow/Updater/UpdaterSetup.h"
#include "WendlowKit/Platform/LogText.h"
#include "WendlowKit/Update/VQUpdate.h"
#include "tests/WendlowKit/Platform/ScratchFolders.h"
#include "tests/WendlowKit/Update/UpdateFixtures.h"

namespace fs = std::filesystem;

namespace wendlow {
namespace {

using testing::appInfo;

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

/// A process id that has already ended, for the script's wait.
long endedPid() {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

/// The processes whose executable is `exe`.
std::vector<pid_t> processesRunning(const fs::path& exe) {
  std::vector<pid_t> out;
  std::error_code ec;
  struct stat wanted {};
  if (::stat(exe.c_str(), &wanted) != 0) return out;
  for (auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st {};
    if (::stat((entry.path() / "exe").c_str(), &st) == 0 && st.st_ino == wanted.st_ino && st.st_dev == wanted.st_dev)
      out.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return out;
}

/// How long a wait here may last before it counts as a hang: far beyond what the slowest loaded machine
/// needs, so that a wait ends when what it waits for happens, and fails only when it never does.
constexpr std::chrono::minutes hang{4};
constexpr int hangMs = static_cast<int>(std::chrono::milliseconds(hang).count());

/// Waits until `done` holds, looking every 20 ms; false when it still does not after `hang`.
bool waitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + hang;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class SwapShim : public ::testing::Test {
 protected:
  void SetUp() override {
    VQUpdate::resetForTesting();
    VQUpdate::home = scratch.root();
    VQUpdate::caches = scratch.root() / "cache/Wendlow";
    fs::create_directories(VQUpdate::caches);
    VQUpdate::logFilePath = VQUpdate::caches / "updater.log";
    VQUpdate::swapScriptBody = UpdaterSetup::swapScriptText().toStdString();
    ASSERT_FALSE(VQUpdate::swapScriptBody.empty());
    usePrefix(scratch.root() / ".local/opt/Wendlow");
  }
  void TearDown() override {
    // A relaunched copy left by a test that stopped early would run on.
    for (pid_t pid : processesRunning(prefix / "bin/wendlow")) ::kill(pid, SIGKILL);
    VQUpdate::resetForTesting();
  }

  void usePrefix(const fs::path& p) {
    prefix = p;
    VQUpdate::bundlePath = p;
    testing::installApp(prefix, appInfo("1.0", "10"), "#!/bin/sh\necho old\n");
  }
  /// A staged build in a download folder, as the updater leaves it.
  fs::path stage(const std::string& version, const std::string& build, const std::string& name = "") {
    fs::path folder = VQUpdate::caches / "Updates" / ("VQUpdate-wendlow-mac-" + version + "-" + build + "-abcdef");
    fs::path app = folder / (name.empty() ? prefix.filename().string() : name);
    testing::installApp(app, appInfo(version, build), "#!/bin/sh\necho new\n");
    return app;
  }
  /// Runs the script to its end with the environment the app gives it.
  void run(const std::string& script) {
    QProcess sh;
    sh.setProcessEnvironment(QProcessEnvironment());
    QProcessEnvironment env;
    env.insert("HOME", QString::fromStdString(scratch.root().string()));
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("LC_ALL", "C");
    env.insert(QString::fromUtf8(VQUpdate::relaunchEnvironmentVariable.data(),
                                 static_cast<qsizetype>(VQUpdate::relaunchEnvironmentVariable.size())),
               QString::fromStdString(VQUpdate::relaunchEnvironmentText(false)));
    sh.setProcessEnvironment(env);
    sh.start("/bin/sh", {"-c", QString::fromStdString(script)});
    ASSERT_TRUE(sh.waitForFinished(hangMs)) << "the script did not end\n" << log();
    EXPECT_EQ(sh.exitStatus() == QProcess::NormalExit ? sh.exitCode() : -1, expectedExit);
  }
  std::string log() { return readFile(VQUpdate::logFilePath); }
  std::string installed() { return readFile(prefix / "app-info"); }
  bool prefixIsWhole(const std::string& version) {
    return installed().find("version=" + version + "\n") != std::string::npos && fs::exists(prefix / "bin/wendlow");
  }

  testing::ScratchFolders scratch;
  fs::path prefix;
  int expectedExit = 0;
};

TEST_F(SwapShim, SwapsThePrefixAndCleansUp) {
  fs::path staged = stage("1.1", "11");
  run(VQUpdate::swapScript(staged, false, false, endedPid()));
  EXPECT_TRUE(prefixIsWhole("1.1")) << log();
  EXPECT_EQ(readFile(prefix / "bin/wendlow"), "#!/bin/sh\necho new\n");
  EXPECT_FALSE(fs::exists(prefix.string() + ".old"));
  EXPECT_FALSE(fs::exists(prefix.parent_path() / ".Wendlow.incoming"));
  EXPECT_FALSE(fs::exists(staged.parent_path()));  // the staging goes once the swap landed
  std::string text = log();
  EXPECT_NE(text.find(" shim: installed " + prefix.string() + " (build 11)\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" shim: verified: a bundle is present at " + prefix.string() + "\n"), std::string::npos);
  EXPECT_NE(text.find(" shim: done\n"), std::string::npos);
  EXPECT_EQ(fs::status(VQUpdate::caches / "VQUpdate").type(), fs::file_type::directory);
}

TEST_F(SwapShim, NeverInstallsAnOlderOrEqualBuild) {
  struct Case {
    std::string version, build, line;
  } cases[] = {
      {"0.9", "200", "installed v1.0 is ahead of staged v0.9. Standing down."},
      {"1.0", "10", "installed build 10 is already at or ahead of staged 10. Standing down."},
      {"1.0", "9", "installed build 10 is already at or ahead of staged 9. Standing down."},
  };
  for (const auto& c : cases) {
    fs::path staged = stage(c.version, c.build);
    run(VQUpdate::swapScript(staged, false, false, endedPid()));
    EXPECT_TRUE(prefixIsWhole("1.0")) << c.version;
    EXPECT_NE(log().find(c.line), std::string::npos) << c.line << "\n" << log();
    EXPECT_TRUE(fs::exists(staged));  // a refused swap keeps the staging
    fs::remove_all(staged.parent_path());
  }
  // Staging already gone: another shim installed this build.
  run(VQUpdate::swapScript(VQUpdate::caches / "Updates/VQUpdate-wendlow-mac-1.1-11-gone/Wendlow", false, false,
                           endedPid()));
  EXPECT_NE(log().find("staging is gone: another shim already installed this build. Standing down."),
            std::string::npos);
}

TEST_F(SwapShim, ASwapCutOffMidwayIsRepairedByTheNextOne) {
  fs::path staged = stage("1.1", "11");
  std::string script = VQUpdate::swapScript(staged, false, false, endedPid());
  // Killed right after the installed prefix moved aside, before the new one moved in.
  std::string cut = script;
  auto at = cut.find("# @after-old");
  ASSERT_NE(at, std::string::npos);
  cut.replace(at, 12, "kill -KILL $$");
  expectedExit = -1;
  run(cut);
  EXPECT_FALSE(fs::exists(prefix));
  EXPECT_TRUE(fs::exists(prefix.string() + ".old"));

  // The next shim puts the previous prefix back first, then completes the swap.
  expectedExit = 0;
  run(script);
  EXPECT_NE(log().find("restored the previous bundle a cut-off swap left at " + prefix.string() + ".old"),
            std::string::npos)
      << log();
  EXPECT_TRUE(prefixIsWhole("1.1"));
  EXPECT_FALSE(fs::exists(prefix.string() + ".old"));

  // A ".old" beside a whole prefix is a leftover of a finished swap and goes.
  testing::installApp(prefix.string() + ".old", appInfo("0.5", "5"));
  fs::path later = stage("1.2", "12");
  run(VQUpdate::swapScript(later, false, false, endedPid()));
  EXPECT_NE(log().find("removed a previous bundle a finished swap left at " + prefix.string() + ".old"),
            std::string::npos);
  EXPECT_TRUE(prefixIsWhole("1.2"));
}

TEST_F(SwapShim, NeverSwapsUnderARunningCopy) {
  // A copy of the app started by hand while the swap waited: its executable runs until it is ended.
  fs::copy_file("/bin/sleep", prefix / "bin/wendlow", fs::copy_options::overwrite_existing);
  QProcess copy;
  copy.start(QString::fromStdString((prefix / "bin/wendlow").string()), {"infinity"});
  ASSERT_TRUE(copy.waitForStarted(hangMs));
  fs::path staged = stage("1.1", "11");
  VQUpdate::copyWaitSeconds = 1;  // the script's own wall-clock deadline
  run(VQUpdate::swapScript(staged, true, false, endedPid()));
  copy.kill();
  EXPECT_TRUE(copy.waitForFinished(hangMs));
  EXPECT_NE(log().find("a copy started from " + prefix.string() +
                       " while this swap waited and is still running; leaving it and the staging alone"),
            std::string::npos)
      << log();
  EXPECT_TRUE(prefixIsWhole("1.0"));
  EXPECT_TRUE(fs::exists(staged));
}

// Whatever a path holds, each log line stays one line that reads one way: the C1 controls (the
// next-line U+0085 among them) and the line and paragraph separators are written as \xHH, as the C0
// controls are, a direction control as \u{…} and a backslash as \\.
TEST_F(SwapShim, LogLinesEscapeEveryKindOfLineBreak) {
  usePrefix(scratch.root() / ".local/opt/We\xC2\x85nd\xE2\x80\xA8lo\xE2\x80\xA9w\x01\\x0a\xE2\x80\xAE");
  fs::path staged = stage("1.1", "11");
  run(VQUpdate::swapScript(staged, false, false, endedPid()));
  std::string text = log();
  EXPECT_NE(text.find("We\\xc2\\x85nd\\xe2\\x80\\xa8lo\\xe2\\x80\\xa9w\\x01\\\\x0a\\u{202e} (build 11)"),
            std::string::npos)
      << text;
  for (std::string_view raw : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\x01", "\xE2\x80\xAE"})
    EXPECT_EQ(text.find(raw), std::string::npos) << text;
}

// The script's lines and the app's share the updater log, so the script escapes exactly as the app
// does: every format character the app's Unicode tables know, backslashes, controls, line breaks;
// and letters, marks and symbols stay.
TEST_F(SwapShim, LogLinesEscapeAsTheAppsDo) {
  std::string message =
      "C:\\x0a\\ \\u{202e}\\\\ \x01\x1b\t\x7f \xC2\x85\xC2\x9F \xE2\x80\xA8\xE2\x80\xA9 "
      "caf\xC3\xA9 jo\xCC\x88rg \xE0\xA4\x95\xE0\xA4\x83 \xE2\x9C\x93 \xF0\x9F\x99\x82 "
      "\xEF\xBF\xBD\n2nd ";
  for (UChar32 c = 0x80; c <= 0x10ffff; ++c) {
    if (u_charType(c) != U_FORMAT_CHAR) continue;
    char bytes[4];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(bytes, n, c);
    message.append(bytes, static_cast<std::size_t>(n));
    message += ' ';
  }
  const std::string body = VQUpdate::swapScriptBody;
  const auto from = body.find("\nlg() {\n");
  ASSERT_NE(from, std::string::npos);
  const auto to = body.find("\n}\n", from);
  ASSERT_NE(to, std::string::npos);
  QProcess sh;
  QProcessEnvironment env;
  env.insert("PATH", "/usr/bin:/bin");
  env.insert("LOG", QString::fromStdString(VQUpdate::logFilePath.string()));
  env.insert("LOG_LIMIT", "262144");
  sh.setProcessEnvironment(env);
  sh.start("/bin/sh", {"-c", QString::fromStdString(body.substr(from, to + 3 - from) + "lg \"$1\""), "sh",
                       QString::fromStdString(message)});
  ASSERT_TRUE(sh.waitForFinished(hangMs));
  const std::string text = log();
  const auto at = text.find(" shim: ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at + 7), escapeLogControls(message) + "\n");
}

TEST_F(SwapShim, PathsAreDataNeverCode) {
  fs::path marker = scratch.root() / "pwned";
  usePrefix(scratch.root() / ".local/opt/We'n $(touch ${HOME}/pwned) `touch ${HOME}/pwned` \"q\"");
  fs::path staged = stage("1.1", "11");
  run(VQUpdate::swapScript(staged, false, false, endedPid()));
  EXPECT_TRUE(prefixIsWhole("1.1")) << log();
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_NE(log().find("installed " + prefix.string() + " (build 11)"), std::string::npos);
}

TEST_F(SwapShim, ARenamedAppLandsUnderItsNewName) {
  fs::path staged = stage("1.1", "11", "Wendlow2");
  run(VQUpdate::swapScript(staged, false, false, endedPid()));
  fs::path renamed = prefix.parent_path() / "Wendlow2";
  EXPECT_NE(log().find("renamed " + prefix.string() + " to " + renamed.string()), std::string::npos) << log();
  EXPECT_FALSE(fs::exists(prefix));
  EXPECT_NE(readFile(renamed / "app-info").find("version=1.1"), std::string::npos);
}

TEST_F(SwapShim, ReadsAppInfoAsTheAppDoes) {
  // The app refuses an app-info with a control character (a carriage return included); so does the
  // script, so an installed 2.0 written with CRLF line ends is never taken for something older.
  struct Case {
    std::string label, installed, staged;
  } cases[] = {
      {"installed with CRLF", "id=com.halvornstudios.wendlow\r\nversion=2.0\r\nbuild=20\r\nexecutable=bin/wendlow\r\n",
       ""},
      {"staged with CRLF", "",
       "id=com.halvornstudios.wendlow\r\nversion=1.1\r\nbuild=11\r\nexecutable=bin/wendlow\r\n"},
      {"staged with a tab", "", "id=com.halvornstudios.wendlow\nversion=1.1\t\nbuild=11\nexecutable=bin/wendlow\n"},
      {"staged line without =", "",
       "id=com.halvornstudios.wendlow\nversion=1.1\nbuild=11\nexecutable=bin/wendlow\nx\n"},
  };
  for (const auto& c : cases) {
    testing::installApp(prefix, appInfo("1.0", "10"), "#!/bin/sh\necho old\n");
    if (!c.installed.empty()) std::ofstream(prefix / "app-info", std::ios::trunc) << c.installed;
    std::string before = installed();
    fs::path staged = stage("1.1", "11");
    if (!c.staged.empty()) std::ofstream(staged / "app-info", std::ios::trunc) << c.staged;
    run(VQUpdate::swapScript(staged, false, false, endedPid()));
    EXPECT_EQ(installed(), before) << c.label << "\n" << log();
    EXPECT_EQ(readFile(prefix / "bin/wendlow"), "#!/bin/sh\necho old\n") << c.label;
    EXPECT_NE(log().find("does not read (a control character or a line that is not key=value); standing down"),
              std::string::npos)
        << c.label << "\n"
        << log();
    EXPECT_TRUE(fs::exists(staged)) << c.label;
    fs::remove_all(staged.parent_path());
    fs::remove(VQUpdate::logFilePath);
  }
}

TEST_F(SwapShim, LogLinesStayLinesAndTheLogStartsOver) {
  usePrefix(scratch.root() / ".local/opt/We\nndlow 2026-01-01 00:00:00 shim: forged\x1b[2J");
  // A full log starts over at the script's next line.
  std::ofstream(VQUpdate::logFilePath) << std::string(262144, 'x') << "\n";
  fs::path staged = stage("1.1", "11");
  run(VQUpdate::swapScript(staged, false, false, endedPid()));
  EXPECT_TRUE(prefixIsWhole("1.1")) << log();
  std::string text = log();
  EXPECT_LT(text.size(), 8192u);
  EXPECT_NE(text.find("installed " + scratch.root().string() +
                      "/.local/opt/We\\x0andlow 2026-01-01 00:00:00 shim: forged\\x1b[2J (build 11)\n"),
            std::string::npos)
      << text;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find(" shim: "), 19u) << line;
    EXPECT_EQ(line.find("forged"), line.rfind("forged")) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
}

TEST_F(SwapShim, LocalFilesStayWithThePrefix) {
  std::ofstream(prefix / "feedback-hub.conf") << "hub_key=" << std::string(40, 'a') << "\n";
  fs::permissions(prefix / "feedback-hub.conf", fs::perms::owner_read | fs::perms::owner_write);
  fs::path staged = stage("1.1", "11");
  std::ofstream(staged / "feedback-hub.conf") << "hub_key=" << std::string(40, 'b') << "\n";
  run(VQUpdate::swapScript(staged, false, false, endedPid()));
  EXPECT_TRUE(prefixIsWhole("1.1")) << log();
  EXPECT_EQ(readFile(prefix / "feedback-hub.conf"), "hub_key=" + std::string(40, 'a') + "\n");
  EXPECT_EQ(fs::status(prefix / "feedback-hub.conf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Without one installed, the new build's own (or none) is what the prefix has.
  fs::remove(prefix / "feedback-hub.conf");
  fs::path later = stage("1.2", "12");
  run(VQUpdate::swapScript(later, false, false, endedPid()));
  EXPECT_TRUE(prefixIsWhole("1.2")) << log();
  EXPECT_FALSE(fs::exists(prefix / "feedback-hub.conf"));
}

// The relaunched app gets the variables it started with, whatever the shell makes of their names:
// an OPTIND that is not a number (or empty) once made the launch fail, so the app stayed closed
// after its update. Here the new build's program is a copy of `yes`, which runs until it is ended.
TEST_F(SwapShim, TheRelaunchCarriesVariablesTheShellTreatsSpecially) {
  const std::string touch = "$(touch '" + (scratch.root() / "pwned").string() + "')";
  const std::vector<std::pair<std::string, std::string>> common = {
      {"IFS", " x\t"},
      {"PS4", "+" + touch + " "},
      {"ENV", "$HOME/.profile-" + touch},
      {"PATH", "/nowhere:/usr/bin"},
      {"QUOTED", "it's \"q\" ${HOME} \\ `x`\nline two"},
  };
  for (std::string optind : {"x1", ""}) {
    fs::path staged = stage("1.1", "11");
    fs::copy_file("/usr/bin/yes", staged / "bin/wendlow", fs::copy_options::overwrite_existing);
    VQUpdate::relaunchEnvironment = common;
    VQUpdate::relaunchEnvironment.emplace_back("OPTIND", optind);
    run(VQUpdate::swapScript(staged, true, false, endedPid()));
    std::vector<pid_t> relaunched = processesRunning(prefix / "bin/wendlow");
    std::vector<std::string> environment;
    for (pid_t pid : relaunched) {
      std::string all = readFile("/proc/" + std::to_string(pid) + "/environ");
      for (std::size_t at = 0, end; (end = all.find('\0', at)) != std::string::npos; at = end + 1)
        environment.push_back(all.substr(at, end - at));
      ::kill(pid, SIGKILL);
    }
    // The next round's swap must not find this one's copy still running.
    ASSERT_TRUE(waitUntil([&] { return processesRunning(prefix / "bin/wendlow").empty(); }))
        << "the relaunched copy did not end";
    EXPECT_EQ(relaunched.size(), 1u) << "OPTIND=" << optind << "\n" << log();
    std::vector<std::string> expected;
    for (const auto& [name, value] : VQUpdate::relaunchEnvironment) expected.push_back(name + "=" + value);
    expected.push_back("VQ_BACKGROUND_LAUNCH=1");
    std::sort(expected.begin(), expected.end());
    std::sort(environment.begin(), environment.end());
    EXPECT_EQ(environment, expected) << "OPTIND=" << optind << ": exactly the app's own variables";
    EXPECT_NE(log().find(" shim: relaunched OK (attempt 1)\n"), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(scratch.root() / "pwned"));
    usePrefix(prefix);
    fs::remove(VQUpdate::logFilePath);
  }
}

}  // namespace
}  // namespace wendlow
