#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../RunThisTestAgain.h"
#include "WendlowKit/API/SessionStore.h"

namespace wendlow {
namespace {

const std::string kService(SessionStore::service);
const std::string kAccount(SessionStore::account);

AuthSession session(std::string token) {
  return AuthSession{std::move(token), "traveler@example.com", "acc-7", std::string("person-1")};
}

// ---------------------------------------------------------------------------------------------
// Logic, against the in-memory keychain.

TEST(SessionStore, SavesLoadsReplacesAndClears) {
  MemoryKeychain keychain;
  EXPECT_EQ(SessionStore::load(keychain).status, SessionStore::Status::absent);

  ASSERT_TRUE(SessionStore::save(session("first"), keychain));
  ASSERT_TRUE(SessionStore::save(session("second"), keychain));
  EXPECT_EQ(keychain.count(), 1u);
  EXPECT_EQ(keychain.stored(kService, kAccount),
            R"({"token":"second","email":"traveler@example.com","account":"acc-7"})")
      << "exactly the three keys; the person id stays on the device";

  auto loaded = SessionStore::load(keychain);
  ASSERT_EQ(loaded.status, SessionStore::Status::found);
  EXPECT_EQ(loaded.session->token, "second");
  EXPECT_EQ(loaded.session->account, "acc-7");
  EXPECT_FALSE(loaded.session->cid);

  EXPECT_TRUE(SessionStore::clear(keychain));
  EXPECT_EQ(SessionStore::load(keychain).status, SessionStore::Status::absent);
  EXPECT_TRUE(SessionStore::clear(keychain)) << "clearing nothing is fine";
}

TEST(SessionStore, UnreadableItemsReadAsAbsentAndStayInPlace) {
  MemoryKeychain keychain;
  for (const char* data :
       {R"({"token":"t","email":"e"})", "not json", R"({"token":1,"email":"e","account":"a"})", ""}) {
    keychain.put(kService, kAccount, data);
    auto loaded = SessionStore::load(keychain);
    EXPECT_EQ(loaded.status, SessionStore::Status::absent) << data;
    EXPECT_FALSE(loaded.session);
    EXPECT_EQ(keychain.stored(kService, kAccount), data) << "load never removes the item";
  }
  ASSERT_TRUE(SessionStore::save(session("fresh"), keychain));
  EXPECT_EQ(SessionStore::load(keychain).session->token, "fresh") << "the next save replaces it";
}

TEST(SessionStore, ALockedOrMissingKeychainIsNotSignedOut) {
  for (auto kind : {Keychain::Answer::Kind::locked, Keychain::Answer::Kind::missing}) {
    const bool missing = kind == Keychain::Answer::Kind::missing;
    SCOPED_TRACE(missing ? "no Secret Service" : "locked");
    MemoryKeychain keychain;
    ASSERT_TRUE(SessionStore::save(session("kept"), keychain));
    keychain.setUnavailable(true, kind);
    auto loaded = SessionStore::load(keychain);
    EXPECT_EQ(loaded.status, SessionStore::Status::unavailable);
    EXPECT_EQ(loaded.noService, missing) << "it tells a keyring that is not there from one that cannot answer";
    DefaultsStore defaults(std::nullopt);
    EXPECT_EQ(SessionStore::load(defaults, keychain).noService, missing);
    EXPECT_FALSE(SessionStore::save(session("other"), keychain));
    EXPECT_FALSE(SessionStore::clear(keychain));
    keychain.setUnavailable(false);
    EXPECT_EQ(SessionStore::load(keychain).session->token, "kept");
  }
}

// Signing out while the keyring is locked: the sign-out is remembered, the item is never adopted
// again, and it goes as soon as the keyring answers.
TEST(SessionStore, ASignOutTheKeyringCannotCarryOutIsRemembered) {
  MemoryKeychain keychain;
  DefaultsStore defaults(std::nullopt);
  ASSERT_TRUE(SessionStore::save(session("signed-out"), keychain));
  keychain.setUnavailable(true);
  EXPECT_FALSE(SessionStore::signOut("signed-out", defaults, keychain)) << "the item is still there";
  EXPECT_EQ(SessionStore::load(defaults, keychain).status, SessionStore::Status::unavailable);
  auto pending = defaults.string(SessionStore::pendingSignOutKey);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->find("signed-out"), std::string::npos) << "a digest, never the token";

