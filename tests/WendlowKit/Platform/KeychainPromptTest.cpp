// The keychain over the real Secret Service behind the desktop's prompter: gnome-keyring in a keyring state of
// scripts/with-keyring, its prompter (gcr-prompter) on an X server of the run's own, each prompt answered or
// dismissed with the keyboard as a person does (tests/support/keyring.sh). keychain_prompt_check.sh sets the
// run up; without it the tests skip.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "KeychainPrinters.h"
#include "KeyringPromptSteps.h"
#include "WendlowKit/Platform/Keychain.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using test::inState;
using test::keyring;
using Kind = Keychain::Answer::Kind;
using Prompt = Keychain::Prompt;

const std::string kService = "com.halvornstudios.wendlow.test";
const std::string kAccount = "prompted";

// A keychain call on a thread of its own, so that the test can answer the prompt it waits on; what it told its
// watch is kept in order. Should the test end while the call still waits, the prompt is dismissed so that the
// call ends too.
template <class T>
class PromptedCall {
 public:
  explicit PromptedCall(std::function<T(const Keychain::PromptWatch&)> call) {
    thread_ = std::thread([this, call = std::move(call)] {
      const Keychain::PromptWatch watch{
          [this](Prompt prompt) { note(prompt == Prompt::unlock ? "shown unlock" : "shown create"); },
          [this] { note("gone"); }};
      T answer = call(watch);
      std::lock_guard lk(mutex_);
      answer_ = std::move(answer);
      changed_.notify_all();
    });
  }
  PromptedCall(const PromptedCall&) = delete;
  PromptedCall& operator=(const PromptedCall&) = delete;
  ~PromptedCall() {
    if (!answer(0s)) {
      (void)keyring("keyring_prompt_dismiss");
      if (!answer(60s)) {
        std::fprintf(stderr, "a keychain call still waits after its prompt was dismissed\n");
        std::_Exit(1);
      }
    }
    thread_.join();
  }

  // Waits until the call told a prompt or returned; whether it told one.
  bool promptShown(std::chrono::seconds limit = 60s) {
    std::unique_lock lk(mutex_);
    changed_.wait_for(lk, limit, [&] { return !told_.empty() || answer_; });
    return !told_.empty();
  }
  // Waits until the call returned; its answer, or none while it still runs.
  std::optional<T> answer(std::chrono::seconds limit = 60s) {
    std::unique_lock lk(mutex_);
    changed_.wait_for(lk, limit, [&] { return answer_.has_value(); });
    return answer_;
  }
  std::vector<std::string> told() {
    std::lock_guard lk(mutex_);
    return told_;
  }

