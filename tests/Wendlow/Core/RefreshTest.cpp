#include "WendlowKit/Coding/Json.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "AppModelFixture.h"
#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Window/MacShortcutsSheet.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/Platform/UrlOpener.h"
#include "support/FakeServer.h"
#include "support/Fixtures.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::fixture;
using test::RecordedRequest;
using test::Reply;
using testing::session;
using testing::spinUntil;

// The request core's own record of tokens that drew a 401.
struct AuthSignalTokens final : RejectedTokens {
  bool isRejected(const std::string& token) const override { return WLAuthSignal::isRejected(token); }
};

// Lets the test hold server answers until it opens the gate (or the server stops).
class Gate {
 public:
  // The server's handler threads may still be waking up in pass() when a test ends: the gate
  // opens and waits for them to leave before its mutex and condition go away.
  ~Gate() {
    open();
    std::unique_lock lock(m_);
    cv_.wait_for(lock, 10s, [this] { return left_ == waiting_; });
  }
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  /// Waits at most 10 s; false when the gate stayed shut.
  bool pass() {
    std::unique_lock lock(m_);
    ++waiting_;
    cv_.notify_all();
    bool opened = cv_.wait_for(lock, 10s, [this] { return open_; });
    ++left_;
    cv_.notify_all();
    return opened;
  }
  /// Waits until `n` requests are held here (at most 10 s).
  bool holding(int n) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 10s, [&] { return waiting_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
  int waiting_ = 0;
  int left_ = 0;
};

std::string tripJson(const std::string& id, const std::string& end = "2026-04-02") {
  return R"({"uuid":")" + id + R"(","name":"Trip )" + id + R"(","start":"2026-04-01","end":")" + end +
         R"(","location":"Lisbon","imageUrl":"","isPast":false})";
}

std::string tripsJson(std::initializer_list<std::string> ids) {
  std::string out = R"({"trips":[)";
  bool first = true;
  for (const auto& id : ids) {
    if (!first) out += ",";
    out += tripJson(id);
    first = false;
  }
  return out + R"(],"past":[]})";
}

class RefreshTest : public testing::AppModelTest {
 protected:
  FakeServer server;
  const std::string base = "/wendlow/api/v1/";

  void SetUp() override {
    AppModelTest::SetUp();
    apiBase = server.apiBase();
    rejectedTokens = std::make_shared<AuthSignalTokens>();
  }
  void TearDown() override {
    LaunchCache::flush();
    AppModelTest::TearDown();
  }

  // Answers all seven requests for one account; `hold` routes wait on the gate first.
  void serveAccount(const std::string& trips, Gate* gate = nullptr, std::set<std::string> hold = {}) {
    auto route = [&](const std::string& method, const std::string& path, Reply reply) {
      bool held = hold.count(path) > 0;
      server.route(method, path, [reply, gate, held](const RecordedRequest&) {
        if (held && gate) gate->pass();
        return reply;
      });
    };
    route("GET", base + "me/trips", Reply::json(trips));
    route("GET", base + "me/today", Reply::json(fixture("me-today.json")));
    route("GET", base + "me", Reply::json(fixture("me.json")));
    route("GET", base + "me/workspace", Reply::json(fixture("me-workspace.json")));
    route("GET", base + "me/view-prefs", Reply::json(fixture("me-view-prefs.json")));
    route("GET", "/wendlow/api/today", Reply::json(fixture("today-hub.json")));
    route("GET", "/wendlow/api/todo/badge", Reply::json(fixture("todo-badge.json")));
    // Every trip has its detail: a pass's prefetch that drew a 404 would ask for the lists again, at a
    // moment of its own, behind a test's count of list requests.
    server.setFallback([details = base + "me/trip/"](const RecordedRequest& r) {
      if (r.method != "GET" || !r.path.starts_with(details)) return Reply::error(404, "not found");
      const std::string id = r.path.substr(details.size());
      return Reply::json(R"({"uuid":")" + id + R"(","name":"Trip )" + id + R"("})");
    });
  }

  // A detail of the trip `id` kept from an earlier run, saved now.
  void keepCachedDetail(AppModel& model, const std::string& id, const std::string& name) {
    Trip cached;
    cached.uuid = id;
    cached.name = name;
    model.setTripDetails({{id, cached}});
    model.setTripDetailSavedAt({{id, clock.now()}});
  }
  std::size_t requestsTo(const std::string& path) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }
};

TEST_F(RefreshTest, SevenRequestsInParallelWithTripsAppliedFirst) {
  Gate gate;
  serveAccount(tripsJson({"a", "b"}), &gate,
               {base + "me/today", base + "me", base + "me/workspace", base + "me/view-prefs", "/wendlow/api/today",
                "/wendlow/api/todo/badge"});
  // The trips answer waits too, so that "loading" is seen before it can arrive.
  Gate tripsGate;
  server.route("GET", base + "me/trips", [&tripsGate, trips = tripsJson({"a", "b"})](const RecordedRequest&) {
    tripsGate.pass();
    return Reply::json(trips);
  });
  vault->stored = session("tok-seven");
  auto model = makeModel();
  auto task = model->refresh();
  EXPECT_TRUE(model->loading()) << "no trips shown yet";
  ASSERT_TRUE(tripsGate.holding(1));
  ASSERT_TRUE(gate.holding(6)) << "the six other requests are all in flight at once";
  tripsGate.open();
  ASSERT_TRUE(spinUntil([&] { return model->trips().size() == 2; })) << "trips are applied before the rest";
  EXPECT_FALSE(model->loading());
  EXPECT_FALSE(model->today()) << "the other answers wait";
  gate.open();
  QCoro::waitFor(task);
  EXPECT_TRUE(model->today());
  EXPECT_EQ(model->todoBadge(), 2);
  ASSERT_TRUE(model->workspace());
  EXPECT_EQ(model->workspace()->pending, 1);
  EXPECT_EQ(model->viewPrefs().currency, "EUR");
  EXPECT_EQ(model->viewPrefs().tripCalendarDays, 4);
  ASSERT_TRUE(model->hub());
  EXPECT_EQ(model->hub()->counts.critical, 1);
  EXPECT_TRUE(model->lastRefreshAt());
  EXPECT_FALSE(model->isRefreshing());
  EXPECT_TRUE(logged("refresh ok: 2 upcoming, 0 past"));
  for (const auto& r : server.requests()) EXPECT_EQ(r.header("authorization"), "Bearer tok-seven") << r.path;
  LaunchCache::flush();
  auto saved = LaunchSnapshot::load("acct-1");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->todoBadge, 2);
  ASSERT_TRUE(saved->viewPrefs && saved->hub);
  EXPECT_EQ(saved->viewPrefs->currency, "EUR");
  EXPECT_EQ(saved->hub->counts.critical, 1);
}

