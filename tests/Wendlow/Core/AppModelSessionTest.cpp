/*
 * Tests AppModel's account services: keyring sign-in, the speech token, the destinations cache,
 * hub and dreams loading, the quick-launcher rows file, removal of files after sign-out, and the
 * to-do board carried through the launch snapshot. HeldKeyring and HeldSpeechAccount block until
 * the test releases them, and AccountServicesTest::model() injects them into the model. A keyring
 * test starts an attempt, waits with asked() until the fake is called, answers with answerWith(),
 * and only then waits on the attempt's future. If the test waited on the attempt before answering,
 * it would wait out the fake's ten-second limit.
 */
#include <QCoreApplication>
#include <QPromise>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "AppModelFixture.h"
#include "Wendlow/Core/Network.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/AppSupport/SignOutMark.h"
#include "WendlowKit/AppSupport/VezuZevurRows.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::Reply;
using testing::session;
using testing::spinUntil;

// A keyring whose answer the test hands over when it likes.
class HeldKeyring final : public KeyringSignIn {
 public:
  // Records the arguments under the lock and wakes asked(). It always returns an Attempt, so the
  // model goes on to handOff instead of taking a final Result here.
  std::variant<Result, Attempt> prepare(std::optional<std::string> email, std::optional<std::string> cid) override {
    std::lock_guard lock(m_);
    ++calls;
    askedEmail = email;
    askedCid = cid;
    cv_.notify_all();
    Attempt attempt;
    attempt.fp = "fp|";
    return attempt;
  }
  // Blocks a pool thread until answerWith has stored an answer, the stop token fires, or ten
  // seconds pass. In the last two cases it returns a default Result.
  Result handOff(const Attempt&, std::stop_token stop) override {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, stop, 10s, [this] { return answer.has_value(); });
    return answer.value_or(Result{});
  }
  // Records outcomes in call order, so tests can compare the whole vector with what the model
  // chose to remember.
  void remember(const Result& result) override { remembered.push_back(result.outcome); }
  // Atomic because it is bumped on a pool thread. Tests read it only after
  // networkPool().waitForDone().
  void saveHeldBack() override { ++heldBackSaves; }
  // The answer is never cleared, so any later handOff returns this same answer at once. TearDown
  // depends on this to release a waiting thread.
  void answerWith(Result r) {
    std::lock_guard lock(m_);
    answer = std::move(r);
    cv_.notify_all();
  }
  // Returns false after ten seconds with no prepare call, so an ASSERT fails instead of hanging
  // the test.
  bool asked() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 10s, [this] { return calls > 0; });
  }

  int calls = 0;
  std::atomic<int> heldBackSaves{0};
  std::optional<std::string> askedEmail, askedCid;
  std::vector<Outcome> remembered;

 private:
  std::mutex m_;
  std::condition_variable_any cv_;
  std::optional<Result> answer;
};

// A shared account whose fetch ends when the test says so and then leaves a token behind.
class HeldSpeechAccount final : public SpeechAccount {
 public:
  // Gives the held token only when it was bound to this same session token. Any other session gets
  // nullopt, which sends the model to fetch.
  std::optional<std::string> token(const AuthSession& s) override {
    std::lock_guard lock(m_);
    ++tokenCalls;
    if (held && heldFor == s.token) return held;
    return std::nullopt;
  }
  // The first call starts a promise. Calls made while it is running get the same future, so
  // overlapping requests share one fetch. With allowFetch off it returns nullopt, meaning no fetch
  // can run.
  std::optional<QFuture<void>> fetch(const AuthSession& s, const std::optional<std::string>&) override {
    std::lock_guard lock(m_);
    ++fetchCalls;
    if (!allowFetch) return std::nullopt;
    if (!running) {
      running = std::make_shared<QPromise<void>>();
      running->start();
      future = running->future();
      fetchingFor = s.token;
    }
    return future;
  }
  void sessionEnded(const AuthSession&) override {}
  // Needs a fetch to be running. It binds the token to the session that started the fetch,
  // finishes the shared future and drops the promise, so the next fetch starts a new one.
  void finishFetch(std::string token) {
    std::lock_guard lock(m_);
    held = std::move(token);
    heldFor = fetchingFor;
    running->finish();
    running.reset();
  }
  // Binds a token to a session token directly, with no fetch.
  void hold(std::string token, std::string sessionToken) {
    std::lock_guard lock(m_);
    held = std::move(token);
    heldFor = std::move(sessionToken);
  }