 private:
  void note(const char* what) {
    std::lock_guard lk(mutex_);
    told_.emplace_back(what);
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> told_;
  std::optional<T> answer_;
  std::thread thread_;
};

// A call whose prompt the test answers with the keyboard (`step`: a step of keyring.sh): what it answered and
// what it told.
template <class T>
struct Answered {
  std::optional<T> answer;
  std::vector<std::string> told;
};
template <class T>
Answered<T> answeredWith(const std::string& step, std::function<T(const Keychain::PromptWatch&)> call) {
  PromptedCall<T> pending(std::move(call));
  if (!pending.promptShown()) {
    ADD_FAILURE() << "the call told no prompt";
    return {pending.answer(), pending.told()};
  }
  EXPECT_TRUE(keyring(step));
  std::optional<T> answer = pending.answer();
  EXPECT_TRUE(answer) << "the call went on waiting after its prompt was answered";
  return {answer, pending.told()};
}

Answered<Keychain::Answer> writeAnswered(const std::string& step, const std::string& data) {
  return answeredWith<Keychain::Answer>(step, [data](const Keychain::PromptWatch& watch) {
    return SecretServiceKeychain().write(kService, kAccount, data, "Prompted test item", watch);
  });
}
Answered<Keychain::Read> readAnswered(const std::string& step) {
  return answeredWith<Keychain::Read>(
      step, [](const Keychain::PromptWatch& watch) { return SecretServiceKeychain().read(kService, kAccount, watch); });
}

const std::vector<std::string> unlockTold{"shown unlock", "gone"};
const std::vector<std::string> createTold{"shown create", "gone"};

// ---------------------------------------------------------------------------------------------
// A login keyring that exists but is locked, as after an automatic login. Each case starts from it locked,
// holding an item saved earlier (itself through the prompt).

TEST(LockedKeyring, ACallWaitsForThePersonsAnswer) {
  if (!inState("locked"))
    GTEST_SKIP() << "needs a locked keyring and the desktop's prompter on an X display: run through "
                    "keychain_prompt_check.sh (ctest -R KeychainPrompt)";
  struct Case {
    const char* name;
    bool write;     // else a read
    bool unlocked;  // the person unlocks, else dismisses
  };
  const Case cases[] = {
      {"write unlocked", true, true},
      {"write dismissed", true, false},
      {"read unlocked", false, true},
      {"read dismissed", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The earlier item: saved into the locked keyring through its prompt, then the keyring locked again.
    ASSERT_TRUE(keyring("keyring_lock"));
    const auto earlier = writeAnswered("keyring_prompt_unlock", "earlier");
    ASSERT_EQ(earlier.answer, Keychain::Answer{});
    EXPECT_EQ(earlier.told, unlockTold);
    ASSERT_TRUE(keyring("keyring_lock"));

    const std::string step = c.unlocked ? "keyring_prompt_unlock" : "keyring_prompt_dismiss";
    if (c.write) {
      const auto later = writeAnswered(step, "later");
      EXPECT_EQ(later.told, unlockTold);
      ASSERT_TRUE(later.answer);
      EXPECT_EQ(later.answer->kind, c.unlocked ? Kind::done : Kind::locked);
    } else {
      const auto read = readAnswered(step);
      EXPECT_EQ(read.told, unlockTold);
      ASSERT_TRUE(read.answer);
      EXPECT_EQ(read.answer->status, c.unlocked ? Keychain::Status::found : Keychain::Status::unavailable);
      if (c.unlocked) {
        EXPECT_EQ(read.answer->data, "earlier");
      }
    }
    // What the keyring holds now: an unlocked one answers without a prompt, one that stayed locked through one
    // more.
    const std::string expected = c.write && c.unlocked ? "later" : "earlier";
    if (c.unlocked) {
      PromptedCall<Keychain::Read> quiet(
          [](const Keychain::PromptWatch& watch) { return SecretServiceKeychain().read(kService, kAccount, watch); });
      const auto read = quiet.answer();
      ASSERT_TRUE(read);
      EXPECT_EQ(read->data, expected);
      EXPECT_TRUE(quiet.told().empty()) << "an unlocked keyring asked again";
    } else {
      ASSERT_TRUE(keyring("keyring_locked")) << "a dismissed prompt left the keyring unlocked";
      const auto read = readAnswered("keyring_prompt_unlock");
      ASSERT_TRUE(read.answer);
      EXPECT_EQ(read.answer->data, expected) << "a dismissed write changed the item";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// No login keyring yet: the first save asks the person to choose the password of a new one.

TEST(NewKeyring, TheFirstSaveAsksForANewKeyringUntilThePersonMakesIt) {
  if (!inState("new"))
    GTEST_SKIP() << "needs a keyring daemon without a login keyring and the desktop's prompter on an X display: "
                    "run through keychain_prompt_check.sh (ctest -R KeychainPrompt)";
  // Nothing is stored yet, and a read asks nobody to make a keyring.
  PromptedCall<Keychain::Read> first(
      [](const Keychain::PromptWatch& watch) { return SecretServiceKeychain().read(kService, kAccount, watch); });
  ASSERT_TRUE(first.answer());
  EXPECT_EQ(first.answer()->status, Keychain::Status::absent);
  EXPECT_TRUE(first.told().empty());

  // Dismissed: there is still no keyring, and the answer says the person did not make one (not that one is locked).
  const auto dismissed = writeAnswered("keyring_prompt_dismiss", "first");
  EXPECT_EQ(dismissed.told, createTold);
  ASSERT_TRUE(dismissed.answer);
  EXPECT_EQ(dismissed.answer->kind, Kind::notCreated);

  // Asked again, the person chooses the password: the item is stored in the new keyring.
  const auto chosen = writeAnswered("keyring_prompt_choose", "second");
  EXPECT_EQ(chosen.told, createTold);
  ASSERT_TRUE(chosen.answer);
  EXPECT_EQ(chosen.answer->kind, Kind::done);
  EXPECT_TRUE(keyring("secret-tool lookup service " + kService + " account " + kAccount + " | grep -qx second"));

  // The keyring is there now: later calls ask nothing.
  PromptedCall<Keychain::Answer> later([](const Keychain::PromptWatch& watch) {
    return SecretServiceKeychain().write(kService, kAccount, "third", "Prompted test item", watch);
  });
  EXPECT_EQ(later.answer(), Keychain::Answer{});
  EXPECT_TRUE(later.told().empty());
}

}  // namespace
}  // namespace wendlow

namespace wendlow {
namespace {

// ---------------------------------------------------------------------------------------------
// The keyring's daemon ends while a call waits on its prompt: the prompt goes with it, unanswered, and the
// call ends as one the keyring did not answer (not as a refusal, a locked keyring or a desktop without one).
// Nothing takes the daemon's place, so each case is a run of its own (its state and filter: the test's name).

// The prompt shows; then the daemon ends, and the prompt goes with it.
const std::string kEndWhilePromptShows =
    "keyring_prompt_wait && keyring_end && keyring_wait \"the prompt stayed after its daemon ended\" "
    "keyring_prompt_gone";

Answered<Keychain::Answer> writeWithDaemonEnded() {
  return answeredWith<Keychain::Answer>(kEndWhilePromptShows, [](const Keychain::PromptWatch& watch) {
    return SecretServiceKeychain().write(kService, kAccount, "unanswered", "Prompted test item", watch);
  });
}

TEST(EndedKeyring, AWriteToALockedKeyringWhoseDaemonEndsDuringItsPrompt) {
  if (!inState("locked")) GTEST_SKIP() << "needs a locked keyring: run through keychain_prompt_check.sh";
  const auto ended = writeWithDaemonEnded();
  EXPECT_EQ(ended.told, unlockTold);
  ASSERT_TRUE(ended.answer);
  EXPECT_EQ(ended.answer->kind, Kind::noAnswer);
}

TEST(EndedKeyring, AWriteThatMakesANewKeyringWhoseDaemonEndsDuringItsPrompt) {
  if (!inState("new"))
    GTEST_SKIP() << "needs a keyring daemon without a login keyring: run through keychain_prompt_check.sh";
  const auto ended = writeWithDaemonEnded();
  EXPECT_EQ(ended.told, createTold);
  ASSERT_TRUE(ended.answer);
  EXPECT_EQ(ended.answer->kind, Kind::noAnswer);
}

TEST(EndedKeyring, AReadOfALockedKeyringWhoseDaemonEndsDuringItsPrompt) {
  if (!inState("locked")) GTEST_SKIP() << "needs a locked keyring: run through keychain_prompt_check.sh";
  ASSERT_TRUE(keyring("keyring_lock"));
  const auto earlier = writeAnswered("keyring_prompt_unlock", "earlier");
  ASSERT_EQ(earlier.answer, Keychain::Answer{});
  ASSERT_TRUE(keyring("keyring_lock"));
  const auto ended = answeredWith<Keychain::Read>(kEndWhilePromptShows, [](const Keychain::PromptWatch& watch) {
    return SecretServiceKeychain().read(kService, kAccount, watch);
  });
  EXPECT_EQ(ended.told, unlockTold);
  ASSERT_TRUE(ended.answer);
  EXPECT_EQ(ended.answer->status, Keychain::Status::unavailable);
  EXPECT_FALSE(ended.answer->noService) << "a keyring that ended during its prompt read as no Secret Service at all";
  EXPECT_TRUE(ended.answer->noAnswer) << "a keyring that ended during its prompt read as one that stayed locked";
}

}  // namespace
}  // namespace wendlow
