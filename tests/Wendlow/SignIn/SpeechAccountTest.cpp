/*
 * Tests WLSpeechAccount, whose fetch starts one hand-off for a session's account token on a worker
 * and hands back something to wait on, or nothing when no hand-off is due. token returns the held
 * token while it is still good. HeldHandoff stands in for the hand-off. It blocks each call until
 * the test supplies an outcome, which lets the tests order sign-outs, expiry and concurrent asks
 * around it. The fixture wires it to the model's fixed clock, its own DefaultsStore and a log
 * guarded by a mutex. The last two tests run the model's speechToken, one over loopback HTTP to
 * the fake account server.
 */
#include "WendlowKit/Coding/Json.h"

#include <QCoro/QCoroTask>

#include <condition_variable>

#include "../Core/AppModelFixture.h"
#include "Wendlow/SignIn/WLSpeechAccount.h"
#include "WendlowKit/Platform/KeyringItem.h"
#include "WendlowKit/SignIn/WLKeyring.h"
#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using testing::session;
using testing::spinUntil;
using Outcome = SpeechHandoff::Outcome;

// A hand-off that waits for the test to say how it ended.
class HeldHandoff {
 public:
  // Runs on the worker. It counts the call, then waits up to 10 s for an answer; after that it
  // gives up with retryLater. It clears the answer so the next call waits again.
  Outcome operator()(const AuthSession&, const std::optional<std::string>&) {
    std::unique_lock lock(m_);
    ++calls_;
    cv_.notify_all();
    cv_.wait_for(lock, 10s, [this] { return answer_.has_value(); });
    Outcome o = answer_.value_or(Outcome::retryLater("test ended"));
    answer_.reset();
    return o;
  }
  // An answer given before any call is kept and taken by the next call, so a test may answer
  // early.
  void answer(Outcome o) {
    std::lock_guard lock(m_);
    answer_ = std::move(o);
    cv_.notify_all();
  }
  int calls() {
    std::lock_guard lock(m_);
    return calls_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<Outcome> answer_;
  int calls_ = 0;
};

class SpeechAccountTest : public testing::AppModelTest {
 protected:
  std::shared_ptr<HeldHandoff> held = std::make_shared<HeldHandoff>();
  DefaultsStore store{std::nullopt};
  std::mutex logMutex;
  std::vector<std::string> lines;
  // The lambda holds its own shared_ptr copy, so a worker still inside the hand-off keeps the
  // HeldHandoff alive.
  std::shared_ptr<WLSpeechAccount> speech = std::make_shared<WLSpeechAccount>(
      [h = held](const AuthSession& s, const std::optional<std::string>& cid) { return (*h)(s, cid); }, clock, store,
      [this](const std::string& l) {
        std::lock_guard lock(logMutex);
        lines.push_back(l);
      });
  AuthSession pat = session("tok-pat");