  bool allowFetch = true;
  int tokenCalls = 0, fetchCalls = 0;

 private:
  std::mutex m_;
  std::shared_ptr<QPromise<void>> running;
  QFuture<void> future;
  std::string fetchingFor, heldFor;
  std::optional<std::string> held;
};

// Each test gets its own fakes, and every model built through model() shares them.
class AccountServicesTest : public testing::AppModelTest {
 protected:
  std::shared_ptr<HeldKeyring> keyring = std::make_shared<HeldKeyring>();
  std::shared_ptr<HeldSpeechAccount> speech = std::make_shared<HeldSpeechAccount>();

  // The keyring is answered before the base TearDown, so a thread still blocked in handOff ends
  // instead of outliving the fixture.
  void TearDown() override {
    keyring->answerWith({});  // frees a pool thread still waiting for an answer
    ::unsetenv("WL_MOCK_SESSION");
    AppModelTest::TearDown();
  }

  std::unique_ptr<AppModel> model() {
    auto m = makeModelWith([this](AppServices& s) {
      s.keyring = keyring;
      s.speech = speech;
      // This short wait lets speechToken give up quickly when a fetch outlasts it, as
      // SpeechTokenHeldFetchedOrLate needs.
      s.speechWait = 50ms;
    });
    return m;
  }
};

// The stored reauth e-mail and cid reach prepare. A keyring sign-in keeps the heal stamp and
// counts no completed sign-in, unlike adopt through the mail path.
TEST_F(AccountServicesTest, KeyringSignInAdoptsSilentlyWithTheRememberedAccount) {
  defaults().setString("wl.account.reauthEmail", "pat@example.com");
  defaults().setString("wl.account.reauthCid", "cid-9");
  defaults().setString("wl.account.lastKeyringHeal", "stamp");
  auto m = model();
  auto attempt = m->tryKeyringSignIn();
  EXPECT_TRUE(m->keyringAttemptInFlight());
  ASSERT_TRUE(keyring->asked());
  QCoro::waitFor(m->tryKeyringSignIn());  // a second call while one waits starts nothing
  keyring->answerWith({KeyringSignIn::Outcome::signedIn, session("tok-k")});
  QCoro::waitFor(attempt);
  // One call, even though tryKeyringSignIn ran twice: the second call started while the first was
  // waiting.
  EXPECT_EQ(keyring->calls, 1);
  EXPECT_EQ(keyring->askedEmail, "pat@example.com");
  EXPECT_EQ(keyring->askedCid, "cid-9");
  ASSERT_TRUE(m->session());
  EXPECT_EQ(m->session()->token, "tok-k");
  EXPECT_FALSE(m->keyringAttemptInFlight());
  EXPECT_TRUE(logged("keyring: signed in with no sheet"));
  EXPECT_EQ(keyring->remembered, std::vector{KeyringSignIn::Outcome::signedIn});
  EXPECT_TRUE(defaults().contains("wl.account.lastKeyringHeal")) << "a keyring sign-in keeps the heal stamp";
  EXPECT_FALSE(defaults().contains("usage.count.signin_completed"));
}

TEST_F(AccountServicesTest, KeyringAnswerAfterAnotherSignInIsDropped) {
  auto m = model();
  auto attempt = m->tryKeyringSignIn();
  ASSERT_TRUE(keyring->asked());
  m->adopt(session("tok-mail", "mail@example.com"), false);
  keyring->answerWith({KeyringSignIn::Outcome::signedIn, session("tok-k", "other@example.com", "acct-2")});
  QCoro::waitFor(attempt);
  EXPECT_EQ(m->session()->token, "tok-mail");
  EXPECT_TRUE(keyring->remembered.empty()) << "an answer of an older generation is not remembered";
  EXPECT_FALSE(m->keyringAttemptInFlight());
}