// A launch from a saved snapshot shows its trips at once; once the first frame is up, trips older
// than a trip detail may be are brought up to date behind them, with no loading state.
TEST_F(RefreshTest, AStaleSnapshotIsRefreshedBehindTheFirstFrame) {
  struct Case {
    const char* why;
    std::chrono::seconds age;
    Reply trips;
    bool refreshes;
    std::vector<std::string> shownAfter;
    bool error;
  } cases[] = {
      {"older than 600 s", 601s, Reply::json(tripsJson({"a", "b"})), true, {"a", "b"}, false},
      {"exactly 600 s old is fresh", 600s, Reply::json(tripsJson({"a", "b"})), false, {"old"}, false},
      {"saved in the future (the clock was set back) is stale",
       -3600s,
       Reply::json(tripsJson({"a", "b"})),
       true,
       {"a", "b"},
       false},
      {"a failure keeps the saved trips and says so", 3600s, Reply::error(500, "down"), true, {"old"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    serveAccount(tripsJson({"a", "b"}));
    server.route("GET", base + "me/trips", c.trips);
    LaunchSnapshot saved;
    saved.account = "acct-1";
    saved.savedAt = clock.now() - c.age;
    saved.trips = TripsResponse{};
    saved.trips->trips.push_back(TripSummary{});
    saved.trips->trips.back().uuid = "old";
    saved.trips->trips.back().start = "2026-04-01";
    saved.trips->trips.back().end = "2026-04-02";
    LaunchSnapshot::save(saved);
    LaunchCache::flush();
    vault->stored = session("tok-stale");
    auto model = makeModel();
    ASSERT_EQ(model->trips().size(), 1u);
    testing::Changes changes(*model);
    const auto before = requestsTo(base + "me/trips");
    model->afterFirstFrame();
    EXPECT_EQ(model->isRefreshing(), c.refreshes);
    ASSERT_TRUE(spinUntil([&] { return !model->isRefreshing(); }));
    EXPECT_EQ(requestsTo(base + "me/trips") - before, c.refreshes ? 1u : 0u);
    std::vector<std::string> shown;
    for (const auto& t : model->trips()) shown.push_back(t.uuid);
    EXPECT_EQ(shown, c.shownAfter);
    EXPECT_EQ(changes.of(AppModel::Field::loading), 0) << "no loading state over trips on screen";
    EXPECT_EQ(model->loadError().has_value(), c.error);
    model->afterFirstFrame();
    EXPECT_FALSE(model->isRefreshing()) << "once per launch";
    model.reset();
    LaunchCache::flush();
  }
}

TEST_F(RefreshTest, CallsDuringAPassJoinIt) {
  Gate gate;
  serveAccount(tripsJson({"a"}), &gate, {base + "me/trips"});
  vault->stored = session("tok-join");
  auto model = makeModel();
  auto first = model->refresh();
  auto second = model->refresh();
  ASSERT_TRUE(gate.holding(1));
  gate.open();
  QCoro::waitFor(first);
  QCoro::waitFor(second);
  EXPECT_EQ(requestsTo(base + "me/trips"), 1u);
  QCoro::waitFor(model->refresh());
  EXPECT_EQ(requestsTo(base + "me/trips"), 2u) << "once the pass ended, a new call starts a new one";
}

TEST_F(RefreshTest, TodayFailureKeepsTheNewTripsAndRecordsTheFailure) {
  serveAccount(tripsJson({"a"}));
  server.route("GET", base + "me/today", Reply::error(500, "boom"));
  server.route("GET", base + "me", Reply::error(503, "busy"));
  vault->stored = session("tok-today");
  auto model = makeModel();
  QCoro::waitFor(model->refresh());
  EXPECT_EQ(model->trips().size(), 1u);
  EXPECT_FALSE(model->today());
  ASSERT_TRUE(model->loadError());
  EXPECT_FALSE(model->loadError()->empty());
  EXPECT_FALSE(model->lastRefreshAt());
  EXPECT_FALSE(model->loading());
  EXPECT_TRUE(
      std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("refresh failed: ", 0) == 0; }));
  LaunchCache::flush();
  EXPECT_FALSE(LaunchSnapshot::load("acct-1")) << "a failed pass saves no snapshot";
  FailureRecords::State records;
  FailureRecords::shared().queue().sync([&] { records = FailureRecords::shared().load(); });
  ASSERT_FALSE(records.pending.empty());
  EXPECT_EQ(records.pending.back().feature, "sync");
  EXPECT_EQ(records.pending.back().event, "action_failed");
  EXPECT_EQ(records.pending.back().code, "WLError.500");
}

TEST_F(RefreshTest, OtherFailuresAreIgnoredOneByOne) {
  serveAccount(tripsJson({"a"}));
  server.route("GET", base + "me", Reply::error(500, "boom"));
  server.route("GET", "/wendlow/api/todo/badge", Reply::json("[1]"));
  vault->stored = session("tok-other");
  auto model = makeModel();
  QCoro::waitFor(model->refresh());
  EXPECT_FALSE(model->me());
  EXPECT_EQ(model->todoBadge(), 0);
  EXPECT_FALSE(model->loadError());
  EXPECT_TRUE(logged("refresh ok: 1 upcoming, 0 past"));
}

