/*
 * Runs the updater end to end against a fake feed server over loopback TLS. VQUpdate is set up
 * through static hooks that record statuses, notices, ready builds and spawned swap scripts
 * instead of acting on them. Each UpdaterFlow test starts from an installed v1.0 build 10 in a
 * scratch home and a freshly trusted signing key. It publishes a feed and zip, runs a check, and
 * drains the updater's queue before asserting. Callbacks can run off the test thread, so they
 * append under the fixture mutex. TearDown drains before resetting so no queued work outlives the
 * fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/SerialQueue.h"
#include "WendlowKit/Update/UpdateSignature.h"
#include "WendlowKit/Update/VQUpdate.h"
#include "support/Eventually.h"
#include "support/FakeServer.h"
#include "tests/WendlowKit/Platform/FailingReadsMount.h"
#include "tests/WendlowKit/Platform/ScratchFolders.h"
#include "tests/WendlowKit/Update/UpdateFixtures.h"

namespace fs = std::filesystem;

namespace wendlow {
namespace {

using testing::appEntries;
using testing::appInfo;
using testing::makeZip;

// A file that cannot be opened reads as an empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

/// A scratch home with an installed copy v1.0 (10) under ~/.local/opt/Wendlow, a signing key
/// pair, and a fake feed over loopback TLS with a CA made for this test.
class UpdaterFlow : public ::testing::Test {
 protected:
  // The reset comes first so that hooks, defaults and state left by an earlier test do not leak
  // into this one.
  void SetUp() override {
    VQUpdate::resetForTesting();
    prefix = scratch.root() / ".local/opt/Wendlow";
    testing::installApp(prefix, appInfo("1.0", "10"));
    // The app key names the feed folder, so the feed is fetched from
    // /feed/wendlow-mac/appcast.json, the route publish serves.
    VQUpdate::appKey = "wendlow-mac";
    VQUpdate::bundlePath = prefix;
    VQUpdate::home = scratch.root();
    VQUpdate::caches = scratch.root() / "cache/Wendlow";
    fs::create_directories(VQUpdate::caches);
    VQUpdate::logFilePath = VQUpdate::caches / "updater.log";
    VQUpdate::feedBase = server.origin() + "/feed";
    // Reads liveWork on each call, so a test can start or end live work between checks.
    VQUpdate::setMustNotInstallNow([this] { return liveWork; });
    VQUpdate::onStatus = [this](const std::string& s) {
      std::lock_guard l(m);
      statuses.push_back(s);
    };
    VQUpdate::noticePresenter = [this](const std::string& title, const std::string&) {
      std::lock_guard l(m);
      notices.push_back(title);
    };
    VQUpdate::onUpdateReady = [this](const std::string& v) {
      std::lock_guard l(m);
      ready.push_back(v);
    };
    VQUpdate::requestQuit = [this] { quitRequested = true; };
    // Records the swap script and its environment text instead of launching anything, so
    // assertions can inspect both.
    VQUpdate::spawnForTesting = [this](const std::string& script, const std::string& environment) {
      std::lock_guard l(m);
      scripts.push_back(script);
      environments.push_back(environment);
    };
    // Loopback TLS trusts this test's CA. TearDown restores the empty setting.
    Transport::shared().setLoopbackCAFile(certs.caFile());
    UpdateSignature::addTestKey(key.publicKey());
  }
  void TearDown() override {
    // Draining first lets pending work finish while the hooks still point at live fixture members.
    VQUpdate::drainForTesting();
    VQUpdate::resetForTesting();
    UpdateSignature::clearTestKeys();
    Transport::shared().setLoopbackCAFile("");
  }

  /// Serves `zip` as build (version, build), signed by `signer`, with the digest of `digestOf`.
  void publish(const std::string& version, std::int64_t build, const std::string& zip,
               const testing::KeyPair* signer = nullptr, std::optional<std::string> digestOf = std::nullopt,
               std::optional<std::string> signedBytes = std::nullopt) {
    // signedBytes and digestOf let a case sign or hash bytes other than the served zip, which
    // builds signature and digest mismatches.
    const testing::KeyPair& k = signer ? *signer : key;
    std::string sig = UpdateSignature::encodeBase64(k.sign(signedBytes.value_or(zip)));
    std::string sha = UpdateSignature::sha256Hex(digestOf.value_or(zip));
    // The notes hold '&' and tags to show they are kept as raw text (checked through readySnapshot
    // below).
    std::string feed = R"({"version":")" + version + R"(","build":)" + std::to_string(build) + R"(,"url":")" +
                       server.origin() + R"(/dl/w.zip","sha256":")" + sha + R"(","ed25519":")" + sig +
                       R"(","notes":"Better & faster <b>now</b>"})";
    server.route("GET", "/feed/wendlow-mac/appcast.json", test::Reply::json(feed));
    server.route("GET", "/dl/w.zip", test::Reply::text(zip, 200, "application/zip"));
  }

  void runCheck(bool interactive) {
    // check queues work. Draining makes the whole check, download and staging included, finish
    // before the caller asserts.
    VQUpdate::check(interactive);
    VQUpdate::drainForTesting();
  }
  std::string lastStatus() {
    std::lock_guard l(m);
    return statuses.empty() ? "" : statuses.back();
  }
  bool stagingIsEmpty() {
    fs::path root = VQUpdate::caches / "Updates";
    // A missing Updates folder counts as empty.
    return !fs::exists(root) || fs::is_empty(root);
  }

  testing::ScratchFolders scratch;
  test::TestCertificates certs;
  test::FakeServer server{test::FakeServer::Options{true, certs.certFile(), certs.keyFile()}};
  testing::KeyPair key;
  fs::path prefix;
  bool liveWork = false;
  // Atomic because requestQuit may run on another thread while eventually polls it.
  std::atomic<bool> quitRequested{false};
  std::mutex m;
  std::vector<std::string> statuses, notices, ready, scripts, environments;
};

TEST_F(UpdaterFlow, StatusLinesWhenNothingIsNewer) {
  std::string zip = makeZip(appEntries("Wendlow", appInfo("1.0", "10")));
  publish("1.0", 10, zip);
  runCheck(true);
  // An interactive check that finds nothing newer also shows the "up to date" notice.
  EXPECT_NE(lastStatus().find(" \u00b7 up to date \u00b7 build 10 is the newest published"), std::string::npos)
      << lastStatus();
  EXPECT_EQ(notices, std::vector<std::string>{"You're up to date"});
  publish("1.0", 9, zip);
  runCheck(false);
  // The installed build 10 is above the published 9, and the status says so instead of "up to
  // date".
  EXPECT_NE(lastStatus().find(" \u00b7 build 10 is newer than the published build 9"), std::string::npos);
  // Versions decide first: 0.9 build 300 is older whatever its build.
  publish("0.9", 300, zip);
  runCheck(false);
  EXPECT_NE(lastStatus().find("up to date"), std::string::npos) << lastStatus();
  // The publication time joins the line, in English, "MMM d, h:mma" on another day (tests run in UTC).
  std::string sig = UpdateSignature::encodeBase64(key.sign(zip));
  // The URL may point anywhere: an entry that is not newer is never downloaded.
  server.route("GET", "/feed/wendlow-mac/appcast.json",
               test::Reply::json(R"({"version":"1.0","build":10,"url":"https://u.example/w.zip","sha256":")" +
                                 UpdateSignature::sha256Hex(zip) + R"(","ed25519":")" + sig +
                                 R"(","pubdate":"2026-01-05T15:04:00Z"})"));
  runCheck(false);
  EXPECT_NE(lastStatus().find("is the newest published, published Jan 5, 3:04pm"), std::string::npos) << lastStatus();
  // A server error reports the feed as unreachable rather than failing an install.
  server.route("GET", "/feed/wendlow-mac/appcast.json", test::Reply::error(500, "down"));
  runCheck(false);
  EXPECT_NE(lastStatus().find(" \u00b7 feed unreachable"), std::string::npos);
  EXPECT_TRUE(scripts.empty());
}

TEST_F(UpdaterFlow, OneCheckAtATime) {
  std::string zip = makeZip(appEntries("Wendlow", appInfo("1.0", "10")));
  publish("1.0", 10, zip);
  // The delay keeps the first check in flight, so the second interactive call finds it running. It
  // shows a notice and makes no request.
  server.setLatency(std::chrono::milliseconds(300));
  VQUpdate::check(true);
  VQUpdate::check(true);
  VQUpdate::drainForTesting();
  std::lock_guard l(m);
  EXPECT_EQ(notices, (std::vector<std::string>{"Already checking for updates", "You're up to date"}));
  EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(UpdaterFlow, NewerBuildAlreadyOnDiskAndPausedRetries) {
  std::string newer;
  VQUpdate::onNewerBuildInstalled = [&newer](const std::string& text) { newer = text; };
  // Read before the copy on disk changes, so the running version stays 1.0 afterwards.
  EXPECT_EQ(VQUpdate::runningVersionAndBuild().first, "1.0");
  testing::installApp(prefix, appInfo("1.2", "20"));  // an earlier swap replaced the copy on disk
  publish("1.1", 11, makeZip(appEntries("Wendlow", appInfo("1.1", "11"))));
  // The copy on disk (1.2) is newer than both the running build and the feed's 1.1, so the user is
  // asked to relaunch and nothing is installed.
  runCheck(false);
  EXPECT_EQ(newer, "1.2 (20)");
  EXPECT_NE(lastStatus().find("a newer build is installed (v1.2); relaunch to use it"), std::string::npos);

  testing::installApp(prefix, appInfo("1.0", "10"));
  auto& d = VQUpdate::defaults();
  // Three recorded failures for exactly v1.1 build 11 pause automatic retries, and staging is left
  // empty.
  d.setString("VQUpdateSwapFailVersion", "1.1");
  d.setInteger("VQUpdateSwapFailBuild", 11);
  d.setInteger("VQUpdateSwapFailCount", 3);
  runCheck(false);
  EXPECT_NE(lastStatus().find("v1.1 could not be installed. Automatic retries are paused"), std::string::npos);
  EXPECT_TRUE(stagingIsEmpty());
  // A failure count kept for another build of the same version does not pause this one.
  d.setInteger("VQUpdateSwapFailBuild", 12);
  runCheck(false);
  EXPECT_EQ(scripts.size(), 1u);
}

TEST_F(UpdaterFlow, RefusalsLeaveNothingUnpackedAndTheCopyUntouched) {
  testing::KeyPair stranger;
  std::string good = makeZip(appEntries("Wendlow", appInfo("1.1", "11")));
  auto with = [](std::vector<testing::ZipEntry> extra) {
    auto entries = appEntries("Wendlow", appInfo("1.1", "11"));
    entries.insert(entries.end(), extra.begin(), extra.end());
    return makeZip(entries);
  };
  struct Case {
    std::string label;
    std::function<void()> serve;
    std::string logged;
  } cases[] = {
      {"bad signature", [&] { publish("1.1", 11, good, nullptr, std::nullopt, good + "x"); }, "signature invalid"},
      {"unknown key", [&] { publish("1.1", 11, good, &stranger); }, "signature invalid"},
      {"digest mismatch", [&] { publish("1.1", 11, good, nullptr, good + "x"); }, "sha256 mismatch (got "},
      {"parent entry",
       [&] {
         // An entry named "../evil" would land outside the staging folder if it were unpacked.
         publish("1.1", 11, with({{"../evil", 'f', "x"}}));
       },
       "unsafe name"},
      {"link out",
       [&] {
         // A symlink whose target climbs out of the tree.
         publish("1.1", 11, with({{"Wendlow/lib/x", 'l', "../../../../../etc"}}));
       },
       "points outside"},
      {"path version", [&] { publish("../../x", 11, good); }, "feed refused: version"},
      {"wrong app id",
       [&] { publish("1.1", 11, makeZip(appEntries("Wendlow", appInfo("1.1", "11", "com.example.other")))); },
       "different app in the feed (com.example.other is not com.halvornstudios.wendlow)"},
      {"other version inside", [&] { publish("1.1", 11, makeZip(appEntries("Wendlow", appInfo("1.0.9", "11")))); },
       "not the feed's v1.1"},
  };
  // The installed app-info is compared after every case to prove the copy on disk was never
  // touched.
  std::string before = readFile(prefix / "app-info");
  for (const auto& c : cases) {
    c.serve();
    runCheck(false);
    EXPECT_TRUE(scripts.empty()) << c.label;
    EXPECT_TRUE(stagingIsEmpty()) << c.label;
    EXPECT_FALSE(VQUpdate::hasStagedUpdate()) << c.label;
    EXPECT_EQ(readFile(prefix / "app-info"), before) << c.label;
    EXPECT_NE(readFile(VQUpdate::logFilePath).find(c.logged), std::string::npos) << c.label;
    // Feed refusals surface as an unreachable feed, and archive refusals as a failed install.
    EXPECT_TRUE(lastStatus().find("failed: The update could not be installed") != std::string::npos ||
                lastStatus().find("feed unreachable") != std::string::npos)
        << c.label << ": " << lastStatus();
  }
  // Nothing named evil appears beside the staging folder.
  EXPECT_FALSE(fs::exists(VQUpdate::caches / "evil"));
}

TEST_F(UpdaterFlow, BackgroundInstallStagesAndSpawnsTheSwap) {
  publish("1.1", 11, makeZip(appEntries("Wendlow", appInfo("1.1", "11"))));
  runCheck(false);
  ASSERT_EQ(scripts.size(), 1u) << lastStatus();
  EXPECT_EQ(lastStatus(), "installing v1.1\u2026");
  EXPECT_TRUE(test::eventually([this] { return quitRequested.load(); }));
  auto staged = VQUpdate::caches / "Updates";
  bool found = false;
  for (auto& entry : fs::directory_iterator(staged)) {
    // Staged folders are named VQUpdate-<appKey>-<version>-<build>- followed by a suffix.
    EXPECT_EQ(entry.path().filename().string().rfind("VQUpdate-wendlow-mac-1.1-11-", 0), 0u);
    // Folders are owner-only (0700), as is the Updates folder checked below.
    EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_NE(readFile(entry.path() / "Wendlow/app-info").find("version=1.1"), std::string::npos);
    // The script receives the staged copy's path single-quoted in NEW.
    EXPECT_NE(scripts[0].find("NEW='" + (entry.path() / "Wendlow").string() + "'"), std::string::npos);
    found = true;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(fs::status(staged).permissions() & fs::perms::all, fs::perms::owner_all);
  // A background install relaunches and marks the launch as a background one.
  EXPECT_NE(scripts[0].find("RELAUNCH=1\n"), std::string::npos);
  EXPECT_EQ(environments[0], "vq_env='-i VQ_BACKGROUND_LAUNCH=1'\n");
  auto& d = VQUpdate::defaults();
  // Recorded so the next start can tell whether the swap took (see StartTellsWhetherTheSwapTook).
  EXPECT_EQ(d.string("VQUpdateJustUpdatedTo"), "1.1");
  EXPECT_EQ(d.integer("VQUpdateJustUpdatedBuild"), 11);
  // Once a swap is scheduled, this process starts no other check.
  runCheck(true);
  EXPECT_EQ(lastStatus(), "an update is already installing");
}

TEST_F(UpdaterFlow, LiveWorkHoldsOnlyTheInstallsNobodyAskedFor) {
  publish("1.1", 11, makeZip(appEntries("Wendlow", appInfo("1.1", "11"))));
  liveWork = true;
  runCheck(false);
  // Live work holds the unasked install but still stages it and reports it ready.
  EXPECT_EQ(lastStatus(), "v1.1 ready. Holding while this computer is in use");
  EXPECT_TRUE(VQUpdate::hasStagedUpdate());
  EXPECT_EQ(ready, std::vector<std::string>{"1.1"});
  EXPECT_TRUE(scripts.empty());

  // The person is asked all the same, and "Later" leaves the build ready.
  int asked = 0;
  // Answering false is "Later": the staged build stays ready and nothing spawns.
  VQUpdate::confirmPresenter = [&asked](auto&&...) {
    ++asked;
    return false;
  };
  runCheck(true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(lastStatus(), "v1.1 ready to install");
  EXPECT_TRUE(scripts.empty());
  auto snapshot = VQUpdate::readySnapshot();
  EXPECT_EQ(snapshot.version, "1.1");
  EXPECT_EQ(snapshot.notes, "Better & faster <b>now</b>");

  // The person using the app defers a background install; the build waits, staged.
  liveWork = false;
  // Deferral applies only to the background path. The interactive check below ignores it.
  VQUpdate::shouldDeferInstall = [] { return true; };
  runCheck(false);
  EXPECT_EQ(lastStatus(), "v1.1 ready. Installs on its own when you're not using the app");
  EXPECT_TRUE(scripts.empty());

  // "Install and Relaunch" goes ahead while an upload runs: it is the person's to interrupt.
  liveWork = true;
  VQUpdate::confirmPresenter = [](auto&&...) { return true; };
  // With confirmation, even live work does not hold the install, and the launch is marked
  // foreground.
  runCheck(true);
  ASSERT_EQ(scripts.size(), 1u) << lastStatus();
  EXPECT_EQ(environments[0], "vq_env='-i VQ_FOREGROUND_LAUNCH=1'\n");
  EXPECT_EQ(lastStatus(), "installing v1.1\u2026");
}

TEST_F(UpdaterFlow, APersonsRequestIsNeverHeld) {
  liveWork = true;
  VQUpdate::shouldDeferInstall = [] { return true; };
  publish("1.1", 11, makeZip(appEntries("Wendlow", appInfo("1.1", "11"))));
  struct Case {
    const char* label;
    std::function<void()> request;
    std::string marker;
  } cases[] = {
      {"Update Now", [] { VQUpdate::installPending(); }, "vq_env='-i VQ_FOREGROUND_LAUNCH=1'\n"},
      {"install at quit", [] { VQUpdate::installPendingOnQuit(); }, "RELAUNCH=\n"},
  };
  for (const auto& c : cases) {
    VQUpdate::drainForTesting();
    VQUpdate::resetForTesting();
    // SetUp is rerun by hand so each case starts from a freshly reset updater. The server keeps
    // the routes publish set.
    SetUp();
    liveWork = true;
    runCheck(false);  // held, staged
    ASSERT_TRUE(VQUpdate::hasStagedUpdate()) << c.label;
    scripts.clear();
    environments.clear();
    // installPending relaunches in the foreground. installPendingOnQuit leaves RELAUNCH empty, so
    // there is no relaunch.
    c.request();
    VQUpdate::drainForTesting();
    ASSERT_EQ(scripts.size(), 1u) << c.label;
    EXPECT_NE((scripts[0] + environments[0]).find(c.marker), std::string::npos) << c.label;
    EXPECT_FALSE(VQUpdate::hasStagedUpdate()) << c.label;
  }

  // The relaunch into a newer build already on disk, asked for from the card.
  scripts.clear();
  environments.clear();
  quitRequested = false;
  testing::installApp(prefix, appInfo("1.2", "20"));
  // Relaunching into the 1.2 already on disk spawns a swap script and then asks the app to quit.
  VQUpdate::relaunchIntoInstalledBuild(true);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(environments[0], "vq_env='-i VQ_FOREGROUND_LAUNCH=1'\n");
  EXPECT_TRUE(test::eventually([this] { return quitRequested.load(); }));
}

// The relaunch's variables never ride in the script, whose text is an argument any local user can
// read: they go in one variable of the script's environment, within the kernel's limit for one.
TEST_F(UpdaterFlow, TheRelaunchEnvironmentStaysOutOfTheScript) {
  VQUpdate::relaunchEnvironment = {{"QT_IM_MODULE", "ibus"},
                                   {"HUGE", std::string(200 * 1024, 'x')},
                                   {"MY_API_TOKEN", "s3cret'; touch pwned"},
                                   {"bad-name", "x"}};
  std::string script = VQUpdate::swapScript(prefix, true, false);
  EXPECT_EQ(script.find("ibus"), std::string::npos);
  EXPECT_EQ(script.find("s3cret"), std::string::npos);
  // Names that are not valid identifiers ("bad-name") and a value too large for one variable
  // ("HUGE") are left out. Each kept value is single-quoted, with ' written as '\'', into its own
  // exported vq_eN, and vq_env refers to them by name.
  std::string environment = VQUpdate::relaunchEnvironmentText(false);
  EXPECT_EQ(environment,
            "export vq_e1='ibus'\nexport vq_e2='s3cret'\\''; touch pwned'\n"
            "vq_env='-i QT_IM_MODULE=${vq_e1} MY_API_TOKEN=${vq_e2} VQ_BACKGROUND_LAUNCH=1'\n");
  EXPECT_LT(environment.size(), 128u * 1024);  // the kernel's limit for one variable
}

TEST_F(UpdaterFlow, CheckRequestsFromTheBusAreCoalesced) {
  publish("1.0", 10, makeZip(appEntries("Wendlow", appInfo("1.0", "10"))));
  // Fifty requests in quick succession run one check and log one request line.
  for (int i = 0; i < 50; ++i) VQUpdate::requestCheck();
  VQUpdate::drainForTesting();
  EXPECT_EQ(server.requestCount(), 1u);
  std::string text = readFile(VQUpdate::logFilePath);
  auto requested = [&text] {
    std::size_t n = 0;
    for (auto at = text.find("check requested by the session bus"); at != std::string::npos;
         at = text.find("check requested by the session bus", at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(requested(), 1u) << text;
  // Past the interval, the next request runs and says how many were let go.
  VQUpdate::requestedCheckInterval = std::chrono::milliseconds(0);
  VQUpdate::requestCheck();
  VQUpdate::drainForTesting();
  EXPECT_EQ(server.requestCount(), 2u);
  text = readFile(VQUpdate::logFilePath);
  EXPECT_EQ(requested(), 2u);
  EXPECT_NE(text.find("(49 earlier requests let go: a check ran or had just run)"), std::string::npos) << text;
}

TEST_F(UpdaterFlow, LogLinesStayLinesAndTheLogStartsOver) {
  // Control characters, newline and carriage return included, are written as \xNN escapes, so a
  // forged timestamp cannot begin a new line.
  VQUpdate::log("refused /opt/W\n2026-01-01 00:00:00 app: forged\r\x1b[2J\x7f");
  VQUpdate::drainForTesting();
  std::string text = readFile(VQUpdate::logFilePath);
  EXPECT_NE(text.find(" app: refused /opt/W\\x0a2026-01-01 00:00:00 app: forged\\x0d\\x1b[2J\\x7f\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);

  // When the log passes the limit it starts over. Its size stays within the limit plus one line,
  // the latest line survives, and the file is owner read/write only.
  VQUpdate::logLimitBytes = 4096;
  for (int i = 0; i < 400; ++i) VQUpdate::log("line " + std::to_string(i));
  VQUpdate::drainForTesting();
  auto size = fs::file_size(VQUpdate::logFilePath);
  EXPECT_LT(size, 4096u + 64u);
  EXPECT_NE(readFile(VQUpdate::logFilePath).find(" app: line 399\n"), std::string::npos);
  EXPECT_EQ(fs::status(VQUpdate::logFilePath).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(UpdaterFlow, ADownloadCutShortLeavesNothingBehind) {
  std::string zip = makeZip(appEntries("Wendlow", appInfo("1.1", "11")));
  publish("1.1", 11, zip);
  test::Reply cut = test::Reply::text(zip, 200, "application/zip");
  // The server closes the connection partway through the body. The check fails as unreachable, and
  // no partial download remains in staging.
  cut.dropMidBody = true;
  server.route("GET", "/dl/w.zip", cut);
  runCheck(false);
  EXPECT_NE(lastStatus().find("failed: Could not reach the update server"), std::string::npos) << lastStatus();
  EXPECT_TRUE(stagingIsEmpty());
  EXPECT_TRUE(scripts.empty());
}

// The download read back from a staging folder on a disk whose reads fail: the check fails and says
// why, rather than hanging in the kernel's retries or ending the app with SIGBUS.
TEST_F(UpdaterFlow, ADownloadThatCannotBeReadBackFailsTheCheck) {
  std::string zip = makeZip(appEntries("Wendlow", appInfo("1.1", "11")));
  publish("1.1", 11, zip);
  const fs::path backing = scratch.root() / "disk";
  fs::create_directories(backing);
  fs::permissions(backing, fs::perms::owner_all);
  // Mounts a filesystem over the staging folder, backed by the scratch "disk" folder, where
  // reading a file named like download-* fails with EIO.
  testing::FailingReadsMount mount("eio", "download-*", backing, VQUpdate::caches / "Updates");
  // Skipped where FUSE is unavailable rather than failed.
  if (!mount.mounted()) GTEST_SKIP() << "FUSE cannot be used here";
  runCheck(false);
  EXPECT_NE(readFile(VQUpdate::logFilePath)
                .find("cannot read the download back from the staging folder (Input/output error)"),
            std::string::npos)
      << readFile(VQUpdate::logFilePath);
  EXPECT_TRUE(stagingIsEmpty());
  EXPECT_TRUE(scripts.empty());
  EXPECT_TRUE(ready.empty());
}

TEST_F(UpdaterFlow, AHeldInstallGoesAheadOnceTheUploadEnds) {
  publish("1.1", 11, makeZip(appEntries("Wendlow", appInfo("1.1", "11"))));
  // A 1 ms retry delay keeps the held install retrying quickly.
  VQUpdate::heldRetryDelay = std::chrono::milliseconds(1);
  std::atomic<int> asked{0};
  // Returns true for calls 1 to 3 and false from call 4, so the fourth retry installs.
  VQUpdate::setMustNotInstallNow([&asked] { return ++asked < 4; });  // the upload ends after a few retries
  runCheck(false);
  EXPECT_TRUE(test::eventually([this] {
    std::lock_guard l(m);
    return !scripts.empty();
  }));
  EXPECT_TRUE(test::eventually([this] { return lastStatus() == "installing v1.1\u2026 (no longer in use)"; }));
  EXPECT_EQ(environments[0], "vq_env='-i VQ_BACKGROUND_LAUNCH=1'\n");
}

TEST_F(UpdaterFlow, AConfirmAfterThePromptTimedOutStillInstalls) {
  publish("1.1", 11, makeZip(appEntries("Wendlow", appInfo("1.1", "11"))));
  // The check waits only 1 ms for an answer, so it gives up and leaves the build staged.
  VQUpdate::promptWait = std::chrono::milliseconds(1);
  std::mutex gate;
  gate.lock();
  // The presenter blocks on the locked gate, so it answers only after the check stopped waiting.
  VQUpdate::confirmPresenter = [&gate](auto&&...) {
    std::lock_guard l(gate);  // answers only after the check stopped waiting
    return true;
  };
  SerialQueue mainThread("main");
  // Main-thread work goes to its own serial queue, so the blocked prompt does not hold up the
  // updater's queue.
  VQUpdate::postToMain = [&mainThread](std::function<void()> f) { mainThread.async(std::move(f)); };
  VQUpdate::check(true);
  VQUpdate::drainForTesting();  // the check gave up waiting and left the build ready
  EXPECT_TRUE(VQUpdate::hasStagedUpdate());
  EXPECT_TRUE(scripts.empty());
  gate.unlock();
  // Waits for the late answer, drains the install it queued, then flushes any main-thread
  // follow-up before asserting.
  mainThread.sync([] {});
  VQUpdate::drainForTesting();
  mainThread.sync([] {});
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "v1.1 ready to install"), statuses.end());
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(environments[0], "vq_env='-i VQ_FOREGROUND_LAUNCH=1'\n");
}

TEST_F(UpdaterFlow, StartTellsWhetherTheSwapTook) {
  std::vector<std::string> took;
  VQUpdate::onJustUpdated = [&took](const std::string& v) { took.push_back(v); };
  auto& d = VQUpdate::defaults();
  d.setString("VQUpdateJustUpdatedTo", "1.0");
  d.setInteger("VQUpdateJustUpdatedBuild", 10);
  // The recorded 1.0 build 10 matches what is running, so the swap counts as taken, the callback
  // fires once, and the keys are removed.
  VQUpdate::start();
  EXPECT_EQ(took, std::vector<std::string>{"1.0"});
  EXPECT_FALSE(d.contains("VQUpdateJustUpdatedTo"));
  VQUpdate::drainForTesting();
  EXPECT_NE(readFile(VQUpdate::logFilePath).find("running v1.0 after a swap; update took (swap start not recorded)"),
            std::string::npos);

  // A build-only update that did not take counts as a failure, keyed on version and build.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    d.setString("VQUpdateJustUpdatedTo", "1.0");
    d.setInteger("VQUpdateJustUpdatedBuild", 11);
    VQUpdate::start();
    EXPECT_EQ(d.integer("VQUpdateSwapFailCount"), attempt);
  }
  EXPECT_EQ(lastStatus(), "v1.0 could not be installed after 3 attempts. Automatic retries are paused");
  EXPECT_EQ(took.size(), 1u);
}

TEST_F(UpdaterFlow, SwitchedOffOrNotInstalled) {
  publish("1.0", 10, makeZip(appEntries("Wendlow", appInfo("1.0", "10"))));
  // "VQ_UPDATE_OFF" = "1" exactly skips the start-up work only; "Check for Updates" still checks.
  scratch.set("VQ_UPDATE_OFF", "1");
  EXPECT_FALSE(VQUpdate::start());
  runCheck(true);
  EXPECT_EQ(server.requestCount(), 1u);
  scratch.set("VQ_UPDATE_OFF", "true");
  EXPECT_TRUE(VQUpdate::start());
  scratch.unset("VQ_UPDATE_OFF");

  // A copy outside the install locations never checks; the person is told where updates install.
  VQUpdate::bundlePath = scratch.root() / "Desktop/Wendlow";
  testing::installApp(*VQUpdate::bundlePath, appInfo("1.0", "10"));
  EXPECT_FALSE(VQUpdate::start());
  runCheck(true);
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(notices.back(), "Updates install into /opt or ~/.local/opt");

  // Without an app key the updater is off altogether.
  VQUpdate::appKey.clear();
  EXPECT_FALSE(VQUpdate::start());
  runCheck(true);
  EXPECT_EQ(server.requestCount(), 1u);
  EXPECT_NE(readFile(VQUpdate::logFilePath).find("check requested but appKey is empty; updater disabled"),
            std::string::npos);
}

TEST(UpdaterLocation, InstallableLocations) {
  testing::ScratchFolders scratch;
  fs::path home = scratch.root();
  auto make = [](const fs::path& p) {
    testing::installApp(p, appInfo("1.0", "1"));
    return p;
  };
  // Accepted: a copy directly under ~/.local/opt or one folder deeper. Refused: elsewhere in home,
  // inside another installed copy, in a folder with no installed app, or at a relative path.
  EXPECT_TRUE(VQUpdate::isInstallableLocation(make(home / ".local/opt/Wendlow"), home));
  EXPECT_TRUE(VQUpdate::isInstallableLocation(make(home / ".local/opt/apps/Wendlow"), home));
  EXPECT_FALSE(VQUpdate::isInstallableLocation(make(home / "Desktop/Wendlow"), home));
  make(home / ".local/opt/Other");  // a copy inside another installed copy is not installable
  EXPECT_FALSE(VQUpdate::isInstallableLocation(make(home / ".local/opt/Other/share/Wendlow"), home));
  EXPECT_FALSE(VQUpdate::isInstallableLocation(home / ".local/opt/Empty", home));
  EXPECT_FALSE(VQUpdate::isInstallableLocation("relative/Wendlow", home));
}

}  // namespace
}  // namespace wendlow