TEST_F(AccountServicesTest, KeyringIsNotAskedWhenItCannotHelp) {
  struct Case {
    const char* what;
    bool signedIn;
    bool mock;
  };
  // Each case restores the vault and the environment at the end, so the next case starts signed
  // out and without mock sessions.
  for (const Case& c : {Case{"signed in", true, false}, Case{"mock sessions", false, true}}) {
    if (c.signedIn) vault->stored = session("tok-present");
    if (c.mock) ::setenv("WL_MOCK_SESSION", "1", 1);
    auto m = model();
    QCoro::waitFor(m->tryKeyringSignIn());
    EXPECT_EQ(keyring->calls, 0) << c.what;
    EXPECT_FALSE(m->keyringAttemptInFlight()) << c.what;
    vault->stored.reset();
    ::unsetenv("WL_MOCK_SESSION");
  }
}

// A mismatch is remembered but adopts no session.
TEST_F(AccountServicesTest, NonSuccessOutcomesAreRememberedAndChangeNothing) {
  auto m = model();
  auto attempt = m->tryKeyringSignIn();
  ASSERT_TRUE(keyring->asked());
  keyring->answerWith({KeyringSignIn::Outcome::mismatch, std::nullopt});
  QCoro::waitFor(attempt);
  EXPECT_FALSE(m->session());
  EXPECT_EQ(keyring->remembered, std::vector{KeyringSignIn::Outcome::mismatch});
}

// Three adopts in a row on one model. Only a save the vault reports as kept, whether at once or
// later through heldSave, triggers the keyring's held-back save.
TEST_F(AccountServicesTest, OnlyASessionTheKeyringKeptSavesTheKeyringTokenItHeldBack) {
  using Kind = Keychain::Answer::Kind;
  auto m = model();
  // Not kept (the keyring stayed locked): it is not open, and nothing more is saved into it.
  vault->saveAnswer = Keychain::Answer{Kind::locked};
  m->adopt(session("tok-locked"), false);
  ASSERT_TRUE(m->signedInForThisRunOnly());
  m->signOut();
  // Kept: the keyring is open now.
  vault->saveAnswer = Keychain::Answer{};
  m->adopt(session("tok-kept"), false);
  ASSERT_FALSE(m->signedInForThisRunOnly());
  // The held-back save runs on the network pool, so the count is read only after the pool drains.
  // The limit is 30 s.
  ASSERT_TRUE(networkPool().waitForDone(30000));
  EXPECT_EQ(keyring->heldBackSaves, 1);
  m->signOut();
  // Kept after the person stopped waiting for it.
  vault->saveAnswer.reset();
  m->adopt(session("tok-late"), false);
  m->stopWaitingForKeyring();
  ASSERT_TRUE(m->signedInForThisRunOnly());
  ASSERT_TRUE(networkPool().waitForDone(30000));
  EXPECT_EQ(keyring->heldBackSaves, 1) << "saved before the keyring kept the session";
  // This completes the open save with a success answer, which turns the run-only sign-in into a
  // kept one and triggers the second held-back save.
  vault->heldSave(Keychain::Answer{});
  ASSERT_FALSE(m->signedInForThisRunOnly());
  ASSERT_TRUE(networkPool().waitForDone(30000));
  EXPECT_EQ(keyring->heldBackSaves, 2);
}

// A 401 on the mock session ends it and starts a keyring attempt on its own. spinUntil is used
// because the test holds no attempt future to wait on.
TEST_F(AccountServicesTest, UnauthorizedStartsAKeyringAttempt) {
  vault->stored = session("mock");
  auto m = model();
  m->handleUnauthorized();
  EXPECT_FALSE(m->session());
  ASSERT_TRUE(keyring->asked());
  EXPECT_EQ(keyring->askedEmail, "pat@example.com");
  keyring->answerWith({KeyringSignIn::Outcome::signedIn, session("tok-again")});
  ASSERT_TRUE(spinUntil([&] { return m->session().has_value(); }));
  EXPECT_EQ(m->session()->token, "tok-again");
}

