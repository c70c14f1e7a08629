/*
 * Tests StruggleReports, which sends batches of FailureRecords entries and the user's journey to a
 * feedback hub, and then settles the stored records according to the reply. The fixture points the
 * process-wide Feedback settings at a fake hub and supplies a token. It also records the delays
 * FailureRecords schedules instead of running those jobs. store and state run synchronously on the
 * records' own queue, so each check sees the file exactly as attempt left it. attempt returns
 * whether a batch was accepted. Depending on the status, a batch is dropped or kept with its
 * upload id for a retry, and a daily count caps the sends.
 */
#include <gtest/gtest.h>

#include "../Platform/ScratchFolders.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Feedback/Feedback.h"
#include "WendlowKit/Feedback/StruggleReports.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "support/FakeFeedbackServer.h"

namespace wendlow {
namespace {

namespace json = boost::json;
using Entry = FailureRecords::Entry;
using test::Reply;

// Dereferences the parse result directly, so the text must be a valid ISO time.
Instant at(const std::string& iso) { return *IsoDate::parse(iso); }

// Builds an entry with a fixed timestamp, the sync feature and no account kind unless given;
// counts for the same event add up, as the in-flight test shows.
Entry entry(std::string event, std::int64_t count = 1, std::string feature = "sync",
            std::optional<std::string> kind = {}) {
  return Entry{"2026-03-01T10:00:00Z", std::move(event), std::move(feature), std::move(kind), count, "x.1"};
}

class StruggleReportsTest : public ::testing::Test {
 protected:
  testing::ScratchFolders home;
  std::filesystem::path file = home.root() / "FeedbackHub" / "records.json";
  std::vector<double> scheduled;
  // The scheduler only records the requested delay and drops the job, so no delivery ever runs by
  // itself during a test.
  FailureRecords records{file, {}, [this](double s, std::function<void()>) { scheduled.push_back(s); }};
  test::FakeFeedbackServer hub;
  std::shared_ptr<StruggleReports> reports = std::make_shared<StruggleReports>(hub.origin());