  void TearDown() override {
    // A fetch left waiting would hold a pool thread for up to 10 s; answering it lets that thread
    // return.
    held->answer(Outcome::retryLater("test ended"));  // frees a pool thread still waiting
    AppModelTest::TearDown();
  }
  int count(const std::string& line) {
    std::lock_guard lock(logMutex);
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
  // The token expires ahead seconds after the fixed clock's now, for example 3600 s for one that
  // stays good all test.
  Outcome tokenOutcome(std::chrono::seconds ahead) { return {Outcome::Kind::token, "acct-token", clock.now() + ahead}; }
  // Runs one fetch to its end with the given outcome.
  void fetchWith(const AuthSession& s, Outcome o) {
    auto f = speech->fetch(s, std::nullopt);
    ASSERT_TRUE(f);
    held->answer(std::move(o));
    f->waitForFinished();
  }
};

// Two fetches before any answer must join the same hand-off, so the call count stays 1.
TEST_F(SpeechAccountTest, ConcurrentAsksShareOneHandOff) {
  auto first = speech->fetch(pat, std::nullopt);
  auto second = speech->fetch(pat, std::nullopt);
  ASSERT_TRUE(first && second);
  held->answer(tokenOutcome(3600s));
  first->waitForFinished();
  EXPECT_EQ(held->calls(), 1);
  EXPECT_EQ(speech->token(pat), "acct-token");
  EXPECT_EQ(count("speech: account token ready (memory only)"), 1);
  // Once a session has a token, it starts no more hand-offs this run.
  EXPECT_FALSE(speech->fetch(pat, std::nullopt)) << "a session gets one token per run";
}

TEST_F(SpeechAccountTest, AHeldTokenLastsUntilAMinuteBeforeItsExpiry) {
  // The token is kept while more than a minute is left: with 61 s it is returned, and after 2 s
  // (59 s left) it is dropped and logged once.
  fetchWith(pat, tokenOutcome(61s));
  EXPECT_EQ(speech->token(pat), "acct-token");
  clock.advance(2s);  // 59 s left
  EXPECT_FALSE(speech->token(pat));
  EXPECT_FALSE(speech->token(pat));
  EXPECT_EQ(count("speech: account token dropped (expired or another session)"), 1) << "dropped once";
  EXPECT_FALSE(speech->fetch(pat, std::nullopt)) << "no further hand-off after the token expired";

  // A fetch for another session drops pat's token, and the test expects no token for tok-next
  // either.
  fetchWith(session("tok-next"), tokenOutcome(3600s));
  EXPECT_FALSE(speech->token(pat)) << "a token of another session";
  EXPECT_FALSE(speech->token(session("tok-next"))) << "the other session's ask dropped it";
}

TEST_F(SpeechAccountTest, PassingFailuresWaitTenMinutesSettledOnesForever) {
  // retryLater backs off for 600 s: at 599 s fetch returns nothing, and at 600 s it goes out.
  // settled blocks every later fetch, here checked a day on, so two calls are made in all.
  fetchWith(pat, Outcome::retryLater("network"));
  EXPECT_EQ(count("speech: no account token yet (network); trying again in ten minutes"), 1);
  clock.advance(599s);
  EXPECT_FALSE(speech->fetch(pat, std::nullopt));
  clock.advance(1s);
  fetchWith(pat, Outcome::settled("no keyring"));
  EXPECT_EQ(count("speech: no account token (no keyring); clips go as before"), 1);
  clock.advance(24h);
  EXPECT_FALSE(speech->fetch(pat, std::nullopt));
  EXPECT_EQ(held->calls(), 2);
}

TEST_F(SpeechAccountTest, ATokenForAnEndedSessionIsThrownAway) {
  auto running = speech->fetch(pat, std::nullopt);
  ASSERT_TRUE(running);
  // Ending the session while its hand-off runs makes the arriving token be logged and discarded.
  speech->sessionEnded(pat);
  held->answer(tokenOutcome(3600s));
  running->waitForFinished();
  EXPECT_EQ(count("speech: account token arrived after sign-out; discarded"), 1);
  EXPECT_FALSE(speech->token(pat));
  // Ending a session that never fetched still stops any later fetch for it.
  speech->sessionEnded(session("tok-gone"));
  EXPECT_FALSE(speech->fetch(session("tok-gone"), std::nullopt)) << "no hand-off starts for an ended session";
}

TEST_F(SpeechAccountTest, MockSessionsNeverHandOff) {
  // Sessions with token mock, fixture or empty, or with account mock, never call the hand-off, nor
  // does any session once declinedKey is set.
  for (const AuthSession& s : {session("mock"), session("fixture"), session("tok", "a@b.c", "mock"), session("")})
    EXPECT_FALSE(speech->fetch(s, std::nullopt)) << s.token << "/" << s.account;
  store.setBool(WLKeyring::declinedKey, true);
  EXPECT_FALSE(speech->fetch(pat, std::nullopt)) << "declined";
  EXPECT_EQ(held->calls(), 0);
}

// The model's token request over loopback HTTP: the real hand-off against the fake account server.
TEST_F(SpeechAccountTest, TheModelWaitsBrieflyThenFindsTheTokenLater) {
  test::FakeServer server;
  test::FakeAccountServer hub(server);
  hub.update([](test::AccountServerBehaviour& b) {
    // The 200 ms delay outlasts the model's 20 ms wait, so the first speechToken comes back empty
    // while the hand-off goes on.
    b.delay = 200ms;
    b.email = "pat@example.com";
  });
  MemoryKeyringItem item;
  item.put(hub.behaviour().keyringToken);
  auto real = std::make_shared<WLSpeechAccount>(
      [&](const AuthSession& s, const std::optional<std::string>& cid) {
        SpeechHandoff::Env env{&item, *Url::parse(server.origin()), "Test machine", &clock};
        return SpeechHandoff::handoff(env, s, cid);
      },
      clock, store, [](const std::string& l) { diag(l); });
  vault->stored = session("tok-s", "pat@example.com", "acct-1", "cid_Sample0001");
  auto m = makeModelWith([&](AppServices& s) {
    s.speech = real;
    s.speechWait = 20ms;
  });
  EXPECT_FALSE(QCoro::waitFor(m->speechToken())) << "the hand-off outlasts the wait";
  ASSERT_TRUE(spinUntil([&] { return logged("speech: account token ready (memory only)"); }));
  auto token = QCoro::waitFor(m->speechToken());
  ASSERT_TRUE(token);
  EXPECT_NE(token->find(".TESTSIG"), std::string::npos);
  // The second speechToken is served from the held token, so the server still counts one request.
  EXPECT_EQ(server.requestCount(), 1u) << "a held token costs no request";
  for (const auto& line : log) EXPECT_EQ(line.find(*token), std::string::npos) << "no token in the log";

  // Signing out ends the session: a hand-off still running then brings a token that is thrown away.
  m->signOut();
  // After sign-out the session is ended and settled, so fetch returns nothing.
  auto again = real->fetch(session("tok-s"), std::nullopt);
  EXPECT_FALSE(again) << "the session is settled and ended";
}

TEST_F(SpeechAccountTest, SignOutDuringTheHandOffDiscardsItsToken) {
  vault->stored = session("tok-pat");
  auto m = makeModelWith([&](AppServices& s) {
    s.speech = speech;
    s.speechWait = 10ms;
  });
  // The 10 ms wait ends empty, but the hand-off it started stays blocked in HeldHandoff until the
  // answer comes after the sign-out.
  EXPECT_FALSE(QCoro::waitFor(m->speechToken()));
  ASSERT_TRUE(spinUntil([&] { return held->calls() == 1; }));
  m->signOut();
  held->answer(tokenOutcome(3600s));
  ASSERT_TRUE(spinUntil([&] { return count("speech: account token arrived after sign-out; discarded") == 1; }));
  EXPECT_FALSE(speech->token(pat));
}

}  // namespace
}  // namespace wendlow