// Three phases: signed out, a token held for the session, and a token held only for another
// session, which forces a fetch.
TEST_F(AccountServicesTest, SpeechTokenHeldFetchedOrLate) {
  {
    auto m = model();
    EXPECT_FALSE(QCoro::waitFor(m->speechToken())) << "signed out";
    EXPECT_EQ(speech->tokenCalls + speech->fetchCalls, 0) << "nobody is asked while signed out";
  }
  vault->stored = session("tok-s", "pat@example.com", "acct-1", "cid-1");
  auto m = model();
  speech->hold("held-token", "tok-s");
  EXPECT_EQ(QCoro::waitFor(m->speechToken()), "held-token");
  EXPECT_EQ(speech->fetchCalls, 0);

  speech->hold("other-session", "tok-other");
  auto late = QCoro::waitFor(m->speechToken());  // the fetch outlasts the wait
  EXPECT_FALSE(late);
  // The token held for tok-other misses for tok-s, so exactly one fetch is started.
  EXPECT_EQ(speech->fetchCalls, 1);
  // finishFetch binds fetched-token to tok-s, the session that started the fetch, so the next
  // token() call hits.
  speech->finishFetch("fetched-token");
  EXPECT_EQ(QCoro::waitFor(m->speechToken()), "fetched-token") << "a later call finds what the fetch left";

  speech->hold("x", "tok-other");
  // The held token still belongs to another session and no fetch is allowed, so the call can only
  // end empty.
  speech->allowFetch = false;
  EXPECT_FALSE(QCoro::waitFor(m->speechToken())) << "no fetch may run";
}

// One invalid record discards the whole cached list, and in every case the stored bytes stay
// exactly as written.
TEST_F(AccountServicesTest, DestinationsCache) {
  struct Case {
    const char* what;
    std::optional<std::string> stored;
    std::vector<std::string> ids;
  };
  const std::string one = R"({"id":"d1","label":"Trips","longLabel":"My trips","href":"/t","group":"g",)"
                          R"("blurb":"b","deckEligible":true})";
  for (const Case& c : std::initializer_list<Case>{
           {"nothing stored", std::nullopt, {}},
           {"one valid record", "[" + one + "]", {"d1"}},
           {"one record lacks its id", "[" + one + R"(,{"label":"x"}])", {}},
           {"an object, not a list", one, {}},
           {"not JSON", "[{", {}},
       }) {
    if (c.stored)
      defaults().setData("wl.destinations.v1", *c.stored);
    else
      defaults().remove("wl.destinations.v1");
    auto m = makeModel();
    std::vector<std::string> ids;
    for (const auto& d : m->destinations()) ids.push_back(d.id);
    EXPECT_EQ(ids, c.ids) << c.what;
    if (!m->destinations().empty()) {
      // The record in `one` carries no sfSymbol, so "circle" here is what the model fills in.
      EXPECT_EQ(m->destinations()[0].sfSymbol, "circle") << c.what;
    }
    EXPECT_EQ(defaults().data("wl.destinations.v1"), c.stored) << c.what << ": the stored value stays";
  }
}

// The API base is pointed at the fake server in SetUp, before any model is built.
class HubLoadTest : public AccountServicesTest {
 protected:
  FakeServer server;
  void SetUp() override {
    AccountServicesTest::SetUp();
    apiBase = server.apiBase();
  }
};

// Three answers in a row: a good feed replaces the hub, a 500 keeps it and logs a failure, and a
// 401 on the current token ends the session.
TEST_F(HubLoadTest, SuccessReplacesTheFeedAndFailuresKeepIt) {
  vault->stored = session("tok-hub");
  auto m = model();
  server.route("GET", "/wendlow/api/today", Reply::json(R"({"entries":[],"counts":{"warning":3}})"));
  QCoro::waitFor(m->loadHub());
  ASSERT_TRUE(m->hub());
  EXPECT_EQ(m->hub()->counts.warning, 3);

  server.route("GET", "/wendlow/api/today", Reply::error(500, "down"));
  QCoro::waitFor(m->loadHub());
  ASSERT_TRUE(m->hub()) << "the previous feed stays on screen";
  EXPECT_EQ(m->hub()->counts.warning, 3);
  EXPECT_TRUE(
      std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("hub load failed: ", 0) == 0; }));

  server.route("GET", "/wendlow/api/today", Reply::error(401, "expired"));
  // Marking tok-hub as rejected makes the 401 count as one for the current session. `before`
  // limits the check to log lines this load writes.
  rejected->tokens.insert("tok-hub");
  auto before = log.size();
  QCoro::waitFor(m->loadHub());
  EXPECT_FALSE(m->session()) << "a 401 on the current token ends the session";
  for (std::size_t i = before; i < log.size(); ++i) EXPECT_EQ(log[i].rfind("hub load failed", 0), std::string::npos);
}