TEST_F(RefreshTest, TripsFailureCancelsTheOtherRequests) {
  Gate gate;
  serveAccount(tripsJson({}), &gate,
               {base + "me/today", base + "me", base + "me/workspace", base + "me/view-prefs", "/wendlow/api/today",
                "/wendlow/api/todo/badge"});
  server.route("GET", base + "me/trips", [&gate](const RecordedRequest&) {
    gate.holding(6);  // answer only once the others are under way
    return Reply::error(500, "boom");
  });
  vault->stored = session("tok-cancel");
  auto model = makeModel();
  auto task = model->refresh();
  ASSERT_TRUE(spinUntil([&] { return task.isReady(); })) << "the pass ends while six answers are still held";
  EXPECT_TRUE(model->loadError());
  gate.open();
}

TEST_F(RefreshTest, UnauthorizedOnTheCurrentTokenEndsTheSession) {
  serveAccount(tripsJson({"a"}));
  server.route("GET", base + "me/trips", Reply::error(401, "expired"));
  vault->stored = session("tok-401");
  auto model = makeModel();
  QSignalSpy keyring(model.get(), &AppModel::keyringSignInRequested);
  QCoro::waitFor(model->refresh());
  EXPECT_FALSE(model->session());
  EXPECT_FALSE(model->loadError()) << "an expired session shows no load error";
  EXPECT_TRUE(logged("refresh: session expired"));
  EXPECT_EQ(defaults().string("wl.account.reauthEmail"), "pat@example.com");
  EXPECT_EQ(keyring.count(), 1);
}

TEST_F(RefreshTest, SignOutDuringAPassDropsItsAnswers) {
  Gate gate;
  serveAccount(tripsJson({"a"}), &gate, {base + "me/trips"});
  vault->stored = session("tok-out");
  auto model = makeModel();
  auto task = model->refresh();
  ASSERT_TRUE(gate.holding(1));
  model->signOut();
  gate.open();
  QCoro::waitFor(task);
  EXPECT_TRUE(model->trips().empty());
  EXPECT_FALSE(model->lastTripsResponse());
  EXPECT_FALSE(model->loading());
  LaunchCache::flush();
  EXPECT_FALSE(std::filesystem::exists(*LaunchCache::url()));
}

TEST_F(RefreshTest, SignInAsAnotherAccountDuringAPassShowsOnlyTheNewAccount) {
  Gate gate;
  // Each account gets its own answers, told apart by the bearer token.
  server.route("GET", base + "me/trips", [&gate](const RecordedRequest& r) {
    if (r.header("authorization") == "Bearer tok-a") {
      gate.pass();
      return Reply::json(tripsJson({"a-trip"}));
    }
    return Reply::json(tripsJson({"b-trip"}));
  });
  server.route("GET", base + "me/today", Reply::json(R"({"day":"2026-03-05","isToday":true,"sections":[]})"));
  server.setFallback([](const RecordedRequest&) { return Reply::json(R"({"principals":[],"pending":0})"); });
  vault->stored = session("tok-a", "a@example.com", "acct-a");
  auto model = makeModel();
  auto passA = model->refresh();
  ASSERT_TRUE(gate.holding(1));
  model->adopt(session("tok-b", "b@example.com", "acct-b"), false);  // starts B's own pass
  ASSERT_TRUE(spinUntil([&] { return !model->trips().empty() && !model->isRefreshing(); }));
  gate.open();
  QCoro::waitFor(passA);
  ASSERT_EQ(model->trips().size(), 1u);
  EXPECT_EQ(model->trips()[0].uuid, "b-trip");
  LaunchCache::flush();
  EXPECT_FALSE(LaunchSnapshot::load("acct-a"));
  auto saved = LaunchSnapshot::load("acct-b");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->trips->trips[0].uuid, "b-trip");
}

TEST_F(RefreshTest, OneFetchPerTripAndNoneAfterSignOut) {
  Gate gate;
  server.route("GET", base + "me/trip/x", [&gate](const RecordedRequest&) {
    gate.pass();
    return Reply::json(R"({"uuid":"x","name":"Lisbon"})");
  });
  vault->stored = session("tok-detail");
  auto model = makeModel();
  auto first = model->tripDetail("x");
  auto second = model->tripDetail("x");
  ASSERT_TRUE(gate.holding(1));
  EXPECT_TRUE(model->isFetchingDetail("x"));
  gate.open();
  auto a = QCoro::waitFor(first);
  auto b = QCoro::waitFor(second);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->name, "Lisbon");
  EXPECT_EQ(b->name, "Lisbon");
  EXPECT_EQ(requestsTo(base + "me/trip/x"), 1u);
  EXPECT_FALSE(model->tripDetailNeedsRefresh("x"));
  QCoro::waitFor(model->tripDetail("x"));
  EXPECT_EQ(requestsTo(base + "me/trip/x"), 1u) << "a fresh cached trip costs no request";

  Gate late;
  server.route("GET", base + "me/trip/y", [&late](const RecordedRequest&) {
    late.pass();
    return Reply::json(R"({"uuid":"y","name":"Porto"})");
  });
  auto pending = model->tripDetail("y");
  ASSERT_TRUE(late.holding(1));
  model->signOut();
  EXPECT_FALSE(model->isFetchingDetail("y")) << "sign-out forgets fetches under way";
  late.open();
  EXPECT_FALSE(QCoro::waitFor(pending));
  EXPECT_TRUE(model->tripDetails().empty()) << "a fetch that ends after sign-out leaves nothing behind";
}