  keychain.setUnavailable(false);
  auto loaded = SessionStore::load(defaults, keychain);
  EXPECT_EQ(loaded.status, SessionStore::Status::absent) << "the signed-out session is never adopted again";
  EXPECT_FALSE(loaded.session);
  EXPECT_EQ(keychain.count(), 0u) << "and it is removed once the keyring answers";
  EXPECT_FALSE(defaults.contains(SessionStore::pendingSignOutKey));

  // A later sign-in replaced the item before the keyring could remove the old one: it stands.
  ASSERT_TRUE(SessionStore::save(session("old"), keychain));
  keychain.setUnavailable(true);
  EXPECT_FALSE(SessionStore::signOut("old", defaults, keychain));
  keychain.setUnavailable(false);
  ASSERT_TRUE(SessionStore::save(session("new"), keychain));
  EXPECT_EQ(SessionStore::load(defaults, keychain).session->token, "new");
  EXPECT_FALSE(defaults.contains(SessionStore::pendingSignOutKey));

  EXPECT_TRUE(SessionStore::signOut("new", defaults, keychain));
  EXPECT_FALSE(defaults.contains(SessionStore::pendingSignOutKey));
}

// A server may hand out a token again: a sign-in whose save of a token signed out earlier is confirmed takes
// that sign-out back, so the next launch keeps the session; a sign-out made while the save ran stands.
TEST(SessionStore, AConfirmedSaveTakesBackAnEarlierSignOutOfItsToken) {
  for (bool signedOutDuringTheSave : {false, true}) {
    SCOPED_TRACE(signedOutDuringTheSave ? "signed out while it ran" : "signed out before");
    MemoryKeychain keychain;
    DefaultsStore defaults(std::nullopt);
    ASSERT_TRUE(SessionStore::save(session("again"), keychain));
    keychain.setUnavailable(true);
    EXPECT_FALSE(SessionStore::signOut("again", defaults, keychain));
    keychain.setUnavailable(false);
    ASSERT_TRUE(defaults.contains(SessionStore::pendingSignOutKey));
    EXPECT_TRUE(SessionStore::save(session("again"), defaults, keychain, {}, [&] { return signedOutDuringTheSave; }));
    EXPECT_EQ(defaults.contains(SessionStore::pendingSignOutKey), signedOutDuringTheSave);
    auto loaded = SessionStore::load(defaults, keychain);
    EXPECT_EQ(loaded.status, signedOutDuringTheSave ? SessionStore::Status::absent : SessionStore::Status::found);
  }
  // A save that is not confirmed takes nothing back.
  MemoryKeychain keychain;
  DefaultsStore defaults(std::nullopt);
  SessionStore::markSignedOut("kept-out", defaults);
  keychain.setFailWrites(true);
  EXPECT_FALSE(SessionStore::save(session("kept-out"), defaults, keychain, {}, {}));
  EXPECT_TRUE(defaults.contains(SessionStore::pendingSignOutKey));
}

// A sign-out is on record before the keyring is asked: a process that ends before the keyring has
// answered (or a keyring that never does) leaves the session signed out, whatever the keyring still
// holds of it. The record names each signed-out session, so that one given up after its save (which
// may still land) and one whose removal has not answered are both kept out; a confirmed removal drops
// only its own.
TEST(SessionStore, ASignOutIsOnRecordBeforeTheKeyringIsAsked) {
  using Kind = Keychain::Answer::Kind;
  MemoryKeychain keychain;
  DefaultsStore defaults(std::nullopt);
  ASSERT_TRUE(SessionStore::save(session("quit-before-the-answer"), keychain));
  SessionStore::markSignedOut("quit-before-the-answer", defaults);  // the process ends here
  auto loaded = SessionStore::load(defaults, keychain);
  EXPECT_EQ(loaded.status, SessionStore::Status::absent);
  EXPECT_EQ(keychain.count(), 0u) << "the launch that finds the record removes the session";
  EXPECT_FALSE(defaults.contains(SessionStore::pendingSignOutKey));

  // A removal that did not answer, then a sign-in given up whose save lands after all.
  for (Kind kind : {Kind::noAnswer, Kind::locked}) {
    SCOPED_TRACE(static_cast<int>(kind));
    ASSERT_TRUE(SessionStore::save(session("a"), keychain));
    SessionStore::markSignedOut("a", defaults);
    keychain.setUnavailable(true, kind);
    EXPECT_EQ(SessionStore::signOut("a", defaults, keychain).kind, kind);
    SessionStore::markSignedOut("b", defaults);
    SessionStore::markSignedOut("b", defaults);
    keychain.setUnavailable(false);
    ASSERT_TRUE(SessionStore::save(session("b"), keychain));
    EXPECT_EQ(SessionStore::load(defaults, keychain).status, SessionStore::Status::absent);
    EXPECT_EQ(keychain.count(), 0u);
    EXPECT_FALSE(defaults.contains(SessionStore::pendingSignOutKey));
  }

  // A confirmed removal drops its own record only.
  ASSERT_TRUE(SessionStore::save(session("c"), keychain));
  SessionStore::markSignedOut("given-up", defaults);
  SessionStore::markSignedOut("c", defaults);
  EXPECT_TRUE(SessionStore::signOut("c", defaults, keychain));
  auto pending = defaults.string(SessionStore::pendingSignOutKey);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->size(), 64u) << *pending;
  // The given-up session lands late, and is removed at the next launch.
  ASSERT_TRUE(SessionStore::save(session("given-up"), keychain));
  EXPECT_EQ(SessionStore::load(defaults, keychain).status, SessionStore::Status::absent);
  EXPECT_EQ(keychain.count(), 0u);
}

