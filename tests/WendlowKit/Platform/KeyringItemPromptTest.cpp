// The shared keyring item over the real Secret Service in a keyring that needs the person (locked, as after an
// automatic login, or not made yet), with the desktop's prompter (gcr-prompter) on an X server of the run's own:
// no read, save, removal or probe of the item ever raises a prompt. keychain_prompt_check.sh sets the run up;
// without it the tests skip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "KeyringPromptSteps.h"
#include "WendlowKit/Platform/KeyringItem.h"
#include "WendlowKit/SignIn/WLKeyring.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using test::inState;
using test::keyring;
using Status = KeyringItem::Status;
using Saved = KeyringItem::Saved;

const std::string kService = "app.halvorn.keyring.test-prompt";
const std::string kNotSaved = "keyring: not saved (the keyring is unavailable)";

// Runs a call of the item on a thread of its own until it returns, looking for the desktop's prompt meanwhile. A
// prompt that shows is a failure; it is dismissed so that the call ends.
template <class T>
T asksNobody(const char* what, std::function<T()> call) {
  std::future<T> answer = std::async(std::launch::async, std::move(call));
  const auto limit = std::chrono::steady_clock::now() + 60s;
  while (answer.wait_for(100ms) != std::future_status::ready) {
    if (keyring("keyring_prompt_shows")) {
      ADD_FAILURE() << what << " raised the desktop's prompt";
      EXPECT_TRUE(keyring("keyring_prompt_dismiss"));
      break;
    }
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << what << " did not return within a minute";
      break;
    }
  }
  return answer.get();
}

// The item as another program of the same user stores it (the keyring must be unlocked), and whether it is there,
// locked or not (searched without unlocking).
::testing::AssertionResult stored(const std::string& secret) {
  return keyring("printf %s " + secret + " | secret-tool store --label=\"Written by another app\" service " + kService +
                 " account keyring");
}
bool itemExists() {
  return keyring("secret-tool search --all service " + kService +
                 " account keyring 2>&1 | grep -q \"^attribute.account = keyring$\"");
}
std::string heldSecret() {
  std::string out;
  if (FILE* p = ::popen(("secret-tool lookup service " + kService + " account keyring 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}
// The person unlocks the keyring for another program: it stores something through the prompt, which the test
// answers with the keyring's password.
::testing::AssertionResult unlockedThroughAnotherProgram() {
  return keyring(
      "{ printf x | secret-tool store --label=other service app.halvorn.keyring.test-other account other & } && "
      "keyring_prompt_unlock && wait");
}

// ---------------------------------------------------------------------------------------------
// A login keyring that exists but is locked, as after an automatic login.

TEST(LockedKeyring, TheSharedItemIsOutOfReachWithoutAPrompt) {
  if (!inState("locked"))
    GTEST_SKIP() << "needs a locked keyring and the desktop's prompter on an X display: run through "
                    "keychain_prompt_check.sh (ctest -R KeyringItemPrompt)";
  SecretServiceKeyringItem item(kService, "keyring");
  std::vector<std::string> lines;
  const WLKeyring::Log log = [&](const std::string& line) { lines.push_back(line); };

  // No item yet: nothing to read, and a save adds none to the locked keyring.
  ASSERT_TRUE(keyring("keyring_locked"));
  EXPECT_EQ(asksNobody<Status>("a probe", [&] { return item.probe(); }), Status::notFound);
  EXPECT_EQ(asksNobody<Status>("a read", [&] { return item.read().status; }), Status::notFound);
  EXPECT_EQ(asksNobody<Saved>("a save", [&] { return item.save("hvk_first", "Halvorn account"); }), Saved::failed);
  EXPECT_FALSE(itemExists()) << "a save went into the locked keyring";
  EXPECT_TRUE(keyring("keyring_locked")) << "the keyring was unlocked";

  // Another app's item, in the keyring locked again: out of reach for every call, and left as it is.
  ASSERT_TRUE(unlockedThroughAnotherProgram());
  ASSERT_TRUE(stored("hvk_theirs"));
  ASSERT_TRUE(keyring("keyring_lock"));
  EXPECT_EQ(asksNobody<Status>("a probe", [&] { return item.probe(); }), Status::unavailable);
  EXPECT_EQ(asksNobody<Status>("a read", [&] { return item.read().status; }), Status::unavailable);
  EXPECT_EQ(asksNobody<Saved>("a save", [&] { return item.save("hvk_mine", "Halvorn account"); }), Saved::failed);
  EXPECT_FALSE(asksNobody<bool>("a removal", [&] { return item.removeIfHolds("hvk_theirs"); }));
  EXPECT_FALSE(asksNobody<bool>("the keyring sign-in's read", [&] { return WLKeyring::read(item).has_value(); }));
  EXPECT_TRUE(keyring("keyring_locked")) << "the keyring was unlocked";
  EXPECT_TRUE(itemExists()) << "the locked item went";

  // A browser sign-in's save: not saved, logged, and held back; once the person has unlocked the keyring for
  // something else, the held token is saved, once: in place of the item there, and as a new one.
  for (const bool itemThere : {true, false}) {
    SCOPED_TRACE(itemThere ? "over the item there" : "with no item");
    lines.clear();
    asksNobody<bool>("a browser sign-in's save", [&] {
      WLKeyring::save(item, "hvk_browser", log);
      return true;
    });
    EXPECT_EQ(lines, std::vector<std::string>{kNotSaved});
    ASSERT_TRUE(unlockedThroughAnotherProgram());
    WLKeyring::saveHeldBack(item, log);
    EXPECT_EQ(heldSecret(), "hvk_browser");
    EXPECT_EQ(item.read().secret, "hvk_browser");
    WLKeyring::saveHeldBack(item, log);
    EXPECT_EQ(lines, (std::vector<std::string>{kNotSaved, itemThere ? "keyring: updated for every Halvorn app"
                                                                    : "keyring: saved for every Halvorn app"}));
    EXPECT_TRUE(item.removeIfHolds("hvk_browser"));
    EXPECT_FALSE(itemExists());
    ASSERT_TRUE(keyring("keyring_lock"));
  }
}

// ---------------------------------------------------------------------------------------------
// No login keyring yet: the shared item never asks the person to make one.

TEST(NewKeyring, TheSharedItemMakesNoKeyring) {
  if (!inState("new"))
    GTEST_SKIP() << "needs a keyring daemon without a login keyring and the desktop's prompter on an X display: "
                    "run through keychain_prompt_check.sh (ctest -R KeyringItemPrompt)";
  SecretServiceKeyringItem item(kService, "keyring");
  std::vector<std::string> lines;
  const WLKeyring::Log log = [&](const std::string& line) { lines.push_back(line); };
  EXPECT_EQ(asksNobody<Status>("a probe", [&] { return item.probe(); }), Status::notFound);
  EXPECT_EQ(asksNobody<Status>("a read", [&] { return item.read().status; }), Status::notFound);
  asksNobody<bool>("a browser sign-in's save", [&] {
    WLKeyring::save(item, "hvk_browser", log);
    return true;
  });
  EXPECT_EQ(lines, std::vector<std::string>{kNotSaved});
  EXPECT_FALSE(itemExists());
  EXPECT_FALSE(
      keyring("gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets "
              "--method org.freedesktop.Secret.Service.ReadAlias default | grep -q /collection/"))
      << "a keyring was made";
}

}  // namespace
}  // namespace wendlow