// Callers that joined a refresh pass or a detail fetch end when the model goes away under them; only
// the callers that started the requests wait for their answers (and then drop them).
TEST_F(RefreshTest, JoinedCallersEndWhenTheModelGoesAway) {
  Gate gate;
  serveAccount(tripsJson({"a"}), &gate, {base + "me/trips"});
  server.route("GET", base + "me/trip/x", [&gate](const RecordedRequest&) {
    gate.pass();
    return Reply::json(R"({"uuid":"x","name":"Lisbon"})");
  });
  vault->stored = session("tok-gone");
  auto model = makeModel();
  auto pass = model->refresh();
  auto joinedPass = model->refresh();
  auto fetch = model->tripDetail("x");
  auto joinedFetch = model->tripDetail("x");
  ASSERT_TRUE(gate.holding(2));
  model.reset();
  EXPECT_TRUE(joinedPass.isReady()) << "a caller waiting for the pass ends with the model";
  ASSERT_TRUE(joinedFetch.isReady()) << "a caller waiting for the shared fetch ends with the model";
  EXPECT_FALSE(QCoro::waitFor(joinedFetch));
  gate.open();
  EXPECT_FALSE(QCoro::waitFor(fetch));
  QCoro::waitFor(pass);
}

TEST_F(RefreshTest, FailedDetailFetchIsLoggedAndKeepsTheStaleTrip) {
  server.route("GET", base + "me/trip/z", Reply::error(503, "later"));
  vault->stored = session("tok-fail");
  auto model = makeModel();
  Trip old;
  old.uuid = "z";
  model->setTripDetails({{"z", old}});
  model->setStaleTripDetails({"z"});
  EXPECT_FALSE(QCoro::waitFor(model->tripDetail("z")));
  EXPECT_TRUE(logged("trip load failed (z): WLError.server status=503 later"));
  EXPECT_EQ(model->tripDetails().count("z"), 1u);
  EXPECT_TRUE(model->tripDetailNeedsRefresh("z"));
}

// A trip that the lists keep naming while its detail answers 404 (a list cache, a server slow to agree
// with itself): the 404 asks for the lists again once, and the passes that 404s start leave the trip
// alone. Each refresh asked for (the person, the schedule) asks for its detail once more, and costs no
// more list requests than its own; nothing is sent while nobody asks. The cached detail stays as it was.
TEST_F(RefreshTest, ATripListedButNotFoundIsNotAskedForInALoop) {
  const std::string lists = base + "me/trips", detailA = base + "me/trip/a";
  serveAccount(tripsJson({"a", "b"}));
  server.route("GET", detailA, Reply::error(404, "Trip not found."));
  server.route("GET", base + "me/trip/b", Reply::json(R"({"uuid":"b","name":"Porto"})"));
  vault->stored = session("tok-missing");
  auto model = makeModel();
  keepCachedDetail(*model, "a", "Lisbon as it was");
  // Turns the event loop until no refresh and no detail fetch runs (a chain of refreshes never rests).
  const auto settle = [&] {
    return spinUntil([&] {
      return requestsTo(lists) > 8 ||
             (!model->isRefreshing() && !model->isFetchingDetail("a") && !model->isFetchingDetail("b"));
    });
  };
  const auto counts = [&] { return std::pair(requestsTo(lists), requestsTo(detailA)); };
  using Counts = std::pair<std::size_t, std::size_t>;
  // "Try again": the trip, or none when the fetch failed.
  const auto retry = [&]() -> QCoro::Task<std::optional<Trip>> {
    try {
      auto fetch = model->retryTripDetail("a");
      Trip trip = co_await fetch;
      co_return trip;
    } catch (...) {
      co_return std::nullopt;
    }
  };

  QCoro::waitFor(model->refresh());
  ASSERT_TRUE(settle());
  EXPECT_EQ(counts(), Counts(2, 1)) << "the lists once more, the detail once";
  EXPECT_TRUE(model->tripDetailMissing("a"));
  EXPECT_TRUE(logged("prefetch: 1/2 trip details ready before the tap"));
  ASSERT_EQ(model->tripDetails().count("a"), 1u) << "a failed fetch leaves the cache alone";
  EXPECT_EQ(model->tripDetails().at("a").name, "Lisbon as it was");
  EXPECT_TRUE(model->staleTripDetails().count("a"));

  // Each refresh with the same lists asks for the trip's detail once, and for no more lists.
  for (std::size_t press = 1; press <= 3; ++press) {
    QCoro::waitFor(model->refresh());
    ASSERT_TRUE(settle());
    EXPECT_EQ(counts(), Counts(2 + press, 1 + press)) << "refresh " << press;
    EXPECT_TRUE(model->tripDetailMissing("a"));
  }
  // Nobody asks: nothing runs, and nothing is waiting to start.
  EXPECT_FALSE(model->isRefreshing());
  EXPECT_EQ(model->tripDetails().at("a").name, "Lisbon as it was");

  // Changed lists may agree with the detail now: it is asked for once, and a 404 again asks no more lists.
  server.route("GET", lists, Reply::json(tripsJson({"a", "b", "c"})));
  server.route("GET", base + "me/trip/c", Reply::json(R"({"uuid":"c","name":"Faro"})"));
  QCoro::waitFor(model->refresh());
  ASSERT_TRUE(settle());
  EXPECT_EQ(counts(), Counts(6, 5));
  EXPECT_TRUE(model->tripDetailMissing("a"));

  // The person asks again: fetched, and its 404 asks for the lists once more.
  EXPECT_FALSE(QCoro::waitFor(retry()));
  ASSERT_TRUE(settle());
  EXPECT_EQ(counts(), Counts(7, 6));

  // Once the detail loads, the trip is like any other again.
  server.route("GET", detailA, Reply::json(R"({"uuid":"a","name":"Lisbon"})"));
  auto loaded = QCoro::waitFor(retry());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->name, "Lisbon");
  EXPECT_FALSE(model->tripDetailMissing("a"));
  EXPECT_FALSE(model->tripDetailNeedsRefresh("a"));
}

