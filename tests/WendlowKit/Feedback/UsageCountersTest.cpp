// Usage counts in a defaults store on disk, the report marks, and the usage event's body.
#include <gtest/gtest.h>

#include "../Platform/ScratchFolders.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Feedback/UsageCounters.h"

namespace wendlow {
namespace {

using namespace std::chrono;

// Carries 250 ms, so the second-truncated since value shows the fraction being dropped.
const Instant t0 = sys_days{year{2026} / 3 / 5} + hours{9} + milliseconds{250};

class UsageCountersTest : public ::testing::Test {
 protected:
  testing::ScratchFolders home;
  DefaultsStore& store() { return *DefaultsStore::suite("usage-test"); }
  // Builds a new UsageCounters on each call, so every check reads what was written to the store,
  // not state held in one object.
  UsageCounters counters() { return UsageCounters(store()); }
};

TEST_F(UsageCountersTest, CounterTable) {
  const auto& all = enumCases<UsageCounter>();
  // Twelve counters; the raw names of the first and last pin down the table's order.
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(rawValue(all.front()), "app_opened");
  EXPECT_EQ(rawValue(UsageCounter::tripOpened), "trip_opened");
  EXPECT_EQ(label(UsageCounter::tripOpened), "Trip pages opened");
  EXPECT_EQ(rawValue(all.back()), "signin_passkey_started");
  int signIn = 0;
  for (UsageCounter c : all) {
    // Every raw name maps back to its counter, and eight of the twelve are sign-in counters.
    EXPECT_EQ(enumFromRaw<UsageCounter>(rawValue(c)), c);
    signIn += isSignIn(c) ? 1 : 0;
  }
  EXPECT_EQ(signIn, 8);
  // Lookup by raw name is case-sensitive and rejects an empty name.
  EXPECT_FALSE(enumFromRaw<UsageCounter>("Trip_opened"));
  EXPECT_FALSE(enumFromRaw<UsageCounter>(""));
}

TEST_F(UsageCountersTest, BumpsPersistAndSinceIsWrittenOnce) {
  auto all = counters().allCounts();
  ASSERT_EQ(all.size(), 12u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].first, enumCases<UsageCounter>()[i]);
    EXPECT_EQ(all[i].second, 0);
  }
  // Before any bump, the snapshot has one key per counter and no since key.
  auto fresh = counters().snapshot();
  EXPECT_EQ(fresh.size(), 12u);
  EXPECT_FALSE(fresh.contains("since"));

  // Three bumps spread over six hours; since keeps the time of the first one, cut to whole
  // seconds.
  counters().bump(UsageCounter::tripOpened, t0);
  counters().bump(UsageCounter::tripOpened, t0 + hours{5});
  counters().bump(UsageCounter::appOpened, t0 + hours{6});
  EXPECT_EQ(counters().since(), time_point_cast<seconds>(t0));

  // Another store over the same file reads what the first one wrote.
  DefaultsStore reread(store().file());
  UsageCounters again(reread);
  EXPECT_EQ(again.count(UsageCounter::tripOpened), 2);
  EXPECT_EQ(again.count(UsageCounter::appOpened), 1);
  // since is stored as UTC text with whole seconds.
  EXPECT_EQ(reread.string("usage.since"), "2026-03-05T09:00:00Z");
  auto snap = again.snapshot();
  // Thirteen keys: the twelve counts plus since.
  EXPECT_EQ(snap.size(), 13u);
  EXPECT_EQ(snap.at("trip_opened"), 2);
  EXPECT_EQ(snap.at("since"), "2026-03-05T09:00:00Z");

  // Any value under "usage.since" counts as set, even one that is not a time.
  counters().reset();
  // A bool under the since key stops the bump from writing a time, and since() reads it as absent
  // because it is not a time.
  store().setBool("usage.since", true);
  counters().bump(UsageCounter::todayOpened, t0);
  EXPECT_EQ(store().boolean("usage.since"), true);
  EXPECT_FALSE(counters().since());
  EXPECT_EQ(counters().count(UsageCounter::tripOpened), 0);
}

TEST_F(UsageCountersTest, PendingDeltasAndReportMarks) {
  struct Row {
    const char* name;
    std::int64_t count, mark, delta;
    std::int64_t sentDelta;  // what markSent is given
    std::int64_t markAfter;
  };
  // Pending is count minus mark, or the whole count when the mark is above it; markSent then sets
  // the mark to that base plus the sent delta, but never above the count. With count 4 and mark 1,
  // sending 10 gives min(1 + 10, 4) = 4; with count 3 and mark 5 the base is 0, so the mark
  // becomes 3.
  const Row rows[] = {
      {"counted past the mark", 7, 5, 2, 2, 7},
      {"reset below the mark", 3, 5, 3, 3, 3},
      {"delta larger than the count", 4, 1, 3, 10, 4},
      {"nothing new", 5, 5, 0, 0, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    counters().reset();
    store().setInteger("usage.count.trip_opened", r.count);
    store().setInteger("usage.sent.trip_opened", r.mark);
    auto pending = counters().pendingDeltas();
    if (r.delta == 0) {
      EXPECT_TRUE(pending.empty());
    } else {
      ASSERT_EQ(pending.size(), 1u);
      EXPECT_EQ(pending[0], std::pair(UsageCounter::tripOpened, r.delta));
    }
    counters().markSent({{UsageCounter::tripOpened, r.sentDelta}});
    EXPECT_EQ(store().integer("usage.sent.trip_opened"), r.markAfter);
  }
  counters().reset();
  store().setInteger("usage.count.trip_opened", 7);
  store().setInteger("usage.sent.trip_opened", 5);
  // Marking exactly the pending deltas leaves nothing pending.
  counters().markSent(counters().pendingDeltas());
  EXPECT_TRUE(counters().pendingDeltas().empty());
  // reset removes the report marks as well as the counts.
  counters().reset();
  EXPECT_FALSE(store().contains("usage.sent.trip_opened"));
  EXPECT_FALSE(store().contains("usage.count.trip_opened"));
}

TEST_F(UsageCountersTest, ReportPayload) {
  // Counters become properties beside fixed flags and the context values, and every object's keys
  // come out sorted.
  auto text = UsageReport::payload("phc_key", "dev-1", {{UsageCounter::appOpened, 3}, {UsageCounter::signinShown, 1}},
                                   "production", "linux", "1.2.0", t0);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            R"({"api_key":"phc_key","distinct_id":"dev-1","event":"usage_counts","properties":{"$geoip_disable":true,)"
            R"("$process_person_profile":false,"app_opened":3,"app_version":"1.2.0","environment":"production",)"
            R"("platform":"linux","product":"wendlow","signin_shown":1},"timestamp":"2026-03-05T09:00:00Z"})");
  auto parsed = parseJson(*text).as_object();
  // Eight properties: the two flags, the two counters and four context values, each one in the
  // allowed set of 18 keys.
  EXPECT_EQ(parsed.at("properties").as_object().size(), 8u);
  for (const auto& entry : parsed.at("properties").as_object())
    EXPECT_TRUE(UsageReport::propertyKeys().count(std::string(entry.key()))) << entry.key();
  EXPECT_EQ(UsageReport::propertyKeys().size(), 18u);
}

}  // namespace
}  // namespace wendlow