  // Feedback settings are global, so every test sets them here and TearDown clears the origin and
  // token source for the tests that follow.
  void SetUp() override {
    Feedback::setAppKey("wendlow");
    Feedback::setVersions("2.3", "118", "Wendlow");
    Feedback::setOrigin(hub.origin());
    Feedback::setTokenSource([] { return std::optional<std::string>("tok"); });
  }
  void TearDown() override {
    Feedback::setOrigin(std::nullopt);
    Feedback::setTokenSource({});
  }
  void store(const Entry& e) {
    // Runs on the records' queue and waits, so the write has finished before the call returns.
    records.queue().sync([&] { records.store(e); });
  }
  FailureRecords::State state() {
    FailureRecords::State s;
    records.queue().sync([&] { s = records.load(); });
    return s;
  }
  json::object lastStruggle() { return parseJson(hub.requestsTo("/api/app/struggle").back().body).as_object(); }
};

TEST_F(StruggleReportsTest, FirstReportCarriesTheJourneyAndNoBundle) {
  // With only an opened mark and no records, the first attempt still sends: an empty events list
  // and a journey of opened then signed_in, with signed_in noted because a token is present.
  records.noteOpened(at("2026-03-01T09:00:00Z"));
  EXPECT_TRUE(reports->attempt(records, at("2026-03-01T10:00:00Z")));
  auto body = lastStruggle();
  EXPECT_EQ(body.at("schema"), "halvorn.struggle.v1");
  EXPECT_TRUE(body.at("events").as_array().empty());
  auto journey = body.at("journey").as_array();
  ASSERT_EQ(journey.size(), 2u);
  EXPECT_EQ(journey[0].as_object().at("step"), "opened");
  EXPECT_EQ(journey[1].as_object().at("step"), "signed_in");
  EXPECT_EQ(body.at("build"), 118);
  EXPECT_TRUE(body.at("hw").as_object().contains("ram_gb"));
  // With no records there is no failure bundle, so no bundle_id and no post to the diagnostics
  // path.
  EXPECT_FALSE(body.contains("bundle_id"));
  EXPECT_TRUE(hub.requestsTo("/diagnostics").empty());
  EXPECT_EQ(hub.requestsTo("/api/app/struggle")[0].header("authorization"), "Bearer tok");

  // The journey was already sent and nothing new is stored, so the second attempt posts nothing.
  EXPECT_FALSE(reports->attempt(records, at("2026-03-01T11:00:00Z"))) << "nothing left to send";
  EXPECT_EQ(hub.requestsTo("/api/app/struggle").size(), 1u);
}

TEST_F(StruggleReportsTest, RecordsThatGrewInFlightKeepTheDifference) {
  store(entry("a", 3));
  store(entry("b", 1));
  // While the batch is in flight, "a" grows by 2.
  hub.server().route("POST", "/api/app/struggle", [&](const test::RecordedRequest&) {
    // Adds 2 more of event a from inside the reply handler, after the batch holding a at 3 was
    // taken.
    records.submit(entry("a", 2));
    return Reply::json("{}");
  });
  EXPECT_TRUE(reports->attempt(records, at("2026-03-01T10:00:00Z")));
  auto s = state();
  // Settling subtracts only what was sent: a went out at 3 and reached 5 in flight, so 5 minus 3
  // leaves 2 pending, and b went out whole and is gone.
  ASSERT_EQ(s.pending.size(), 1u);
  EXPECT_EQ(s.pending[0].event, "a");
  EXPECT_EQ(s.pending[0].count, 2);
  EXPECT_EQ(s.sentToday, 1);
  EXPECT_FALSE(s.uploadID);
  EXPECT_EQ(scheduled.back(), 45) << "records left behind schedule the next delivery";
}

TEST_F(StruggleReportsTest, SettlingByStatus) {
  struct Case {
    int status;
    bool dropped;
    bool result;
  };
  // 200 and 204 clear the batch and return true; 400 and 413 also clear it but return false; 503,
  // 401 and 302 keep it, with its upload id, for the next attempt.
  std::vector<Case> cases = {{200, true, true},   {204, true, true},   {400, true, false}, {413, true, false},
                             {503, false, false}, {401, false, false}, {302, false, false}};
  for (auto c : cases) {
    store(entry("e" + std::to_string(c.status)));
    auto before = state();
    // Scripts one reply for the next post only; the retry below gets the hub's normal success.
    hub.script("/api/app/struggle", {Reply::text("", c.status, "text/plain")});
    EXPECT_EQ(reports->attempt(records, at("2026-03-01T10:00:00Z")), c.result) << c.status;
    auto after = state();
    // The upload id of the batch just posted; a kept batch must reuse it on the retry.
    std::string sentID = lastStruggle().at("upload_id").as_string().c_str();
    if (c.dropped) {
      EXPECT_TRUE(after.pending.empty()) << c.status;
      EXPECT_EQ(after.sentToday, before.sentToday + 1) << c.status;
      EXPECT_FALSE(after.uploadID) << c.status;
    } else {
      EXPECT_EQ(after.pending.size(), 1u) << c.status;
      EXPECT_EQ(after.uploadID, sentID) << c.status;
      EXPECT_EQ(after.sentToday, before.sentToday) << c.status;
      // The next attempt carries the same upload id and clears the batch.
      EXPECT_TRUE(reports->attempt(records, at("2026-03-01T10:01:00Z")));
      EXPECT_EQ(lastStruggle().at("upload_id"), sentID.c_str());
    }
  }
}

TEST_F(StruggleReportsTest, TwelveBatchesADayThenTheNextDay) {
  // Each of the twelve attempts at the same hour sends one new record and counts toward that day.
  for (int i = 0; i < 12; ++i) {
    store(entry("e" + std::to_string(i)));
    EXPECT_TRUE(reports->attempt(records, at("2026-03-01T23:00:00Z")));
  }
  store(entry("late"));
  // The thirteenth batch on the same day is refused and stays stored.
  EXPECT_FALSE(reports->attempt(records, at("2026-03-01T23:59:59Z")));
  EXPECT_EQ(hub.requestsTo("/api/app/struggle").size(), 12u);
  // An attempt on the next day resets the count: sentToday starts again at 1 and sentDay moves to
  // that day.
  EXPECT_TRUE(reports->attempt(records, at("2026-03-02T00:00:01Z")));
  EXPECT_EQ(state().sentToday, 1);
  EXPECT_EQ(state().sentDay, "2026-03-02");
}

TEST_F(StruggleReportsTest, OneFailureBundlePerProcessQuotedByEveryReport) {
  store(entry("signin_failed", 1, "signin"));
  store(entry("action_failed", 1, "sync", std::string("google")));
  // This first attempt with records also posts one failure bundle; its reason takes the signin
  // feature from the stored records.
  ASSERT_TRUE(reports->attempt(records, at("2026-03-01T10:00:00Z")));
  auto bundles = hub.requestsTo("/diagnostics");
  ASSERT_EQ(bundles.size(), 1u);
  auto bundle = parseJson(bundles[0].body).as_object();
  EXPECT_EQ(bundle.at("schema"), "feedbackhub.failure-bundle.v1");
  EXPECT_EQ(bundle.at("reason"), "failure:signin");
  EXPECT_EQ(bundle.at("app"), "wendlow");
  EXPECT_FALSE(bundle.contains("upload_id"));
  EXPECT_FALSE(bundle.contains("bundle_id"));
  EXPECT_EQ(bundles[0].header("x-platform"), "linux");
  EXPECT_EQ(bundles[0].header("x-diag-reason"), "failure");
  // The bundle is sent without the bearer token that the struggle post carries.
  EXPECT_FALSE(bundles[0].hasHeader("authorization"));

  auto events = lastStruggle().at("events").as_array();
  // A record without an account kind sends an explicit null; the second record keeps its kind.
  EXPECT_TRUE(events[0].as_object().at("account_kind").is_null());
  EXPECT_EQ(events[1].as_object().at("account_kind"), "google");
  // The bundle id the hub returned is quoted in this report and, below, in the next one, with no
  // second bundle posted.
  EXPECT_EQ(lastStruggle().at("bundle_id"), "FB-1");

  store(entry("later"));
  ASSERT_TRUE(reports->attempt(records, at("2026-03-01T10:05:00Z")));
  EXPECT_EQ(hub.requestsTo("/diagnostics").size(), 1u);
  EXPECT_EQ(lastStruggle().at("bundle_id"), "FB-1");
}

TEST_F(StruggleReportsTest, AFailedBundleIsNotTriedAgain) {
  // The bundle post fails; the report still goes out, without bundle_id, and the next attempt does
  // not try the bundle again.
  hub.script("/diagnostics", {Reply::error(500, "x")});
  store(entry("a"));
  ASSERT_TRUE(reports->attempt(records, at("2026-03-01T10:00:00Z")));
  EXPECT_FALSE(lastStruggle().contains("bundle_id"));
  store(entry("b"));
  ASSERT_TRUE(reports->attempt(records, at("2026-03-01T10:01:00Z")));
  EXPECT_EQ(hub.requestsTo("/diagnostics").size(), 1u);
}

TEST_F(StruggleReportsTest, WithoutATokenRecordsWait) {
  // An empty token counts as none: nothing is sent, the record stays pending and signed_in is not
  // noted.
  Feedback::setTokenSource([] { return std::optional<std::string>(""); });
  store(entry("a"));
  EXPECT_FALSE(reports->attempt(records, at("2026-03-01T10:00:00Z")));
  EXPECT_EQ(hub.server().requestCount(), 0u);
  EXPECT_EQ(state().pending.size(), 1u);
  EXPECT_FALSE(state().journey.count("signed_in"));
}

TEST_F(StruggleReportsTest, OfflineKeepsTheBatch) {
  store(entry("a"));
  // Pointed at an address that does not answer: the batch stays pending and keeps the upload id it
  // was given, and the daily count stays 0.
  StruggleReports offline(*Url::parse("http://127.0.0.1:1"));
  EXPECT_FALSE(offline.attempt(records, at("2026-03-01T10:00:00Z")));
  auto s = state();
  EXPECT_EQ(s.pending.size(), 1u);
  EXPECT_TRUE(s.uploadID);
  EXPECT_EQ(s.sentToday, 0);
}

TEST(StruggleBody, BuildNumbers) {
  // Only an optional sign followed by digits is read; empty, fractional, mixed, sign-only and
  // out-of-range text all give 0.
  std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"118", 118}, {"+7", 7}, {"-3", -3}, {"", 0}, {"1.2", 0}, {"12a", 0}, {"99999999999999999999", 0}, {"+", 0}};
  for (auto& [text, value] : cases) EXPECT_EQ(StruggleReports::buildValue(text), value) << text;
}

