// What a sign-out leaves on disk for the next launch: a process ended at any step of a sign-out, a
// sign-in after a sign-out that could not remove a file, and a sign-out that can keep no mark at all.

#include <QLabel>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "AppModelFixture.h"
#include "Wendlow/Window/MacSignInView.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/AppSupport/SignOutMark.h"
#include "WendlowKit/AppSupport/VezuZevurRows.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"

extern char** environ;

namespace wendlow {
namespace {

namespace fs = std::filesystem;
using testing::session;
using testing::Unremovable;

// The session item, kept in a file so that it outlives a process the test ends. Its removal is done
// when clear() returns: the hardest case for a sign-out, whose session is gone at once.
class FileVault final : public SessionVault {
 public:
  explicit FileVault(fs::path file) : file_(std::move(file)) {}
  std::optional<AuthSession> load() override {
    auto bytes = AtomicFile::read(file_);
    if (!bytes) return std::nullopt;
    try {
      return decodeJson<AuthSession>(*bytes);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  void save(const AuthSession& s, std::function<void(Answer)> done, Keychain::PromptWatch = {}) override {
    AtomicFile::write(file_, encodeJson(s));
    done({});
  }
  void clear() override { AtomicFile::remove(file_); }

 private:
  fs::path file_;
};

// The document cache: a folder of the account's files that the model empties through its service.
class FolderFiles final : public AccountFiles {
 public:
  explicit FolderFiles(fs::path folder) : folder_(std::move(folder)) {}
  void removeAll() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

 private:
  fs::path folder_;
};
fs::path documentsFolder() { return *Folders::applicationSupport() / "TripDocuments"; }

constexpr const char* killAtVariable = "WL_TEST_SIGNOUT_KILL_AT";
constexpr const char* vaultVariable = "WL_TEST_SIGNOUT_VAULT";

// The steps of a sign-out, in order; the child below is ended at one of them.
const std::vector<std::string> signOutSteps = {"start",           "writing the mark",  "marked",
                                               "session removed", "fields reset",      "snapshot removed",
                                               "rows removed",    "documents removed", "settled"};

// Run by the test below in a process of its own: launches signed in, signs out, and is killed at the
// step the environment names. It never returns normally when that step is reached.
TEST(SignOutKillChild, DISABLED_SignsOutUntilKilled) {
  const char* step = std::getenv(killAtVariable);
  const char* vaultFile = std::getenv(vaultVariable);
  if (!step || !vaultFile) GTEST_SKIP() << "run by SignOutFiles.AKillAtAnyStepLeavesTheAccountSignedInOrItsFilesGone";
  AppModel::setSignOutStepHookForTesting([at = std::string(step)](std::string_view reached) {
    if (reached == at) ::raise(SIGKILL);
    // The mark is the sign-out's first file write: ended once its bytes are in the temporary file.
    if (reached == "start" && at == "writing the mark")
      AtomicFile::setProgressHookForTesting([](std::size_t) { ::raise(SIGKILL); });
  });
  FixedClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + std::chrono::hours{12}};
  AppServices services;
  services.sessions = std::make_shared<FileVault>(vaultFile);
  services.documents = std::make_shared<FolderFiles>(documentsFolder());
  services.defaults = &DefaultsStore::standard();
  services.clock = &clock;
  services.apiBase = *Url::parse("http://127.0.0.1:9/wendlow/api/v1");
  AppModel model(std::move(services));
  model.signOut();
  std::_Exit(3);  // the step was never reached
}

class SignOutFiles : public testing::AppModelTest {
 protected:
  fs::path snapshot() { return *LaunchCache::url(); }
  fs::path rows() { return *VezuZevurRows::url(); }
  fs::path oldRows() { return *VezuZevurRows::oldURL(); }
  // Scratch folders where the settings folder cannot be made, and the state folder neither unless `stateFolder`;
  // the log starts empty.
  void refuseFolders(testing::ScratchFolders& scratch, bool stateFolder) {
    log.clear();
    ASSERT_TRUE(AtomicFile::write(scratch.root() / "not-a-folder", "x"));
    scratch.set("XDG_CONFIG_HOME", (scratch.root() / "not-a-folder" / "config").string());
    if (!stateFolder) scratch.set("XDG_STATE_HOME", (scratch.root() / "not-a-folder" / "state").string());
    DefaultsStore::resetSharedForTesting();
  }
  // A line of the log holding `part`.
  bool loggedPart(const std::string& part) const {
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(part) != line.npos; });
  }
  static std::string noticeOf(const fs::path& folder) {
    return "Some of the signed-out account's files are still in " + folder.string() + ".";
  }
  static fs::path temporaryOf(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".Qw12Er");
  }
  std::vector<fs::path> marks() {
    std::vector<fs::path> found;
    for (const auto& place : SignOutMark::places())
      if (fs::is_regular_file(fs::symlink_status(place))) found.push_back(place);
    return found;
  }