// A detail that answered 404 once and then answers again (the server was briefly wrong, the trip came
// back): the 404's own pass leaves it alone, and the next refresh asked for fetches it; the copy from
// before the 404 gives way to the new one.
TEST_F(RefreshTest, ADetailThatAnsweredNotFoundOnceIsFetchedByTheNextRefresh) {
  const std::string lists = base + "me/trips", detailA = base + "me/trip/a";
  serveAccount(tripsJson({"a"}));
  auto refused = std::make_shared<std::atomic<bool>>(false);
  server.route("GET", detailA, [refused](const RecordedRequest&) {
    if (!refused->exchange(true)) return Reply::error(404, "Trip not found.");
    return Reply::json(R"({"uuid":"a","name":"Lisbon again"})");
  });
  vault->stored = session("tok-back");
  auto model = makeModel();
  keepCachedDetail(*model, "a", "Lisbon as it was");
  const auto settle = [&] {
    return spinUntil(
        [&] { return requestsTo(lists) > 8 || (!model->isRefreshing() && !model->isFetchingDetail("a")); });
  };

  QCoro::waitFor(model->refresh());
  ASSERT_TRUE(settle());
  ASSERT_EQ(requestsTo(detailA), 1u);
  EXPECT_EQ(requestsTo(lists), 2u) << "the 404 asked for the lists once more, and that pass left the trip alone";
  EXPECT_EQ(model->tripDetails().at("a").name, "Lisbon as it was");

  QCoro::waitFor(model->refresh());
  ASSERT_TRUE(spinUntil([&] { return model->tripDetails().at("a").name == "Lisbon again"; }))
      << requestsTo(detailA) << " requests for the detail";
  ASSERT_TRUE(settle());
  EXPECT_EQ(requestsTo(detailA), 2u);
  EXPECT_EQ(requestsTo(lists), 3u);
  EXPECT_FALSE(model->tripDetailMissing("a"));
  EXPECT_FALSE(model->tripDetailNeedsRefresh("a"));
}

// A refresh asked for while the pass that a 404 started runs joins that pass, whose prefetch then asks
// for the trip too: the press is not lost.
TEST_F(RefreshTest, ARefreshAskedForDuringTheNotFoundPassAsksForTheTrip) {
  const std::string lists = base + "me/trips", detailA = base + "me/trip/a";
  Gate gate;
  serveAccount(tripsJson({"a"}));
  // The second list request (the pass the 404 starts) waits for the gate.
  auto listed = std::make_shared<std::atomic<int>>(0);
  server.route("GET", lists, [&gate, listed, trips = tripsJson({"a"})](const RecordedRequest&) {
    if ((*listed)++ == 1) gate.pass();
    return Reply::json(trips);
  });
  server.route("GET", detailA, Reply::error(404, "Trip not found."));
  vault->stored = session("tok-join");
  auto model = makeModel();
  QCoro::waitFor(model->refresh());
  // The event loop turns meanwhile: the prefetch's 404 comes in and starts the pass.
  ASSERT_TRUE(spinUntil([&] { return *listed >= 2; })) << "the 404 started a pass";
  ASSERT_TRUE(model->isRefreshing());
  EXPECT_TRUE(model->tripDetailMissing("a"));
  auto pressed = model->refresh();
  gate.open();
  QCoro::waitFor(pressed);
  ASSERT_TRUE(spinUntil([&] { return !model->isRefreshing() && !model->isFetchingDetail("a"); }));
  EXPECT_EQ(requestsTo(detailA), 2u) << "the joined pass asked for the trip once";
  EXPECT_EQ(requestsTo(lists), 2u) << "and its 404 asked for no more lists";
}

// A detail can answer 404 while a pass still waits for its other answers, its lists read before the
// trip went (on a busy machine the prefetch's answer can even be in before the pass ends). Joining that
// pass would keep the gone trip listed: the lists are asked once more after it.
TEST_F(RefreshTest, ANotFoundDuringAPassAsksForTheListsAfterIt) {
  const std::string lists = base + "me/trips";
  Gate gate;
  serveAccount(tripsJson({"a"}), &gate, {base + "me/today"});
  server.route("GET", base + "me/trip/a", Reply::error(404, "Trip not found."));
  vault->stored = session("tok-gone");
  auto model = makeModel();
  auto pass = model->refresh();
  ASSERT_TRUE(gate.holding(1));
  ASSERT_TRUE(spinUntil([&] { return model->trips().size() == 1; })) << "the lists answered first";
  EXPECT_FALSE(QCoro::waitFor(model->tripDetail("a")));
  EXPECT_TRUE(model->isRefreshing());
  server.route("GET", lists, Reply::json(tripsJson({})));
  gate.open();
  QCoro::waitFor(pass);
  ASSERT_TRUE(spinUntil([&] { return !model->isRefreshing() && model->trips().empty(); }))
      << "the trip is still listed after " << requestsTo(lists) << " list requests";
  EXPECT_EQ(requestsTo(lists), 2u);
  EXPECT_EQ(requestsTo(base + "me/trip/a"), 1u);
}

