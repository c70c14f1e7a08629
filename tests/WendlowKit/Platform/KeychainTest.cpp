#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "../RunThisTestAgain.h"
#include "KeychainPrinters.h"
#include "WendlowKit/Platform/Keychain.h"
#include "support/Eventually.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using Kind = Keychain::Answer::Kind;
using Prompt = Keychain::Prompt;

// What a call told its watch, in order.
struct Told {
  std::mutex mutex;
  std::vector<std::string> said;
  Keychain::PromptWatch watch() {
    return {[this](Prompt prompt) { add(prompt == Prompt::unlock ? "shown unlock" : "shown create"); },
            [this] { add("gone"); }};
  }
  void add(std::string what) {
    std::lock_guard lk(mutex);
    said.push_back(std::move(what));
  }
  std::vector<std::string> all() {
    std::lock_guard lk(mutex);
    return said;
  }
};

// ---------------------------------------------------------------------------------------------
// The in-memory keychain behind a prompt, as the callers' tests use it: a call waits for the answer.

TEST(MemoryKeychain, ACallBehindAPromptWaitsForTheAnswer) {
  const std::vector<std::string> unlockTold{"shown unlock", "gone"};
  struct Case {
    const char* name;
    Prompt prompt;
    bool write;  // else a read
    bool unlocked;
    std::vector<std::string> told;
    bool done;        // the write stored, the read found
    bool askedAgain;  // the next write waits on the prompt again
  };
  const Case cases[] = {
      {"write unlocked", Prompt::unlock, true, true, unlockTold, true, false},
      {"write dismissed", Prompt::unlock, true, false, unlockTold, false, true},
      {"write into a keyring made", Prompt::create, true, true, {"shown create", "gone"}, true, false},
      {"read unlocked", Prompt::unlock, false, true, unlockTold, true, false},
      {"read dismissed", Prompt::unlock, false, false, unlockTold, false, true},
      // A read asks nobody to make a keyring: it answers at once, and the write after it is asked.
      {"read without a keyring", Prompt::create, false, false, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryKeychain keychain;
    keychain.put("svc", "acct", "earlier");
    keychain.setPrompt(c.prompt);
    Told told;
    auto call = std::async(std::launch::async, [&] {
      const auto watch = told.watch();
      if (c.write) return keychain.write("svc", "acct", "later", "label", watch) == Keychain::Answer{};
      const Keychain::Read read = keychain.read("svc", "acct", watch);
      return read.status == Keychain::Status::found && read.data == "earlier";
    });
    if (!c.told.empty()) {
      EXPECT_TRUE(test::eventually([&] { return keychain.waitingOnPrompt() == 1; }, 60s)) << "the call did not wait";
      EXPECT_EQ(call.wait_for(0s), std::future_status::timeout) << "the call went on before the answer";
      keychain.answerPrompt(c.unlocked);
    }
    EXPECT_EQ(call.get(), c.done);
    EXPECT_EQ(told.all(), c.told);
    EXPECT_EQ(keychain.waitingOnPrompt(), 0);
    EXPECT_EQ(*keychain.stored("svc", "acct"), c.write && c.done ? "later" : "earlier");

    // The next write: asked again after a dismissal, passed through once unlocked or made.
    Told next;
    auto again =
        std::async(std::launch::async, [&] { return keychain.write("svc", "acct", "again", "label", next.watch()); });
    if (c.askedAgain) {
      EXPECT_TRUE(test::eventually([&] { return keychain.waitingOnPrompt() == 1; }, 60s));
      keychain.answerPrompt(true);
    }
    EXPECT_TRUE(again.get());
    EXPECT_EQ(next.all().empty(), !c.askedAgain);
  }

  // A new keyring's prompt dismissed: the write says no keyring was made, not that one stayed locked.
  MemoryKeychain none;
  none.setPrompt(Prompt::create);
  auto dismissed = std::async(std::launch::async, [&] { return none.write("svc", "acct", "first", "label"); });
  ASSERT_TRUE(test::eventually([&] { return none.waitingOnPrompt() == 1; }, 60s)) << "the write did not wait";
  none.answerPrompt(false);
  EXPECT_EQ(dismissed.get().kind, Kind::notCreated);
  EXPECT_FALSE(none.stored("svc", "acct"));
}

// ---------------------------------------------------------------------------------------------
// A desktop without a Secret Service: in a D-Bus session whose bus neither has one nor can start one
// (scripts/with-keyring --keyring none), and with no session bus at all. Each runs its test again in a
// process of its own, as libsecret keeps its connection for the process.

// In the process run again: every call fails as a missing Secret Service at once ("missing", not
// "noAnswer": nothing waited for the bus's time-out), and no prompt is told.
void expectMissing() {
  SecretServiceKeychain keychain;
  Told told;
  EXPECT_EQ(keychain.write("com.halvornstudios.wendlow.test", "missing", "data", "label", told.watch()).kind,
            Kind::missing);
  EXPECT_EQ(keychain.remove("com.halvornstudios.wendlow.test", "missing").kind, Kind::missing);
  const Keychain::Read read = keychain.read("com.halvornstudios.wendlow.test", "missing", told.watch());
  EXPECT_EQ(read.status, Keychain::Status::unavailable);
  EXPECT_TRUE(read.noService) << "a read tells a missing Secret Service from one that cannot answer";
  EXPECT_TRUE(told.all().empty());
}

// The current test again in a process of its own, which knows itself by WL_KEYCHAIN_MISSING_CHILD.
void runAgain(const std::string& before) {
  wendlow::testing::runThisTestAgain(before + " WL_KEYCHAIN_MISSING_CHILD=1");
}

TEST(SecretServiceKeychain, NoSecretServiceOnTheBusAnswersMissing) {
  if (std::getenv("WL_KEYCHAIN_MISSING_CHILD")) return expectMissing();
  if (std::system("command -v dbus-run-session >/dev/null 2>&1") != 0) GTEST_SKIP() << "dbus-run-session is missing";
  runAgain("env -u WL_IN_KEYRING_SESSION bash '" WENDLOW_SOURCE_DIR "/scripts/with-keyring' --keyring none env");
}

TEST(SecretServiceKeychain, NoSessionBusAnswersMissing) {
  if (std::getenv("WL_KEYCHAIN_MISSING_CHILD")) return expectMissing();
  runAgain("env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR=/nonexistent");
}

}  // namespace
}  // namespace wendlow