TEST_F(HubLoadTest, DreamsLoadLikeTheFeed) {
  vault->stored = session("tok-dreams");
  auto m = model();
  // The second answer drops "dreams", which makes it unreadable, so the boards shown before are
  // kept.
  server.route("GET", "/wendlow/api/dreams", Reply::json(R"({"boards":[{"id":"b1","title":"Someday"}],"dreams":[]})"));
  QCoro::waitFor(m->loadDreams());
  ASSERT_TRUE(m->dreams());
  ASSERT_EQ(m->dreams()->boards.size(), 1u);
  server.route("GET", "/wendlow/api/dreams", Reply::json(R"({"boards":[]})"));
  QCoro::waitFor(m->loadDreams());
  EXPECT_EQ(m->dreams()->boards.size(), 1u) << "an unreadable answer keeps the dreams shown";
  EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("dreams load failed: ", 0) == 0; }));
  m->signOut();
  EXPECT_FALSE(m->dreams());
}

// The route holds the reply until release is set, bounded by ten seconds. The sign-out in between
// makes the reply belong to a session that has ended.
TEST_F(HubLoadTest, AnAnswerForAnEndedSessionIsDropped) {
  vault->stored = session("tok-gone");
  auto m = model();
  std::promise<void> release;
  auto released = release.get_future().share();
  server.route("GET", "/wendlow/api/today", [released](const test::RecordedRequest&) {
    released.wait_for(10s);
    return Reply::json(R"({"entries":[],"counts":{"warning":1}})");
  });
  auto load = m->loadHub();
  // The test waits until the request has reached the server, so the sign-out lands while the load
  // is in flight.
  ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
  m->signOut();
  release.set_value();
  QCoro::waitFor(load);
  EXPECT_FALSE(m->hub());
}

}  // namespace
}  // namespace wendlow

namespace wendlow {
namespace {

using RowsFileTest = testing::AppModelTest;

// A missing file gives an empty string, the same as an empty file.
std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The rows file is written by a queue of its own; its log line comes back to the GUI thread.
void flushRows() {
  // The flush waits for the rows queue. processEvents then delivers the log line that the write
  // posted to the GUI thread.
  AppModel::flushVezuZevurRows();
  QCoreApplication::processEvents();
}

TEST_F(RowsFileTest, WrittenAfterTheFirstFrameAndAtEverySaveRemovedAtSignOut) {
  auto file = *VezuZevurRows::url();
  // A log line of a write an earlier test asked for may still be on its way to the GUI thread.
  flushRows();
  // Clearing after the flush keeps a late line from an earlier test out of this test's checks.
  log.clear();
  {
    auto m = makeModel();
    m->afterFirstFrame();
    flushRows();
    EXPECT_FALSE(std::filesystem::exists(file)) << "signed out, no override: nothing written";
    EXPECT_TRUE(
        std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("vezu zevur", 0) == 0; }));
  }
  vault->stored = session("tok-rows");
  auto m = makeModel();
  flushRows();
  EXPECT_FALSE(std::filesystem::exists(file)) << "the first frame does not wait for the rows";
  m->afterFirstFrame();
  flushRows();
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(readAll(file), "") << "no trips: an empty file";
  // A signed-in account with no trips still writes the file, just empty.
  EXPECT_TRUE(logged("vezu zevur: 0 rows written to " + std::filesystem::absolute(file).string()));