// Lists that name the upcoming trip under a new id on every answer, each id's detail answering 404 (a
// proxy that rewrites ids, a server that makes them up): every 404 is of a trip never refused before, so
// only a bound per refresh asked for keeps each pass from starting the next. A refresh costs its own pass
// and the one its 404 asks for; watched idle, nothing follows. The next refresh asked for costs the same.
TEST_F(RefreshTest, ListsNamingNewTripsOnEveryAnswerDoNotChainPasses) {
  const std::string lists = base + "me/trips", details = base + "me/trip/";
  serveAccount(tripsJson({}));
  auto listed = std::make_shared<std::atomic<int>>(0);
  server.route("GET", lists, [listed](const RecordedRequest&) {
    return Reply::json(tripsJson({"renamed-" + std::to_string((*listed)++)}));
  });
  server.route("GET", details + "*", Reply::error(404, "Trip not found."));
  vault->stored = session("tok-renamed");
  auto model = makeModel();
  const auto detailRequests = [&] {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path.starts_with(details);
    return n;
  };
  // Until the passes rest (or clearly chain), then a second of nobody asking.
  const auto settleThenIdle = [&](std::size_t lastDetails) {
    const bool rested = spinUntil([&] {
      return requestsTo(lists) > 12 || (detailRequests() >= lastDetails && !model->isRefreshing() &&
                                        !model->isFetchingDetail("renamed-" + std::to_string(*listed - 1)));
    });
    spinUntil([] { return false; }, 1s);
    return rested;
  };

  for (std::size_t press = 1; press <= 2; ++press) {
    QCoro::waitFor(model->refresh());
    ASSERT_TRUE(settleThenIdle(2 * press));
    EXPECT_EQ(requestsTo(lists), 2 * press) << "refresh " << press << ": its pass and one more";
    EXPECT_EQ(detailRequests(), 2 * press) << "refresh " << press << ": the one trip of each pass";
    EXPECT_FALSE(model->isRefreshing());
  }
}

TEST_F(RefreshTest, MagicLinksNeedConsentUnlessAwaited) {
  server.route("POST", base + "auth/magic", [](const RecordedRequest& r) {
    if (r.body.find("\"t\":\"good\"") == std::string::npos) return Reply::error(400, "used");
    return Reply::json(R"({"token":"tok-magic","email":"pat@example.com","account":"acct-1"})");
  });
  serveAccount(tripsJson({}));
  auto model = makeModel();
  const std::string link = "https://wendlow.app/auth/magic?email=pat%40example.com&t=good&email=other%40x.y";

  confirmAnswer = false;
  model->open(link);
  ASSERT_TRUE(spinUntil([&] { return logged("magic link declined"); }));
  EXPECT_EQ(confirmations, (std::vector<std::string>{"pat@example.com"})) << "the first e-mail is the one named";
  EXPECT_EQ(server.requestCount(), 0u);

  awaitedEmail = "Pat@Example.com";
  model->open(link);
  ASSERT_TRUE(spinUntil([&] { return model->session().has_value(); }));
  EXPECT_EQ(confirmations.size(), 1u) << "the sign-in window waited for this address: no question";
  EXPECT_EQ(model->session()->token, "tok-magic");

  model->open(link);
  EXPECT_TRUE(logged("magic link tapped while signed in; ignoring"));

  model->signOut();
  awaitedEmail.reset();
  confirmAnswer = true;
  model->open("https://wendlow.app/auth/magic?email=pat%40example.com&t=spent");
  ASSERT_TRUE(spinUntil([&] { return model->loadError().has_value(); }));
  EXPECT_EQ(*model->loadError(), "That sign-in link expired or was already used. Request a new code.");
  EXPECT_FALSE(model->session());
}

// A magic link that comes while the launch's read or a sign-in's save has not heard from the keyring is not
// spent: it is held, and acted on once the keyring has answered (or the sign-in went on without it).
TEST_F(RefreshTest, AMagicLinkWaitsForTheKeyringAndIsNeverSpentAndDropped) {
  server.route("POST", base + "auth/magic",
               Reply::json(R"({"token":"tok-magic","email":"pat@example.com","account":"acct-1"})"));
  serveAccount(tripsJson({}));
  const std::string link = "https://wendlow.app/auth/magic?email=pat%40example.com&t=once";
  for (bool storedSession : {false, true}) {
    SCOPED_TRACE(storedSession ? "the keyring holds a session" : "nobody stored");
    log.clear();
    vault->stored = storedSession ? std::optional(session("tok-stored")) : std::nullopt;
    vault->holdLoads = true;
    auto model = makeModelWith([](AppServices& s) { s.launchSessionWait = std::chrono::milliseconds(1); });
    ASSERT_TRUE(model->sessionReadPending());
    const auto spentBefore = requestsTo(base + "auth/magic");
    EXPECT_TRUE(model->openLink(link)) << "the window comes forward, saying what it waits for";
    EXPECT_TRUE(logged("magic link held until the keyring answers"));
    EXPECT_EQ(requestsTo(base + "auth/magic"), spentBefore) << "not spent while the keyring has not answered";
    vault->holdLoads = false;
    vault->heldLoad({vault->stored, true});
    if (storedSession) {
      EXPECT_TRUE(logged("magic link tapped while signed in; ignoring"));
      EXPECT_EQ(model->session()->token, "tok-stored");
      EXPECT_EQ(requestsTo(base + "auth/magic"), spentBefore);
    } else {
      ASSERT_TRUE(spinUntil([&] { return model->session().has_value(); }));
      EXPECT_EQ(model->session()->token, "tok-magic");
    }
    EXPECT_FALSE(logged("sign-in dropped: the keyring has not answered yet"));
  }
  // During a sign-in's save: held, then found signed in.
  vault->stored.reset();
  vault->saveAnswer.reset();
  auto model = makeModel();
  log.clear();
  model->adopt(session("tok-first"), false);
  ASSERT_TRUE(model->sessionSaving());
  model->open(link);
  EXPECT_TRUE(logged("magic link held until the keyring answers"));
  vault->heldSave({});
  QCoreApplication::processEvents();
  EXPECT_EQ(model->session()->token, "tok-first");
  EXPECT_TRUE(logged("magic link tapped while signed in; ignoring"));
  vault->saveAnswer = SessionVault::Answer{};
}

