/*
 * Tests SecretServiceKeyringItem against a real Secret Service. It adds, updates and removes the
 * item, and it checks that saving over another program's item keeps that item's label and leaves
 * one item. It also checks that with no usable D-Bus session every call reports unavailable. The
 * fixture gives each test its own service name, skips unless WL_KEYRING_AVAILABLE is "1", and
 * clears the item with secret-tool afterwards. The no-bus test runs its own binary again as a
 * child with a broken bus address and judges it by the child's exit status.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "WendlowKit/Platform/KeyringItem.h"

namespace wendlow {
namespace {

// The shared item against the real Secret Service (gnome-keyring in the private D-Bus session of
// scripts/with-keyring). Each test uses a service name of its own, so tests running in parallel
// never meet on one item.
class SharedItemTest : public ::testing::Test {
 protected:
  // Pid plus test name, e.g. "app.halvorn.keyring.test-4242-AnotherAppsItemKeepsItsLabel", keeps
  // parallel processes and different tests apart.
  std::string service = "app.halvorn.keyring.test-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Must stay declared after service: members initialize in declaration order, so the name is
  // built before the item uses it.
  SecretServiceKeyringItem item{service, "keyring"};

  void SetUp() override {
    const char* available = std::getenv("WL_KEYRING_AVAILABLE");
    // Anything other than exactly "1", including unset or "0", skips.
    if (!available || std::string(available) != "1")
      GTEST_SKIP() << "no Secret Service here: run under scripts/with-keyring to test the real keyring";
  }
  void TearDown() override {
    // A skipped test touched nothing, so there is nothing to clear.
    if (!IsSkipped()) run("secret-tool clear service '" + service + "' account keyring");
  }
  // Another program of the same user, through the desktop's own command-line tool.
  static std::string run(const std::string& command) {
    std::string out;
    // stderr is merged in, so the tool's errors appear in the output and failure messages. If
    // popen fails, the result is an empty string.
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      ::pclose(p);
    }
    return out;
  }
  std::string described() { return run("secret-tool search --all service '" + service + "' account keyring"); }
};

TEST_F(SharedItemTest, AddUpdateInPlaceAndDeleteOnlyTheHeldSecret) {
  EXPECT_EQ(item.probe(), KeyringItem::Status::notFound);
  EXPECT_EQ(item.read().status, KeyringItem::Status::notFound);
  // Nothing stored yet, so the removal reports false.
  EXPECT_FALSE(item.removeIfHolds("hvk_one"));

  EXPECT_EQ(item.save("hvk_one", "Halvorn account"), KeyringItem::Saved::added);
  EXPECT_EQ(item.probe(), KeyringItem::Status::found);
  auto read = item.read();
  EXPECT_EQ(read.status, KeyringItem::Status::found);
  EXPECT_EQ(read.secret, "hvk_one");
  EXPECT_NE(described().find("label = Halvorn account"), std::string::npos) << described();

  EXPECT_EQ(item.save("hvk_two", "Halvorn account"), KeyringItem::Saved::updated);
  EXPECT_EQ(item.read().secret, "hvk_two");
  // The removal compares against the held secret, so a stale token deletes nothing.
  EXPECT_FALSE(item.removeIfHolds("hvk_one")) << "a token that is no longer held deletes nothing";
  EXPECT_EQ(item.read().secret, "hvk_two");
  EXPECT_TRUE(item.removeIfHolds("hvk_two"));
  EXPECT_EQ(item.read().status, KeyringItem::Status::notFound);
}

TEST_F(SharedItemTest, AnotherAppsItemKeepsItsLabel) {
  run("printf hvk_theirs | secret-tool store --label='Written by another app' service '" + service +
      "' account keyring");
  EXPECT_EQ(item.read().secret, "hvk_theirs");
  // Counts as an update because an item with these attributes already exists.
  EXPECT_EQ(item.save("hvk_mine", "Halvorn account"), KeyringItem::Saved::updated);
  std::string d = described();
  EXPECT_NE(d.find("label = Written by another app"), std::string::npos) << d;
  EXPECT_NE(d.find("secret = hvk_mine"), std::string::npos) << d;
  // secret-tool lists each item under a bracketed object path. With the checks above finding one
  // item, equal first and last positions of "[/" mean no second item.
  EXPECT_EQ(d.find("[/"), d.rfind("[/")) << "one item, not two: " << d;
}

TEST(SharedItemNoBus, UnavailableWithoutASecretService) {
  // A child process with no D-Bus session: every call answers "unavailable", none "not found".
  const char* self = std::getenv("WL_KEYRING_ITEM_NO_BUS_CHILD");
  if (self) {
    SecretServiceKeyringItem item("app.halvorn.keyring.test-nobus", "keyring");
    // All four answers must hold; the child's exit code carries the result to the parent.
    bool ok = item.probe() == KeyringItem::Status::unavailable &&
              item.read().status == KeyringItem::Status::unavailable &&
              item.save("hvk_x", "Halvorn account") == KeyringItem::Saved::failed && !item.removeIfHolds("hvk_x");
    std::exit(ok ? 0 : 1);
  }
  std::string me = std::string("/proc/") + std::to_string(::getpid()) + "/exe";
  char path[4096] = {};
  // readlink writes no terminating NUL, so the buffer starts zeroed and one byte is held back.
  ssize_t n = ::readlink(me.c_str(), path, sizeof path - 1);
  ASSERT_GT(n, 0);
  // The child gets a bus address pointing at a socket that does not exist, an empty DISPLAY, and a
  // filter for this single test, with its output discarded.
  std::string command =
      std::string("env -u DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent ") +
      "DISPLAY= WL_KEYRING_ITEM_NO_BUS_CHILD=1 '" + path +
      "' --gtest_filter=SharedItemNoBus.UnavailableWithoutASecretService >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace wendlow