  // The account's launch snapshot, written as the app writes it.
  void saveSnapshotOf(const std::string& account) {
    LaunchSnapshot s;
    s.account = account;
    s.savedAt = clock.now();
    s.trips = decodeJson<TripsResponse>(R"({"trips":[{"uuid":"t-)" + account +
                                        R"(","name":"Porto","start":"2026-04-01","end":"2026-04-03",)"
                                        R"("location":"Porto","imageUrl":"","isPast":false}],"past":[]})");
    LaunchSnapshot::save(std::move(s));
    LaunchCache::flush();
  }
  std::optional<std::string> snapshotOwner() {
    auto bytes = AtomicFile::read(snapshot());
    if (!bytes) return std::nullopt;
    try {
      auto s = LaunchSnapshot::decode(*bytes);
      return s ? std::optional(s->account) : std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  // A model's first frame and every rows write it asked for.
  static void settle(AppModel& m) {
    m.afterFirstFrame();
    AppModel::flushVezuZevurRows();
    QCoreApplication::processEvents();
    LaunchCache::flush();
  }
  // A new launch: what the last process kept in memory only is gone.
  std::unique_ptr<AppModel> relaunch() {
    DefaultsStore::flushWrites();
    DefaultsStore::resetSharedForTesting();
    return makeModel();
  }
};

// A process killed at any step of a sign-out (kill -9: nothing of it runs after) is followed by a
// launch that finds either the account still signed in with its files, or nobody signed in and none of
// its files: no snapshot, no rows for the launcher, no temporary of a save cut short, no mark. The
// settings file is held by another writer meanwhile, so that a change the sign-out made there waits
// as it may on a busy disk.
TEST_F(SignOutFiles, AKillAtAnyStepLeavesTheAccountSignedInOrItsFilesGone) {
  for (const std::string& step : signOutSteps) {
    SCOPED_TRACE(step);
    testing::ScratchFolders scratch;
    const fs::path vaultFile = scratch.root() / "vault.json";
    FileVault vault(vaultFile);
    vault.save(session("tok-a", "a@example.com", "acct-a"), [](SessionVault::Answer) {});
    saveSnapshotOf("acct-a");
    const fs::path temporary = snapshot().parent_path() / ("." + snapshot().filename().string() + ".Ab12Cd");
    const fs::path document = documentsFolder() / "a" / "boarding-pass.pdf";
    for (const auto& file : {rows(), oldRows(), temporary, document}) ASSERT_TRUE(AtomicFile::write(file, "a's"));
    const std::vector<fs::path> accountFiles = {snapshot(), rows(), oldRows(), temporary, document};

    DefaultsStore::flushWrites();
    const fs::path lockFile = *Folders::configuration() / "standard.json.lock";
    const int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    scratch.set(killAtVariable, step);
    scratch.set(vaultVariable, vaultFile.string());
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {self, "--gtest_filter=SignOutKillChild.*", "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, self.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      ::usleep(20000);
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    ::close(lock);
    ASSERT_EQ(ended, child) << "the child never ended";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed at the step";

    log.clear();
    auto launched = makeModelWith([&](AppServices& s) {
      DefaultsStore::resetSharedForTesting();
      s.defaults = &DefaultsStore::standard();
      s.sessions = std::make_shared<FileVault>(vaultFile);
      s.documents = std::make_shared<FolderFiles>(documentsFolder());
    });
    // Until the session is gone, the account is signed in; from then on, it is signed out.
    const bool before = step == "start" || step == "writing the mark" || step == "marked";
    EXPECT_EQ(launched->session().has_value(), before);
    if (launched->session()) {
      EXPECT_EQ(launched->session()->account, "acct-a");
      for (const auto& file : {snapshot(), rows(), oldRows(), document}) EXPECT_TRUE(fs::exists(file)) << file;
      EXPECT_FALSE(logged("launch: no snapshot; first frame will be the skeleton"));
    } else {
      for (const auto& file : accountFiles) EXPECT_FALSE(fs::exists(file)) << file;
    }
    EXPECT_TRUE(marks().empty());
    launched.reset();
    DefaultsStore::resetSharedForTesting();
  }
}

// A sign-out that cannot remove one of the account's files, then a sign-in as another account, whose
// snapshot and rows take the same paths: no launch removes the new account's files, while the old
// account's file goes at the first launch that can remove it.
// A sign-out that declines the shared keyring item's sign-in has that answer on disk by the time the
// session goes: a process ended from then on leaves nobody signed in, and the next launch must not sign
// the person in again through the item. The settings file is held by another writer meanwhile, as on
// a busy disk, and read as a new process reads it.
TEST_F(SignOutFiles, ADeclinedKeyringSignInIsOnDiskBeforeTheSessionGoes) {
  vault->save(session("tok-a", "a@example.com", "acct-a"), [](SessionVault::Answer) {});
  auto model = makeModel();
  ASSERT_TRUE(model->session());
  DefaultsStore::flushWrites();
  const fs::path settings = *Folders::configuration() / "standard.json";
  const int lock = ::open((settings.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const auto lockWait = DefaultsStore::lockWait;
  DefaultsStore::lockWait = std::chrono::milliseconds(200);
  std::optional<bool> declinedOnDisk;
  bool reached = false;
  AppModel::setSignOutStepHookForTesting([&](std::string_view step) {
    if (step != "session removed") return;
    reached = true;
    auto bytes = AtomicFile::read(settings);
    if (!bytes) return;
    boost::system::error_code ec;
    auto root = boost::json::parse(*bytes, ec);
    if (const auto* object = root.if_object())
      if (const auto* declined = object->if_contains("halvorn.account.keyringHandoffDeclined"))
        declinedOnDisk = declined->is_bool() && declined->as_bool();
  });
  model->signOutAndDeclineKeyring();
  AppModel::setSignOutStepHookForTesting({});
  ::close(lock);
  DefaultsStore::flushWrites();
  DefaultsStore::lockWait = lockWait;
  ASSERT_TRUE(reached);
  EXPECT_EQ(declinedOnDisk, true);
}

TEST_F(SignOutFiles, ASignInAfterASignOutThatLeftAFileKeepsItsOwnFiles) {
  struct Case {
    const char* name;
    bool leaveSnapshot;  // else the rows at the place earlier versions kept them
  };
  for (const Case& c : {Case{"old rows that stay the same file", false}, Case{"a snapshot in the way", true}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolders scratch;
    log.clear();
    vault->stored = session("tok-a", "a@example.com", "acct-a");
    saveSnapshotOf("acct-a");
    ASSERT_TRUE(AtomicFile::write(rows(), "a's trips"));
    ASSERT_TRUE(AtomicFile::write(oldRows(), "a's trips"));
    std::optional<Unremovable> hold;
    if (c.leaveSnapshot) {
      // A folder where the snapshot should be: it cannot be removed, nor written over.
      fs::remove(snapshot());
      fs::create_directories(snapshot() / "held");
    } else {
      hold.emplace(oldRows());
      if (!hold->held()) GTEST_SKIP() << "this file system cannot hold a file in place";
    }
    const fs::path left = c.leaveSnapshot ? snapshot() : oldRows();
    {
      auto a = makeModel();
      a->signOut();
      EXPECT_TRUE(logged("sign-out: the signed-out account's files could not all be removed; left: " + left.string() +
                         " (tried again at the next launch)"));
      EXPECT_EQ(a->signOutFilesLeft(), noticeOf(left.parent_path()));
      a->adopt(session("tok-b", "b@example.com", "acct-b"), false);
      a->apply(decodeJson<TripsResponse>(
          R"({"trips":[{"uuid":"t-b","name":"Faro","start":"2026-04-01","end":"2026-04-03","location":"Faro",)"
          R"("imageUrl":"","isPast":false}],"past":[]})"));
      if (c.leaveSnapshot) fs::remove_all(snapshot());  // the way is clear again before b saves
      a->saveSnapshot();
      settle(*a);
      testing::spinUntil([&] { return !a->isRefreshing(); });
    }
    ASSERT_EQ(snapshotOwner(), "acct-b");
    const std::string bRows = AtomicFile::read(rows()).value_or("");
    ASSERT_NE(bRows.find("wendlow://trip/t-b"), std::string::npos);

    // Every launch, while the old file stays, and the first after it can go.
    for (int launch = 0; launch < 3; ++launch) {
      SCOPED_TRACE(launch);
      if (launch == 2 && hold) hold->release();
      log.clear();
      auto b = relaunch();
      ASSERT_TRUE(b->session());
      EXPECT_FALSE(logged("launch: no snapshot; first frame will be the skeleton"));
      ASSERT_EQ(b->trips().size(), 1u);
      EXPECT_EQ(b->trips()[0].uuid, "t-b");
      EXPECT_EQ(snapshotOwner(), "acct-b");
      EXPECT_EQ(AtomicFile::read(rows()), bRows);
      if (hold && launch < 2) {
        EXPECT_TRUE(fs::exists(oldRows()));
        EXPECT_TRUE(logged("launch: the signed-out account's files could not all be removed; left: " +
                           oldRows().string() + " (tried again at the next launch)"));
      }
    }
    EXPECT_FALSE(fs::exists(oldRows())) << "the old account's file went once it could";
    EXPECT_TRUE(marks().empty());
  }
}

// An earlier version's mark in the defaults names no account. With nobody signed in it still leads to
// the removal of the files (RowsFileTest.ASignOutCutShortIsFinishedAtTheNextLaunch); with someone signed
// in the files may be theirs by now, so they stay, and the mark is cleared.
TEST_F(SignOutFiles, AnEarlierVersionsMarkLeavesTheSignedInAccountsFiles) {
  vault->stored = session("tok-b", "b@example.com", "acct-b");
  saveSnapshotOf("acct-b");
  ASSERT_TRUE(AtomicFile::write(rows(), "b's trips"));
  defaults().setBool("wl.account.signOutFilesPending", true);
  auto b = relaunch();
  EXPECT_EQ(snapshotOwner(), "acct-b");
  EXPECT_TRUE(fs::exists(rows()));
  EXPECT_EQ(b->trips().size(), 1u);
  EXPECT_FALSE(defaults().contains("wl.account.signOutFilesPending"));
  EXPECT_TRUE(logged("launch: an unfinished sign-out names no account; its files stay with the signed-in one"));
}

// An earlier sign-out of a left its mark (the process ended once the session was gone), and b has
// signed in since and saved a snapshot and rows at the same paths. Whatever the launch finds in the
// keyring, b's files stay: signed in as b, or with nobody in the keyring (the files are not the ones
// the mark names), or with a keyring that did not answer, where b may well be signed in: then the mark
// and the document cache wait too, for a launch that hears from the keyring. A keyring that hangs at
// launch is one that does not answer until it does: then the launch goes on signed in as b, files kept.
TEST_F(SignOutFiles, AnEarlierSignOutsMarkNeverTakesTheFilesOfAnAccountSignedInSince) {
  struct Case {
    const char* name;
    bool signedIn;  // as b
    bool answers;
    bool hangs = false;  // answers (b signed in) only after the window showed
  };
  for (const Case& c : {Case{"signed in as b", true, true}, Case{"nobody in the keyring", false, true},
                        Case{"a keyring that does not answer", false, false},
                        Case{"a keyring that hangs at launch", false, false, true}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolders scratch;
    log.clear();
    // b's files differ in size from a's: a freed inode may be taken again at once, within one tick of
    // the file clock.
    saveSnapshotOf("acct-a");
    ASSERT_TRUE(AtomicFile::write(rows(), "a's trips"));
    ASSERT_TRUE(SignOutMark::of("acct-a", {snapshot(), rows(), oldRows()}).write());
    saveSnapshotOf("acct-b2");
    ASSERT_TRUE(AtomicFile::write(rows(), "b's trips, more of them"));
    const fs::path document = documentsFolder() / "b" / "boarding-pass.pdf";
    ASSERT_TRUE(AtomicFile::write(document, "b's"));
    const std::vector<fs::path> before = marks();
    ASSERT_EQ(before.size(), 1u);

    vault->stored = c.signedIn ? std::optional(session("tok-b", "b@example.com", "acct-b2")) : std::nullopt;
    vault->answers = c.answers;
    vault->holdLoads = c.hangs;
    auto launched = makeModelWith([&](AppServices& s) {
      s.documents = std::make_shared<FolderFiles>(documentsFolder());
      s.launchSessionWait = std::chrono::milliseconds(1);
    });
    EXPECT_EQ(snapshotOwner(), "acct-b2");
    EXPECT_EQ(AtomicFile::read(rows()), "b's trips, more of them");
    if (c.answers) {
      EXPECT_TRUE(marks().empty());
      EXPECT_TRUE(logged("launch: an unfinished sign-out left nothing to remove; kept as written since: " +
                         snapshot().string() + ", " + rows().string()));
    } else {
      EXPECT_EQ(marks(), before);
      EXPECT_TRUE(fs::exists(document));
      EXPECT_TRUE(logged(
          "launch: the keyring did not answer; an unfinished sign-out's files, if any, wait for a later launch"));
      if (c.hangs) {
        EXPECT_TRUE(launched->sessionReadPending());
        EXPECT_EQ(launched->keyringNotice(), std::string(AppModel::keyringSilentSentence));
        EXPECT_FALSE(launched->session());
        vault->holdLoads = false;
        vault->heldLoad({session("tok-b", "b@example.com", "acct-b2"), true});
        EXPECT_FALSE(launched->sessionReadPending());
        EXPECT_FALSE(launched->keyringNotice());
        ASSERT_TRUE(launched->session()) << "the launch goes on signed in once the keyring answers";
        EXPECT_EQ(launched->trips().size(), 1u) << "with the account's snapshot";
        EXPECT_EQ(snapshotOwner(), "acct-b2");
        EXPECT_EQ(AtomicFile::read(rows()), "b's trips, more of them");
        EXPECT_TRUE(fs::exists(document));
        EXPECT_TRUE(marks().empty());
      }
      launched.reset();
      vault->stored = session("tok-b", "b@example.com", "acct-b2");
      vault->answers = true;
      launched = relaunch();
      EXPECT_EQ(snapshotOwner(), "acct-b2");
      EXPECT_EQ(AtomicFile::read(rows()), "b's trips, more of them");
      EXPECT_TRUE(fs::exists(document));
      EXPECT_TRUE(marks().empty());
    }
    EXPECT_FALSE(logged("launch: an unfinished sign-out's files were removed"));
    launched.reset();
    vault->answers = true;
  }
}

// A person may keep the app's folder as a link to a folder elsewhere (on another disk): the account's
// files are written through it, and go through it alike, at a sign-out and at the launch that finishes
// one a kill cut short, whichever of the app's folders holds the mark. Nothing is named as left.
TEST_F(SignOutFiles, TheAccountsFilesGoThroughALinkAtTheAppsFolder) {
  struct Case {
    const char* name;
    const char* base;  // whose app folder is the link
    bool atLaunch;
  };
  for (const Case& c : {Case{"the support folder, at the sign-out", "data", false},
                        Case{"the support folder, at the next launch", "data", true},
                        Case{"the state folder holding the mark, at the next launch", "state", true}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolders scratch;
    log.clear();
    const fs::path disk = scratch.root() / "disk" / "Wendlow", link = scratch.root() / c.base / "Wendlow";
    fs::create_directories(disk);
    fs::create_directories(link.parent_path());
    fs::create_symlink(disk, link);
    vault->stored = session("tok-a", "a@example.com", "acct-a");
    saveSnapshotOf("acct-a");
    for (const auto& file : {rows(), oldRows(), temporaryOf(snapshot()), temporaryOf(rows())})
      ASSERT_TRUE(AtomicFile::write(file, "a's"));
    std::unique_ptr<AppModel> m;
    if (c.atLaunch) {
      // As a sign-out that a kill ended once the session was gone leaves it.
      const fs::path place =
          *(c.base == std::string("state") ? Folders::state() : Folders::applicationSupport()) / SignOutMark::fileName;
      ASSERT_TRUE(SignOutMark::of("acct-a", {snapshot(), rows(), oldRows()}).write(place));
      vault->stored.reset();
      m = relaunch();
      EXPECT_TRUE(loggedPart("launch: an unfinished sign-out's files were removed: " + snapshot().string()));
    } else {
      m = makeModel();
      m->signOut();
    }
    for (const auto& file : {snapshot(), rows(), oldRows(), temporaryOf(snapshot()), temporaryOf(rows())})
      EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_TRUE(marks().empty());
    EXPECT_FALSE(loggedPart("could not all be removed"));
    EXPECT_FALSE(m->signOutFilesLeft());
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays where the person put it";
    for (const auto& entry : fs::recursive_directory_iterator(disk))
      EXPECT_FALSE(entry.is_regular_file()) << entry.path() << " is left on the other disk";
    m.reset();
    vault->stored.reset();
  }
}

// A data folder kept as a link to another disk, which is not there at a launch (unmounted): the mark
// in the state folder waits for the launch that finds the disk again, which removes the files.
TEST_F(SignOutFiles, AMarkWaitsWhileTheLinkedDataFolderIsAway) {
  const fs::path disk = home.root() / "disk" / "Wendlow", link = home.root() / "data" / "Wendlow";
  const fs::path away = home.root() / "disk-away";
  fs::create_directories(disk);
  fs::create_directories(link.parent_path());
  fs::create_symlink(disk, link);
  saveSnapshotOf("acct-a");
  ASSERT_TRUE(AtomicFile::write(rows(), "a's trips"));
  const fs::path place = *Folders::state() / SignOutMark::fileName;
  ASSERT_TRUE(SignOutMark::of("acct-a", {snapshot(), rows(), oldRows()}).write(place));
  const fs::path snapshotOnDisk = snapshot(), rowsOnDisk = rows();
  fs::rename(home.root() / "disk", away);

  auto launched = relaunch();
  EXPECT_TRUE(
      logged("launch: the app's data folder cannot be reached; an unfinished sign-out's files, if any, wait "
             "for a later launch"));
  EXPECT_TRUE(fs::exists(place));
  launched.reset();

  fs::rename(away, home.root() / "disk");
  log.clear();
  launched = relaunch();
  EXPECT_FALSE(fs::exists(snapshotOnDisk));
  EXPECT_FALSE(fs::exists(rowsOnDisk));
  EXPECT_TRUE(marks().empty());
  EXPECT_FALSE(loggedPart("could not all be removed"));
}

// A link below the app's own folder is never followed: with the folder where earlier versions kept the
// rows replaced by a link to another folder that holds a file of that name, that file stays, whether a
// sign-out or the launch that finishes one comes to it. As no removal through the link can ever
// succeed, none is promised: the log and the sign-in window say once where the file is, and no mark
// leads the next launch to it again.
TEST_F(SignOutFiles, ALinkBelowTheAppsFolderIsNeverFollowedNorPromisedAgain) {
  for (bool atLaunch : {false, true}) {
    SCOPED_TRACE(atLaunch ? "at the next launch" : "at the sign-out");
    testing::ScratchFolders scratch;
    log.clear();
    const fs::path elsewhere = scratch.root() / "elsewhere";
    const fs::path theirs = elsewhere / oldRows().filename();
    ASSERT_TRUE(AtomicFile::write(theirs, "theirs"));
    fs::create_directories(oldRows().parent_path().parent_path());
    fs::create_symlink(elsewhere, oldRows().parent_path());
    vault->stored = session("tok-a", "a@example.com", "acct-a");
    saveSnapshotOf("acct-a");
    ASSERT_TRUE(AtomicFile::write(rows(), "a's trips"));
    std::unique_ptr<AppModel> m;
    if (atLaunch) {
      ASSERT_TRUE(SignOutMark::of("acct-a", {snapshot(), rows(), oldRows()}).write());
      vault->stored.reset();
      m = relaunch();
    } else {
      m = makeModel();
      m->signOut();
    }
    EXPECT_EQ(AtomicFile::read(theirs), "theirs");
    EXPECT_FALSE(fs::exists(snapshot()));
    EXPECT_FALSE(fs::exists(rows()));
    EXPECT_TRUE(logged(std::string(atLaunch ? "launch" : "sign-out") +
                       ": the signed-out account's files could not all be removed; left: " + oldRows().string() +
                       " (reached through a link below the app's folder, which no removal follows: no launch will "
                       "try again; remove them by hand)"));
    EXPECT_FALSE(loggedPart("tried again at the next launch"));
    EXPECT_EQ(m->signOutFilesLeft(), noticeOf(oldRows().parent_path()));
    EXPECT_TRUE(marks().empty()) << "no launch is led to the file again";

    m.reset();
    log.clear();
    m = relaunch();
    EXPECT_FALSE(loggedPart("could not all be removed"));
    EXPECT_FALSE(m->signOutFilesLeft());
    EXPECT_EQ(AtomicFile::read(theirs), "theirs");
  }
}

// The launch that finishes a sign-out a kill cut short leaves no temporary of the account's files, of
// one that is gone (a save was under way when the process died) too, nor of a mark, wherever it lies.
// With someone signed in, a fresh temporary may be a write of theirs under way, and stays. Stale ones
// go at every launch, with nobody signed in and no sign-out to finish too.
TEST_F(SignOutFiles, ALaunchThatFinishesASignOutLeavesNoTemporaries) {
  for (bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn ? "signed in as another account" : "nobody signed in");
    testing::ScratchFolders scratch;
    log.clear();
    ASSERT_TRUE(AtomicFile::write(rows(), "a's trips"));
    // The mark as the sign-out wrote it: no snapshot of a's then, the rows as they are.
    ASSERT_TRUE(SignOutMark::of("acct-a", {snapshot(), rows(), oldRows()}).write());
    std::vector<fs::path> temporaries;
    for (const fs::path& file : {snapshot(), rows(), oldRows(), SignOutMark::places()[0], SignOutMark::places()[1]})
      temporaries.push_back(temporaryOf(file));
    for (const auto& file : temporaries) ASSERT_TRUE(AtomicFile::write(file, "cut short"));
    vault->stored = signedIn ? std::optional(session("tok-b", "b@example.com", "acct-b")) : std::nullopt;
    auto launched = relaunch();
    EXPECT_TRUE(marks().empty());
    EXPECT_FALSE(fs::exists(rows()));
    for (const auto& file : temporaries) EXPECT_EQ(fs::exists(file), signedIn) << file;
    launched.reset();
    vault->stored.reset();
  }

  testing::ScratchFolders scratch;
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::vector<fs::path> stale = {temporaryOf(snapshot()), temporaryOf(SignOutMark::places()[1])};
  const fs::path fresh = temporaryOf(rows());
  for (const auto& file : stale) {
    ASSERT_TRUE(AtomicFile::write(file, "cut short"));
    fs::last_write_time(file, old);
  }
  ASSERT_TRUE(AtomicFile::write(fresh, "a write under way"));
  auto launched = relaunch();
  ASSERT_FALSE(launched->session());
  for (const auto& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(fresh));
}

// Where the support folder cannot hold the mark, the state folder does, and the next launch that can
// removes the files. Where neither can, the log says that nothing will try again, and the sign-in
// window names the folder that still holds the account's files. The settings folder cannot be written
// either: nothing the sign-out could keep may wait there.
TEST_F(SignOutFiles, AMarkGoesWhereItCanBeKeptAndOneThatCannotBeKeptIsToldAbout) {
  for (bool stateFolder : {true, false}) {
    SCOPED_TRACE(stateFolder ? "state folder" : "no folder for the mark");
    testing::ScratchFolders scratch;
    refuseFolders(scratch, stateFolder);
    const fs::path support = *Folders::applicationSupport();
    fs::create_directories(support / SignOutMark::fileName / "held");  // no mark beside the files
    vault->stored = session("tok-a", "a@example.com", "acct-a");
    ASSERT_TRUE(AtomicFile::write(rows(), "a's trips"));
    ASSERT_TRUE(AtomicFile::write(snapshot(), "a's snapshot"));
    Unremovable hold(snapshot());
    if (!hold.held()) GTEST_SKIP() << "this file system cannot hold a file in place";
    {
      auto m = makeModel();
      // With no mark kept, a process ended once the session is gone would leave the files unknown to
      // every later launch: by then they are gone.
      std::optional<bool> rowsWhenSessionWent;
      AppModel::setSignOutStepHookForTesting([&](std::string_view step) {
        if (step == "session removed") rowsWhenSessionWent = fs::exists(rows());
      });
      m->signOut();
      AppModel::setSignOutStepHookForTesting({});
      EXPECT_EQ(rowsWhenSessionWent, stateFolder);
      EXPECT_FALSE(fs::exists(rows()));
      const std::string line =
          "sign-out: the signed-out account's files could not all be removed; left: " + snapshot().string();
      if (stateFolder) {
        EXPECT_TRUE(logged(line + " (tried again at the next launch)"));
        EXPECT_TRUE(fs::exists(*Folders::state() / SignOutMark::fileName));
        EXPECT_EQ(m->signOutFilesLeft(), noticeOf(support));
      } else {
        EXPECT_TRUE(logged(line + " (no mark of them could be kept on disk: no launch will try again; remove them "
                                  "by hand)"));
        ASSERT_TRUE(m->signOutFilesLeft());
        EXPECT_EQ(*m->signOutFilesLeft(),
                  "Some of the signed-out account's files are still in " + support.string() + ".");
        QWidget window;
        window.resize(900, 700);
        auto* view = new MacSignInView(*m, &window);
        view->resize(window.size());
        window.show();
        QCoreApplication::processEvents();
        auto* label = view->findChild<QLabel*>("signInFilesLeft");
        ASSERT_TRUE(label);
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text().remove(QChar(0x200B)).toStdString(), *m->signOutFilesLeft());
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "nothing of it is cut off";
      }
    }
    hold.release();
    vault->stored.reset();
    relaunch();
    EXPECT_EQ(fs::exists(snapshot()), !stateFolder) << "only a kept mark leads a launch to the file";
    EXPECT_TRUE(marks().empty());
  }
}

// A place that did not take the sign-out's mark is logged with why, whether the mark went to the next place or
// to none: a sign-out that kept no mark removes the files before the session, so a process ended in between
// leaves the account signed in, which only the log then explains.
TEST_F(SignOutFiles, AMarkThatCouldNotBeWrittenIsLogged) {
  for (bool stateFolder : {true, false}) {
    SCOPED_TRACE(stateFolder ? "kept in the state folder" : "kept nowhere");
    testing::ScratchFolders scratch;
    refuseFolders(scratch, stateFolder);
    const fs::path refused = *Folders::applicationSupport() / SignOutMark::fileName;
    fs::create_directories(refused / "held");
    vault->stored = session("tok-a", "a@example.com", "acct-a");
    ASSERT_TRUE(AtomicFile::write(rows(), "a's trips"));
    auto m = makeModel();
    m->signOut();
    EXPECT_FALSE(fs::exists(rows()));
    const std::string notWritten = refused.string() + " (Is a directory)";
    if (stateFolder)
      EXPECT_TRUE(logged("sign-out: the mark was not written at " + notWritten + "; kept at " +
                         (*Folders::state() / SignOutMark::fileName).string()));
    else
      EXPECT_TRUE(logged("sign-out: no mark could be kept on disk: not written at " + notWritten +
                         "; the account's files go before its session"));
    EXPECT_TRUE(logged("signed out"));
  }
}

}  // namespace
}  // namespace wendlow