TEST(SessionStore, AFailedWriteKeepsTheEarlierSession) {
  MemoryKeychain keychain;
  ASSERT_TRUE(SessionStore::save(session("earlier"), keychain));
  keychain.setFailWrites(true);
  EXPECT_FALSE(SessionStore::save(session("later"), keychain));
  EXPECT_EQ(SessionStore::load(keychain).session->token, "earlier");
}

// ---------------------------------------------------------------------------------------------
// The real Secret Service (gnome-keyring in a private D-Bus session, see scripts/with-keyring).

// These tests share the one real session item, and CTest runs test processes in parallel: each
// holds an exclusive lock on a file in the runtime folder while it uses the item.
class SecretServiceStore : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* available = std::getenv("WL_KEYRING_AVAILABLE");
    if (!available || std::string(available) != "1")
      GTEST_SKIP() << "no Secret Service here: run under scripts/with-keyring to test the real keyring";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string lockPath = std::string(runtime ? runtime : ".") + "/wendlow-keyring-tests.lock";
    lockFd_ = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(lockFd_, 0) << "cannot open " << lockPath;
    ASSERT_EQ(::flock(lockFd_, LOCK_EX), 0);
    SessionStore::clear();
  }
  void TearDown() override {
    if (!IsSkipped()) SessionStore::clear();
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the lock
  }

 private:
  int lockFd_ = -1;
};

TEST_F(SecretServiceStore, RoundTripReplaceAndClear) {
  EXPECT_EQ(SessionStore::load().status, SessionStore::Status::absent);
  ASSERT_TRUE(SessionStore::save(session("real-1")));
  ASSERT_TRUE(SessionStore::save(session("real-2")));
  auto loaded = SessionStore::load();
  ASSERT_EQ(loaded.status, SessionStore::Status::found);
  EXPECT_EQ(loaded.session->token, "real-2");
  EXPECT_FALSE(loaded.session->cid);

  SecretServiceKeychain keychain;
  auto raw = keychain.read(kService, kAccount);
  EXPECT_EQ(raw.data, R"({"token":"real-2","email":"traveler@example.com","account":"acc-7"})");

  EXPECT_TRUE(SessionStore::clear());
  EXPECT_EQ(SessionStore::load().status, SessionStore::Status::absent);
  EXPECT_TRUE(SessionStore::clear());
}

TEST_F(SecretServiceStore, UnreadableDataIsLeftForTheNextSave) {
  SecretServiceKeychain keychain;
  ASSERT_TRUE(keychain.write(kService, kAccount, R"({"token":"t","email":"e"})", "test"));
  EXPECT_EQ(SessionStore::load().status, SessionStore::Status::absent);
  EXPECT_EQ(keychain.read(kService, kAccount).status, Keychain::Status::found);
  ASSERT_TRUE(SessionStore::save(session("after")));
  EXPECT_EQ(SessionStore::load().session->token, "after");
}

