// An update from end to end with the real binary: build N installed with `cmake --install` into a
// scratch prefix, build N+1 published on a loopback feed as a signed archive, the installed app asked
// to check over the session bus; it downloads, verifies, stages, hands over to the swap script and
// quits; the script swaps the prefix and relaunches it, and the relaunched copy records that the
// update took. A variable the person set for the app reaches the relaunched copy and, all along, no
// argument vector (readable by every local user) of the processes of the swap.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "WendlowKit/Update/UpdateSignature.h"
#include "support/FakeServer.h"
#include "tests/WendlowKit/Platform/ScratchFolders.h"
#include "tests/WendlowKit/Update/UpdateFixtures.h"

namespace fs = std::filesystem;

namespace wendlow {
namespace {

/// The file's bytes; none when it cannot be read. A /proc file of a process that ends while it is read
/// fails the read (ESRCH), which the stream's buffer throws.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  try {
    return std::string((std::istreambuf_iterator<char>(in)), {});
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

/// Processes that run `exe`.
std::vector<pid_t> processesRunning(const fs::path& exe) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat a {
    }, b{};
    if (::stat((entry.path() / "exe").c_str(), &a) == 0 && ::stat(exe.c_str(), &b) == 0 && a.st_ino == b.st_ino &&
        a.st_dev == b.st_dev)
      out.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return out;
}

/// The processes whose argument vector holds `text`, as any local user can read it in /proc.
std::vector<std::string> argumentsHolding(const std::string& text) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string args = readFile(entry.path() / "cmdline");
    if (args.find(text) != std::string::npos) out.push_back(name + ": " + args.substr(0, 200));
  }
  return out;
}

/// How long a wait here may last before it counts as a hang: far beyond what the slowest loaded machine
/// needs, so that a wait ends when what it waits for happens, and fails only when it never does.
constexpr std::chrono::minutes hang{4};
constexpr int hangMs = static_cast<int>(std::chrono::milliseconds(hang).count());

/// Polls `done` every 100 ms, handling events meanwhile; false when it still does not hold after `hang`.
template <class F>
bool waitFor(F done) {
  const auto end = std::chrono::steady_clock::now() + hang;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    QTest::qWait(100);
  }
  return true;
}

