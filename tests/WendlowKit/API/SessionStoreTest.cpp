#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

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
  MemoryKeychain keychain;
  ASSERT_TRUE(SessionStore::save(session("kept"), keychain));
  keychain.setUnavailable(true);
  auto loaded = SessionStore::load(keychain);
  EXPECT_EQ(loaded.status, SessionStore::Status::unavailable);
  EXPECT_FALSE(SessionStore::save(session("other"), keychain));
  EXPECT_FALSE(SessionStore::clear(keychain));
  keychain.setUnavailable(false);
  EXPECT_EQ(SessionStore::load(keychain).session->token, "kept");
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

// Locks the keyring, so it runs again in a keyring session of its own (the suite's keyring is shared
// by the test processes running beside it).
TEST(SecretServiceKeychain, RemovingFromALockedKeyringSaysTheItemIsStillThere) {
  const char* own = std::getenv("WL_OWN_KEYRING_SESSION");
  if (!own) {
    const char* available = std::getenv("WL_KEYRING_AVAILABLE");
    if (!available || std::string(available) != "1")
      GTEST_SKIP() << "no Secret Service here: run under scripts/with-keyring to test the real keyring";
    std::string command = "env -u WL_IN_KEYRING_SESSION WL_OWN_KEYRING_SESSION=1 bash '" WENDLOW_SOURCE_DIR
                          "/scripts/with-keyring' /proc/" +
                          std::to_string(::getpid()) +
                          "/exe --gtest_filter=SecretServiceKeychain.RemovingFromALockedKeyringSaysTheItemIsStillThere"
                          " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return;
  }
  SecretServiceKeychain keychain;
  ASSERT_TRUE(SessionStore::save(session("locked-in"), keychain));
  ASSERT_EQ(std::system("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
                        "--method org.freedesktop.Secret.Service.Lock "
                        "\"[objectpath '/org/freedesktop/secrets/aliases/default']\" >/dev/null"),
            0);
  EXPECT_FALSE(SessionStore::clear(keychain)) << "a locked keyring still holds the item";
  EXPECT_NE(SessionStore::load(keychain).status, SessionStore::Status::absent) << "locked is not signed out";
}

TEST(SecretServiceKeychain, NoSecretServiceMeansUnavailable) {
  // In a process of its own (this test binary started again, not a fork of a process with threads),
  // so that this process's D-Bus connection is not the one replaced.
  if (!std::getenv("WL_NO_BUS_CHILD")) {
    std::string command =
        "env WL_NO_BUS_CHILD=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/wendlow-test-bus /proc/" +
        std::to_string(::getpid()) +
        "/exe --gtest_filter=SecretServiceKeychain.NoSecretServiceMeansUnavailable >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "a missing Secret Service must not read as \"no session\"";
    return;
  }
  SecretServiceKeychain keychain;
  EXPECT_EQ(keychain.read(kService, kAccount).status, Keychain::Status::unavailable);
  EXPECT_FALSE(keychain.write(kService, kAccount, "x", "test"));
  EXPECT_FALSE(keychain.remove(kService, kAccount));
}

}  // namespace
}  // namespace wendlow