TEST_F(SecretServiceStore, OtherAccountsAreUntouched) {
  SecretServiceKeychain keychain;
  ASSERT_TRUE(keychain.write(kService, "keyring", "other-data", "test"));
  ASSERT_TRUE(SessionStore::save(session("mine")));
  ASSERT_TRUE(SessionStore::clear());
  EXPECT_EQ(keychain.read(kService, "keyring").data, "other-data");
  keychain.remove(kService, "keyring");
}

// Locks the keyring and stops its daemon, so it runs again in a keyring session of its own (the suite's
// keyring is shared by the test processes running beside it), with no display for the desktop's prompter. A
// stopped daemon answers nothing: the removal fails after the bus's time-out (25 s, the one wait of this test),
// told apart from a locked one, which refuses removals at once, and whose unlock prompt for a save cannot show
// here (tests/WendlowKit/Platform/KeychainPromptTest.cpp answers it on a display).
TEST(SecretServiceKeychain, RemovingTellsALockedKeyringFromOneThatDoesNotAnswer) {
  const char* own = std::getenv("WL_OWN_KEYRING_SESSION");
  if (!own) {
    const char* available = std::getenv("WL_KEYRING_AVAILABLE");
    if (!available || std::string(available) != "1")
      GTEST_SKIP() << "no Secret Service here: run under scripts/with-keyring to test the real keyring";
    wendlow::testing::runThisTestAgain(
        "env -u WL_IN_KEYRING_SESSION -u DISPLAY -u WAYLAND_DISPLAY "
        "WL_OWN_KEYRING_SESSION=1 bash '" WENDLOW_SOURCE_DIR "/scripts/with-keyring'");
    return;
  }
  SecretServiceKeychain keychain;
  // A keyring that has just started may still be making its collection: the first save waits until it is
  // taken (bounded), then every answer below is the keyring's own.
  Keychain::Answer first = SessionStore::save(session("kept-in"), keychain);
  for (int tries = 0; !first && tries < 300; ++tries) {
    ::usleep(100'000);
    first = SessionStore::save(session("kept-in"), keychain);
  }
  ASSERT_TRUE(first) << "the keyring of this session never took a save";

  // The daemon of this session, by the bus's own word.
  FILE* asked = ::popen(
      "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method "
      "org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets",
      "r");
  ASSERT_TRUE(asked);
  char reply[128] = {};
  const bool read = std::fgets(reply, sizeof reply, asked) != nullptr;
  ::pclose(asked);
  ASSERT_TRUE(read);
  long pid = 0;
  ASSERT_EQ(std::sscanf(reply, "(uint32 %ld,)", &pid), 1) << reply;
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
  const Keychain::Answer silent = SessionStore::clear(keychain);
  ::kill(static_cast<pid_t>(pid), SIGCONT);
  EXPECT_EQ(silent.kind, Keychain::Answer::Kind::noAnswer) << "a stopped keyring does not answer";

  ASSERT_TRUE(SessionStore::save(session("locked-in"), keychain));
  ASSERT_EQ(std::system("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
                        "--method org.freedesktop.Secret.Service.Lock "
                        "\"[objectpath '/org/freedesktop/secrets/aliases/default']\" >/dev/null"),
            0);
  EXPECT_EQ(SessionStore::clear(keychain).kind, Keychain::Answer::Kind::locked)
      << "a locked keyring still holds the item";
  std::vector<std::string> told;
  const Keychain::PromptWatch watch{
      [&](Keychain::Prompt prompt) { told.push_back(prompt == Keychain::Prompt::unlock ? "shown unlock" : "other"); },
      [&] { told.push_back("gone"); }};
  EXPECT_EQ(SessionStore::save(session("into-the-locked"), keychain, watch).kind, Keychain::Answer::Kind::locked)
      << "a save into a locked keyring whose prompt cannot show answers locked";
  EXPECT_EQ(told, (std::vector<std::string>{"shown unlock", "gone"}));
  EXPECT_NE(SessionStore::load(keychain).status, SessionStore::Status::absent) << "locked is not signed out";
}

}  // namespace
}  // namespace wendlow