TEST(UpdateEndToEnd, AnInstalledCopyUpdatesItselfAndRelaunches) {
#ifndef WENDLOW_TEST_BUILD_DIR
  GTEST_SKIP() << "built without the app binary";
#else
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
  testing::ScratchFolders scratch;
  fs::path prefix = scratch.root() / ".local/opt/Wendlow";
  fs::path log = scratch.root() / "cache/Wendlow/updater.log";

  // Build N, installed as a user would.
  QProcess install;
  install.start(WENDLOW_TEST_CMAKE,
                {"--install", WENDLOW_TEST_BUILD_DIR, "--prefix", QString::fromStdString(prefix.string())});
  ASSERT_TRUE(install.waitForFinished(hangMs));
  ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
  auto installed = AppInfo::read(prefix);
  ASSERT_TRUE(installed);
  std::string nextVersion = installed->version + ".1";
  std::string nextBuild = std::to_string(installed->buildNumber().value_or(0) + 1);

  // Build N+1: the same program, published as the next version, signed by a key made now.
  AppInfo next = *installed;
  next.version = nextVersion;
  next.build = nextBuild;
  std::string zip = testing::makeZip({{"Wendlow/", 'd', "", 0755},
                                      {"Wendlow/app-info", 'f', next.text(), 0644},
                                      {"Wendlow/bin/", 'd', "", 0755},
                                      {"Wendlow/bin/wendlow", 'f', readFile(prefix / "bin/wendlow"), 0755}});
  testing::KeyPair key;
  test::FakeServer feed;
  std::string entry = R"({"version":")" + nextVersion + R"(","build":)" + nextBuild + R"(,"url":")" + feed.origin() +
                      R"(/dl/wendlow.zip","sha256":")" + UpdateSignature::sha256Hex(zip) + R"(","ed25519":")" +
                      UpdateSignature::encodeBase64(key.sign(zip)) + R"("})";
  feed.route("GET", "/feed/wendlow-mac/appcast.json", test::Reply::json(entry));
  feed.route("GET", "/dl/wendlow.zip", test::Reply::text(zip, 200, "application/zip"));

  // Build N runs in the background, as after a login.
  QProcess app;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VQ_UPDATE_FEED_BASE", QString::fromStdString(feed.origin() + "/feed"));
  env.insert("VQ_UPDATE_TEST_PUBLIC_KEY", QString::fromStdString(UpdateSignature::encodeBase64(key.publicKey())));
  env.insert("VQ_BACKGROUND_LAUNCH", "1");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("VQU_COPY_WAIT", "30");
  const std::string token = "tok-" + UpdateSignature::sha256Hex(std::to_string(::getpid()) + scratch.root().string());
  env.insert("MY_API_TOKEN", QString::fromStdString(token));
  app.setProcessEnvironment(env);
  app.start(QString::fromStdString((prefix / "bin/wendlow").string()), {});
  ASSERT_TRUE(app.waitForStarted(hangMs));

  // Ask it to check, over the session bus, until it has started a check.
  bool started = waitFor([&] {
    QDBusConnection::sessionBus().send(
        QDBusMessage::createSignal("/vqupdate", "vqupdate.wendlow_mac", "checkForUpdates"));
    return readFile(log).find("check started (interactive=false") != std::string::npos;
  });
  ASSERT_TRUE(started) << readFile(log);

  // It quits so that the script can swap it; the relaunched copy says the update took. Meanwhile
  // every process's arguments are read as another user could.
  std::vector<std::string> exposed;
  auto watch = [&] {
    for (auto& found : argumentsHolding(token)) exposed.push_back(found);
  };
  ASSERT_TRUE(waitFor([&] {
    watch();
    return app.state() == QProcess::NotRunning;
  })) << readFile(log);
  EXPECT_EQ(app.exitCode(), 0);
  // The relaunched copy and the script's last lines come in either order: wait for both.
  bool took = waitFor([&] {
    watch();
    std::string text = readFile(log);
    return text.find("running v" + nextVersion + " after a swap; update took") != std::string::npos &&
           text.find(" shim: done; relaunch requested") != std::string::npos;
  });
  std::string text = readFile(log);
  EXPECT_TRUE(exposed.empty()) << "the relaunch's variables in an argument vector: " << exposed.front();
  std::vector<std::string> relaunchedEnvironments;
  for (pid_t pid : processesRunning(prefix / "bin/wendlow"))
    relaunchedEnvironments.push_back(readFile("/proc/" + std::to_string(pid) + "/environ"));
  ASSERT_EQ(relaunchedEnvironments.size(), 1u);
  EXPECT_NE(relaunchedEnvironments[0].find(std::string("MY_API_TOKEN=") + token + '\0'), std::string::npos);
  EXPECT_NE(relaunchedEnvironments[0].find(std::string("VQ_BACKGROUND_LAUNCH=1") + '\0'), std::string::npos);
  for (pid_t pid : processesRunning(prefix / "bin/wendlow")) ::kill(pid, SIGTERM);
  EXPECT_TRUE(waitFor([&] { return processesRunning(prefix / "bin/wendlow").empty(); }));
  ASSERT_TRUE(took) << text;
  EXPECT_NE(text.find("signature verified by a release key"), std::string::npos);
  EXPECT_NE(text.find(" shim: relaunched OK"), std::string::npos) << text;
  auto now = AppInfo::read(prefix);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->version, nextVersion);
  EXPECT_FALSE(fs::exists(prefix.string() + ".old"));
  EXPECT_FALSE(fs::exists(prefix.parent_path() / ".Wendlow.incoming"));
  fs::path updates = scratch.root() / "cache/Wendlow/Updates";
  EXPECT_TRUE(!fs::exists(updates) || fs::is_empty(updates));
#endif
}

}  // namespace
}  // namespace wendlow