TEST(StruggleBody, CountsKeepOnlyPlainNames) {
  // A name with a capital letter and a negative count are both dropped; an empty map leaves out
  // the counts key entirely.
  auto body = StruggleReports::struggleBody({}, {}, "U", std::nullopt, {{"ok_name", 3}, {"Bad", 1}, {"neg", -1}});
  EXPECT_EQ(json::serialize(body.at("counts")), R"({"ok_name":3})");
  EXPECT_FALSE(StruggleReports::struggleBody({}, {}, "U", std::nullopt, {}).contains("counts"));
}

TEST(FailureRecordsFile, AnUnreadableFileIsMovedAside) {
  testing::ScratchFolders home;
  auto file = home.root() / "records.json";
  // Text that is not JSON makes the first store find the file unreadable.
  ASSERT_TRUE(AtomicFile::write(file, "{not json"));
  FailureRecords records(file, {}, [](double, std::function<void()>) {});
  records.queue().sync([&] { records.store(entry("a")); });
  // The unreadable bytes are moved, unchanged, to a file with a .bad suffix beside the original,
  // and a fresh file takes the new record.
  EXPECT_EQ(AtomicFile::read(home.root() / "records.json.bad"), "{not json");
  // A second FailureRecords built from the path alone reads that fresh file.
  FailureRecords again(file);
  FailureRecords::State s;
  again.queue().sync([&] { s = again.load(); });
  EXPECT_EQ(s.pending.size(), 1u) << "the fresh file holds the new record";
}

}  // namespace
}  // namespace wendlow