// Links that come while the keyring has not answered: the latest wins. One sent earlier is asked about no more
// (a new code was asked for since, and the older one is spent or runs out), and the newest is not lost behind it.
TEST_F(RefreshTest, TheLatestMagicLinkHeldForTheKeyringWins) {
  server.route("POST", base + "auth/magic", [](const RecordedRequest& r) {
    if (r.body.find("\"t\":\"new\"") == std::string::npos) return Reply::error(401, "expired");
    return Reply::json(R"({"token":"tok-magic","email":"pat@example.com","account":"acct-1"})");
  });
  serveAccount(tripsJson({}));
  vault->holdLoads = true;
  auto model = makeModelWith([](AppServices& s) { s.launchSessionWait = std::chrono::milliseconds(1); });
  ASSERT_TRUE(model->sessionReadPending());
  for (const char* link : {"https://wendlow.app/auth/magic?email=pat%40example.com&t=old",
                           "https://wendlow.app/auth/magic?email=sam%40example.com&t=other",
                           "https://wendlow.app/auth/magic?email=pat%40example.com&t=new"})
    EXPECT_TRUE(model->openLink(link));
  EXPECT_TRUE(logged("magic link dropped: a newer one came while the keyring had not answered"));
  holdConfirmations = true;  // the question stays up until the person answers, as the app's own does
  vault->holdLoads = false;
  vault->heldLoad({std::nullopt, true});
  EXPECT_EQ(confirmations, (std::vector<std::string>{"pat@example.com"})) << "asked once";
  ASSERT_EQ(heldConfirmations.size(), 1u);
  heldConfirmations[0](true);
  ASSERT_TRUE(spinUntil([&] { return model->session() || model->loadError(); }));
  ASSERT_TRUE(model->session()) << "the link asked about is not the latest";
  EXPECT_EQ(model->session()->token, "tok-magic");
  EXPECT_EQ(requestsTo(base + "auth/magic"), 1u);
  for (const auto& r : server.requests()) {
    if (r.path == base + "auth/magic") {
      EXPECT_NE(r.body.find("\"t\":\"new\""), std::string::npos) << r.body;
    }
  }
  for (const auto& line : log) EXPECT_EQ(line.find("magic consume failed"), std::string::npos) << line;
  EXPECT_NE(model->loadError().value_or(""), "That sign-in link expired or was already used. Request a new code.");
}

// The latest link wins while "Sign in as …?" is open, too: it waits for the answer. One for the address asked
// about is spent on "Sign In" in place of the link asked about (nothing on "Cancel"); one for another address is
// asked about next, whatever the answer, and only then spent.
TEST_F(RefreshTest, TheLatestMagicLinkWinsWhileItsQuestionIsOpen) {
  server.route("POST", base + "auth/magic", [](const RecordedRequest& r) {
    if (r.body.find("\"t\":\"new\"") == std::string::npos) return Reply::error(401, "expired");
    const bool sam = r.body.find("sam@example.com") != std::string::npos;
    return Reply::json(sam ? R"({"token":"tok-sam","email":"sam@example.com","account":"acct-2"})"
                           : R"({"token":"tok-pat","email":"pat@example.com","account":"acct-1"})");
  });
  serveAccount(tripsJson({}));
  struct Case {
    const char* name;
    std::vector<const char*> later;  // the links that come while the question about pat's first link is open
    bool agreed;                     // the answer to that question
    std::vector<std::string> asked;  // every question asked, in turn (each later one answered "Sign In")
    std::optional<std::string> signedIn;
  };
  const char* patNew = "https://wendlow.app/auth/magic?email=Pat%40Example.com&t=new";
  const char* samNew = "https://wendlow.app/auth/magic?email=sam%40example.com&t=new";
  const char* samOld = "https://wendlow.app/auth/magic?email=sam%40example.com&t=old";
  const Case cases[] = {
      {"a newer link for the address asked about", {patNew}, true, {"pat@example.com"}, "tok-pat"},
      {"the same, declined", {patNew}, false, {"pat@example.com"}, std::nullopt},
      {"another address, then the address asked about", {samOld, patNew}, true, {"pat@example.com"}, "tok-pat"},
      {"a newer link for another address", {patNew, samNew}, true, {"pat@example.com", "sam@example.com"}, "tok-sam"},
      {"the same, the first declined", {samNew}, false, {"pat@example.com", "sam@example.com"}, "tok-sam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = requestsTo(base + "auth/magic");
    confirmations.clear();
    heldConfirmations.clear();
    log.clear();
    vault->stored.reset();
    auto model = makeModel();
    holdConfirmations = true;
    EXPECT_TRUE(model->openLink("https://wendlow.app/auth/magic?email=pat%40example.com&t=old"));
    for (const char* link : c.later) EXPECT_TRUE(model->openLink(link)) << "brought forward with its question";
    EXPECT_EQ(confirmations, (std::vector<std::string>{"pat@example.com"})) << "a second question stacked";
    EXPECT_TRUE(logged("magic link held until the open sign-in confirmation is answered"));
    EXPECT_EQ(logged("magic link dropped: a newer one came while a sign-in confirmation was open"), c.later.size() > 1);
    heldConfirmations[0](c.agreed);
    for (std::size_t i = 1; i < heldConfirmations.size(); ++i) heldConfirmations[i](true);
    EXPECT_EQ(confirmations, c.asked);
    if (c.signedIn) {
      ASSERT_TRUE(spinUntil([&] { return model->session() || model->loadError(); }));
      ASSERT_TRUE(model->session()) << "the link spent is not the latest: " << model->loadError().value_or("");
      EXPECT_EQ(model->session()->token, *c.signedIn);
      EXPECT_EQ(requestsTo(base + "auth/magic"), before + 1);
    } else {
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
      EXPECT_EQ(requestsTo(base + "auth/magic"), before);
      EXPECT_TRUE(logged("magic link declined"));
    }
    holdConfirmations = false;
  }
}

// A flood of links while the question is open asks once about the first and once about the latest: the links
// between are dropped and logged.
TEST_F(RefreshTest, AFloodOfMagicLinksAsksOnce) {
  server.route("POST", base + "auth/magic",
               Reply::json(R"({"token":"tok-magic","email":"pat@example.com","account":"acct-1"})"));
  serveAccount(tripsJson({}));
  auto model = makeModel();
  holdConfirmations = true;
  model->open("https://wendlow.app/auth/magic?email=pat%40example.com&t=first");
  for (int i = 0; i < 300; ++i)
    model->open("https://wendlow.app/auth/magic?email=eve" + std::to_string(i) + "%40x.y&t=t" + std::to_string(i));
  EXPECT_EQ(confirmations, (std::vector<std::string>{"pat@example.com"}));
  EXPECT_TRUE(logged("magic link dropped: a newer one came while a sign-in confirmation was open"));
  EXPECT_EQ(server.requestCount(), 0u);

  ASSERT_EQ(heldConfirmations.size(), 1u);
  heldConfirmations[0](true);
  EXPECT_EQ(confirmations, (std::vector<std::string>{"pat@example.com", "eve299@x.y"}));
  EXPECT_EQ(server.requestCount(), 0u) << "spent a link the latest replaced";
  ASSERT_EQ(heldConfirmations.size(), 2u);
  heldConfirmations[1](false);
  EXPECT_TRUE(logged("magic link declined"));

  // Once answered, the next link is asked about anew, and spent on "Sign In".
  model->open("https://wendlow.app/auth/magic?email=pat%40example.com&t=next");
  ASSERT_EQ(confirmations.size(), 3u);
  heldConfirmations[2](true);
  ASSERT_TRUE(spinUntil([&] { return model->session().has_value(); }));
  std::vector<RecordedRequest> asked = server.requests();
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(asked[0].body.find("\"t\":\"next\""), std::string::npos) << "the link the person was asked about";
}

TEST_F(RefreshTest, LinksRouteToLanesAndTrips) {
  auto model = makeModel();
  model->setPendingTripDay("2026-01-01");
  EXPECT_EQ(model->open("wendlow://trip/abc").kind, WLDeepLink::Route::Kind::trip);
  EXPECT_EQ(model->pendingTrip(), "abc");
  EXPECT_FALSE(model->pendingTripDay()) << "a trip link without a day clears the earlier day";
  model->open("wendlow://today");
  EXPECT_EQ(model->activeTab(), "today");
  EXPECT_FALSE(model->openLink("wendlow://nonsense"));
  EXPECT_TRUE(
      std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("link refused: ", 0) == 0; }));
}

