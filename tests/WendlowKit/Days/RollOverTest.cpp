/*
 * Tests TripDay::rollOver, which takes a TripsResponse and the reader's ISO day. It moves the
 * reader's trips that ended before that day into past, sorted by latest start, and marks other
 * people's ended trips as past in place. Hints are cleared whenever anything ended, and the
 * response comes back unchanged when nothing did or the day is invalid. hasEnded and markedPast
 * are tested directly too.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Days/TripDay.h"
#include "WendlowKit/Glance/GlanceFormat.h"

namespace wendlow {
namespace {

// The name is derived from the uuid, so each case only states an id and its days.
TripSummary trip(const char* uuid, const char* start, const char* end, bool isPast = false) {
  TripSummary t;
  t.uuid = uuid;
  t.name = std::string("Trip ") + uuid;
  t.start = start;
  t.end = end;
  t.isPast = isPast;
  return t;
}

std::vector<std::string> uuids(const std::vector<TripSummary>& trips) {
  std::vector<std::string> out;
  for (const auto& t : trips) out.push_back(t.uuid);
  return out;
}

// The fixture's own trips include an empty end ("open") and a non-padded end ("bad"). It also has
// "same-start", which shares its start with the past trip "older-same".
TripsResponse sample() {
  TripsResponse r;
  r.trips = {trip("ended", "2025-03-01", "2025-03-09"), trip("today", "2025-03-08", "2025-03-10"),
             trip("open", "2025-03-05", ""), trip("bad", "2025-03-01", "2025-3-1"),
             trip("same-start", "2025-02-01", "2025-02-03")};
  r.past = {trip("old", "2025-01-10", "2025-01-12", true), trip("older-same", "2025-02-01", "2025-02-02", true)};
  OthersGroup mia{
      "mia", "Mia", {trip("mia-ended", "2025-02-25", "2025-03-01"), trip("mia-next", "2025-04-01", "2025-04-03")}};
  r.others = {mia};
  r.hints = {TripHint{"h", "Hint", "Body", "Go", "https://example.invalid"}};
  r.lastSync = "2025-03-10T08:00:00Z";
  return r;
}

TEST(RollOver, MovesTripsThatEndedBeforeToday) {
  TripsResponse before = sample();
  before.trips[0].intl = true;
  before.trips[0].travelers = {"Ana"};
  before.trips[0].syncedAt = "s";
  // With today the 10th, "ended" and "same-start" end before it. "open" and "bad" stay because
  // their end is not a valid day.
  const TripsResponse after = TripDay::rollOver(before, "2025-03-10");

  EXPECT_EQ(uuids(after.trips), (std::vector<std::string>{"today", "open", "bad"}));
  // Latest start first; "older-same" was in past before "same-start" arrived and stays ahead of it.
  EXPECT_EQ(uuids(after.past), (std::vector<std::string>{"ended", "older-same", "same-start", "old"}));
  EXPECT_TRUE(after.past[0].isPast);
  EXPECT_EQ(after.past[0], TripDay::markedPast(before.trips[0])) << "every other field is carried over";
  EXPECT_EQ(after.past[0].intl, std::optional<bool>(true));
  EXPECT_EQ(after.past[0].travelers, before.trips[0].travelers);
  ASSERT_EQ(after.others.size(), 1u);
  EXPECT_EQ(uuids(after.others[0].trips), (std::vector<std::string>{"mia-ended", "mia-next"}));
  EXPECT_TRUE(after.others[0].trips[0].isPast);
  EXPECT_FALSE(after.others[0].trips[1].isPast);
  // Hints are cleared because at least one trip ended, while lastSync is carried over.
  EXPECT_TRUE(after.hints.empty());
  EXPECT_EQ(after.lastSync, before.lastSync);
}

TEST(RollOver, LeavesTheResponseAloneWhenNothingEndedOrTodayIsBad) {
  TripsResponse nothing = sample();
  nothing.trips = {trip("today", "2025-03-08", "2025-03-10")};
  nothing.others[0].trips[0].isPast = true;  // already marked
  nothing.past = {trip("a", "2025-01-01", "2025-01-02", true), trip("b", "2025-02-01", "2025-02-02", true)};
  // A valid day with nothing newly ended, an empty day, a word and a non-padded day all return the
  // input as it was, hints and past order included.
  for (const char* today : {"2025-03-10", "", "soon", "2025-3-10"}) {
    const TripsResponse same = TripDay::rollOver(nothing, today);
    EXPECT_EQ(uuids(same.trips), uuids(nothing.trips)) << today;
    EXPECT_EQ(uuids(same.past), (std::vector<std::string>{"a", "b"})) << "not re-sorted: " << today;
    EXPECT_EQ(same.hints.size(), 1u) << today;
  }
  // Even with ended trips present, an empty today moves nothing.
  EXPECT_EQ(uuids(TripDay::rollOver(sample(), "").trips), uuids(sample().trips));

  // Only another person's trip ended: it is marked in its group, nothing enters past, hints go.
  TripsResponse othersOnly = sample();
  othersOnly.trips = {trip("today", "2025-03-08", "2025-03-10")};
  const TripsResponse rolled = TripDay::rollOver(othersOnly, "2025-03-10");
  EXPECT_TRUE(rolled.others[0].trips[0].isPast);
  // past is re-sorted by latest start even though no trip joined it.
  EXPECT_EQ(uuids(rolled.past), (std::vector<std::string>{"older-same", "old"}));
  EXPECT_TRUE(rolled.hints.empty());
}

TEST(RollOver, TodayIsTheReadersDayInTheirZone) {
  // 23:30 on the 9th in Los Angeles is already the 10th in UTC: a trip ending on the 9th has not ended there.
  const auto la = *TimeZone::named("America/Los_Angeles");
  const auto tokyo = *TimeZone::named("Asia/Tokyo");
  const Instant t = *la.instant({{2025, 3, 9}, 23, 30, 0});
  TripsResponse r;
  r.trips = {trip("ended-9th", "2025-03-01", "2025-03-09")};
  // The same instant is the 9th in Los Angeles, so the trip stays. It is 15:30 on the 10th in
  // Tokyo, so the trip ends.
  EXPECT_EQ(TripDay::rollOver(r, GlanceFormat::dayISO(t, la)).trips.size(), 1u);
  EXPECT_EQ(TripDay::rollOver(r, GlanceFormat::dayISO(t, tokyo)).trips.size(), 0u);
}

TEST(RollOver, HasEndedNeedsTwoValidDistinctDays) {
  // A trip has ended only when both days are valid and the end is strictly before today; a year
  // boundary compares correctly.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"2025-03-09", "2025-03-10", true}, {"2025-03-10", "2025-03-10", false}, {"2025-03-11", "2025-03-10", false},
      {"", "2025-03-10", false},          {"2025-02-30", "2025-03-10", false}, {"2025-03-09", "", false},
      {"2024-12-31", "2025-01-01", true},
  };
  for (const auto& [end, today, ended] : cases)
    EXPECT_EQ(TripDay::hasEnded(trip("t", "2024-01-01", end), today), ended) << end << " / " << today;
  const TripSummary past = trip("p", "2025-01-01", "2025-01-02", true);
  // A trip already marked past comes back equal.
  EXPECT_EQ(TripDay::markedPast(past), past);
}

}  // namespace
}  // namespace wendlow