  m->apply(decodeJson<TripsResponse>(
      R"({"trips":[{"uuid":"t1","name":"Porto","start":"2026-04-01","end":"2026-04-03","location":"Porto",)"
      R"("imageUrl":"","isPast":false}],"past":[]})"));
  m->saveSnapshot();
  flushRows();
  std::string text = readAll(file);
  EXPECT_EQ(text.rfind("meta\t", 0), 0u) << "the stale-data row comes first";
  EXPECT_NE(text.find("wendlow://trip/t1"), std::string::npos);
  EXPECT_TRUE(logged("vezu zevur: 1 rows written to " + std::filesystem::absolute(file).string()));

  m->signOut();
  EXPECT_FALSE(std::filesystem::exists(file));

  // Rows still queued when the account signs out never reach the disk.
  m->adopt(session("tok-rows"), false);
  m->apply(decodeJson<TripsResponse>(
      R"({"trips":[{"uuid":"t2","name":"Faro","start":"2026-04-01","end":"2026-04-03","location":"Faro",)"
      R"("imageUrl":"","isPast":false}],"past":[]})"));
  // Twenty saves are queued, then the sign-out comes at once. No file after the flush shows that
  // rows still queued are dropped.
  for (int i = 0; i < 20; ++i) m->saveSnapshot();
  m->signOut();
  flushRows();
  EXPECT_FALSE(std::filesystem::exists(file));
  // The test waits for the refresh that adopt started, so it ends before the model is destroyed.
  testing::spinUntil([&] { return !m->isRefreshing(); });
}

// A sign-out of an earlier version whose process ended between its steps (killed at the snapshot's
// delete) left the old account's snapshot, its rows for the quick launcher, a temporary of a cut-short
// save and its mark in the defaults: a launch with nobody signed in removes them before anything reads
// them. A whole sign-out leaves no mark and no snapshot.
TEST_F(RowsFileTest, ASignOutCutShortIsFinishedAtTheNextLaunch) {
  const auto rows = *VezuZevurRows::url();
  const auto snapshot = *LaunchCache::url();
  const auto temporary = snapshot.parent_path() / ("." + snapshot.filename().string() + ".Ab12Cd");
  for (const auto& file : {rows, snapshot, temporary}) ASSERT_TRUE(AtomicFile::write(file, "old account's trips"));
  defaults().setBool("wl.account.signOutFilesPending", true);
  {
    auto m = makeModel();
    for (const auto& file : {rows, snapshot, temporary}) EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_FALSE(defaults().contains("wl.account.signOutFilesPending"));
    EXPECT_TRUE(
        logged("launch: an unfinished sign-out's files were removed: " + snapshot.string() + ", " + rows.string()));
  }

  vault->stored = session("tok-snap");
  auto m = makeModel();
  m->saveSnapshot();
  LaunchCache::flush();
  ASSERT_TRUE(std::filesystem::exists(snapshot));
  m->signOut();
  EXPECT_FALSE(std::filesystem::exists(snapshot)) << "removed before signOut returns";
  EXPECT_FALSE(defaults().contains("wl.account.signOutFilesPending"));
  // A finished sign-out leaves no mark file in any of the places a mark can be kept.
  for (const auto& place : SignOutMark::places()) EXPECT_FALSE(std::filesystem::exists(place)) << place;
  testing::spinUntil([&] { return !m->isRefreshing(); });
}