// The menus and the shortcuts sheet spell every shortcut one way: each key the menus show is in the sheet as
// they show it, and the menu command names the calendar as the pane does.
TEST_F(RefreshTest, MenusAndTheShortcutsSheetAgree) {
  vault->stored = session("tok-menu");
  auto model = makeModel();
  MacScenes scenes(*model);
  MacMainWindow* main = scenes.openMainWindow();
  QStringList sheet;
  // "Ctrl+Shift+Up / Down": the second key takes the first one's modifiers.
  for (const auto& group : MacShortcutsSheet::groups())
    for (const auto& row : group.rows) {
      const QStringList keys = QString::fromStdString(row.keys).split(QStringLiteral(" / "));
      const QString modifiers = keys.front().left(keys.front().lastIndexOf('+') + 1);
      for (const QString& key : keys) sheet << (key.contains('+') ? key : modifiers + key);
    }
  int shown = 0;
  bool calendar = false;
  for (QMenu* menu : main->findChildren<QMenu*>()) {
    if (menu->title() != "Go" && menu->title() != "Trip") continue;
    for (QAction* a : menu->actions()) {
      calendar = calendar || a->text() == "Subscribe in your calendar app…";
      if (a->shortcut().isEmpty()) continue;
      ++shown;
      const QString keys = a->shortcut().toString(QKeySequence::NativeText);
      EXPECT_TRUE(sheet.contains(keys)) << a->text().toStdString() << ": " << keys.toStdString();
    }
  }
  EXPECT_EQ(shown, 11) << "five lanes, two sections, back and forward; refresh and the web";
  EXPECT_TRUE(calendar);
}

// The menu command, as a person uses it: the feeds reply as the server sends it, the account's own
// feed handed to the opener as a webcal address.
TEST_F(RefreshTest, SubscribeInCalendarOpensTheOwnFeedAsWebcal) {
  std::vector<std::string> opened;
  UrlOpener::setLauncherForTesting([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  server.route(
      "GET", base + "me/feeds",
      Reply::json(R"({"feeds":[{"scope":"shared","label":"x","kind":"k","url":"https://wendlow.app/s.ics"},)"
                  R"({"scope":"mine","label":"Mine","kind":"k","url":"https://cal.example/f/https://x.ics"}]})"));
  vault->stored = session("tok-cal");
  auto model = makeModel();
  MacScenes scenes(*model);
  MacMainWindow* main = scenes.openMainWindow();
  QAction* subscribe = nullptr;
  for (QAction* a : main->findChildren<QAction*>())
    if (a->text() == "Subscribe in your calendar app…") subscribe = a;
  ASSERT_TRUE(subscribe);
  ASSERT_TRUE(subscribe->isEnabled()) << "signed in";
  subscribe->trigger();
  EXPECT_TRUE(testing::spinUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, (std::vector<std::string>{"webcal://cal.example/f/https://x.ics"}))
      << "only the leading scheme changes, whatever the host";
  EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer tok-cal");

  opened.clear();
  struct Case {
    const char* why;
    Reply reply;
  } failures[] = {
      {"no feed of its own",
       Reply::json(R"({"feeds":[{"scope":"shared","label":"x","kind":"k","url":"https://a/b"}]})")},
      {"not https", Reply::json(R"({"feeds":[{"scope":"mine","label":"x","kind":"k","url":"http://a/b.ics"}]})")},
      {"server error", Reply::error(500, "down")},
  };
  for (const auto& c : failures) {
    server.route("GET", base + "me/feeds", c.reply);
    auto failure = QCoro::waitFor(model->subscribeCalendar());
    EXPECT_TRUE(failure && !failure->empty()) << c.why << ": the person is told";
  }
  EXPECT_TRUE(opened.empty());
  UrlOpener::setLauncherForTesting({});
}

}  // namespace
}  // namespace wendlow