// A sign-out that cannot remove a file of the account keeps its mark and names the file; each launch
// tries again (and says so while it still fails), and the first that can removes it and clears the
// mark. What stops the removal here is a file that stays the very same file and cannot be unlinked.
TEST_F(RowsFileTest, FilesASignOutCouldNotRemoveAreRemovedAtTheFirstLaunchThatCan) {
  const auto rows = *VezuZevurRows::url();
  const auto snapshot = *LaunchCache::url();
  // A mark counts as pending if it sits in any one of its places.
  auto pending = [&] {
    for (const auto& place : SignOutMark::places())
      if (std::filesystem::exists(place)) return true;
    return false;
  };
  // Each file is blocked in turn, while the other must still be removed by the same sign-out.
  for (const auto& blocked : {snapshot, rows}) {
    SCOPED_TRACE(blocked);
    const auto other = blocked == rows ? snapshot : rows;
    const std::string left = "the signed-out account's files could not all be removed; left: " + blocked.string() +
                             " (tried again at the next launch)";
    log.clear();
    vault->stored = session("tok-left");
    std::optional<testing::Unremovable> hold;
    {
      auto m = makeModel();
      for (const auto& file : {rows, snapshot}) ASSERT_TRUE(AtomicFile::write(file, "old account's trips"));
      hold.emplace(blocked);
      // GTEST_SKIP ends the whole test, not just this pass of the loop.
      if (!hold->held()) GTEST_SKIP() << "this file system cannot hold a file in place";
      m->signOut();
      EXPECT_FALSE(std::filesystem::exists(other)) << "what can go, goes";
      EXPECT_TRUE(pending());
      EXPECT_TRUE(logged("signed out"));
      EXPECT_TRUE(logged("sign-out: " + left));
      testing::spinUntil([&] { return !m->isRefreshing(); });
    }
    // Each makeModel is a fresh launch. The model is dropped at once, since only the launch's
    // retry and its log line matter.
    makeModel();
    EXPECT_TRUE(pending());
    EXPECT_TRUE(logged("launch: " + left));

    // Once the file is released, the next launch removes it, clears the mark and logs the removal.
    hold->release();
    makeModel();
    EXPECT_FALSE(std::filesystem::exists(blocked));
    EXPECT_FALSE(pending());
    EXPECT_TRUE(logged("launch: an unfinished sign-out's files were removed: " + blocked.string()));
  }
}

TEST_F(RowsFileTest, TheToDoBoardTravelsThroughTheSnapshotAsTheCachedBoard) {
  auto board = WLTodoBoard::empty();
  board.badgeCount = 4;
  auto savedAt = clock.now() - std::chrono::hours(2);
  LaunchSnapshot stored;
  stored.account = "acct-1";
  stored.savedAt = clock.now();
  stored.todo = board;
  stored.todoSavedAt = savedAt;
  LaunchSnapshot::save(stored);
  LaunchCache::flush();

  vault->stored = session("tok-todo");
  auto m = makeModel();
  EXPECT_EQ(m->todoCached(), board);
  EXPECT_EQ(m->todoCachedAt(), savedAt);
  EXPECT_FALSE(m->todo()) << "the live board is not touched";

  m->saveSnapshot();  // no live board: the cached one is written again with its own time
  LaunchCache::flush();
  auto again = LaunchSnapshot::load("acct-1");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->todo, board);
  EXPECT_EQ(again->todoSavedAt, savedAt);

  auto live = WLTodoBoard::empty();
  live.badgeCount = 7;
  m->setTodo(live);
  m->setTodoLoadedAt(clock.now());
  m->saveSnapshot();
  LaunchCache::flush();
  again = LaunchSnapshot::load("acct-1");
  EXPECT_EQ(again->todo, live);
  EXPECT_EQ(again->todoSavedAt, clock.now());

  m->signOut();
  // Sign-out clears the live board, the cached board and the cached time.
  EXPECT_FALSE(m->todo() || m->todoCached() || m->todoCachedAt());
}

TEST_F(RowsFileTest, TheEnvironmentOverrideIsWrittenEvenSignedOut) {
  // The override has spaces around the path, so the model trims it. It is unset before the flush,
  // so the path must have been taken when afterFirstFrame queued the write.
  auto target = std::filesystem::path(std::getenv("HOME")) / "rows" / "launcher.tsv";
  ::setenv("WL_VEZUZEVUR_ROWS", ("  " + target.string() + " ").c_str(), 1);
  auto m = makeModel();
  m->afterFirstFrame();
  ::unsetenv("WL_VEZUZEVUR_ROWS");
  flushRows();
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(readAll(target), "");
  // Only the override is written; the default rows file stays absent while signed out.
  EXPECT_FALSE(std::filesystem::exists(*VezuZevurRows::url()));
}

}  // namespace
}  // namespace wendlow
