/*
 * Tests SampleTrip, which places a fixed sample trip on calendar days counted from the local day
 * of a given moment in a given zone. dayISO turns a day offset, a moment and a zone into a
 * YYYY-MM-DD text. trip and summary build the sample trip and its summary from the same moment and
 * zone. The cases push the moment close to local midnight, across a daylight-saving change and
 * onto a leap day. They also use offsets that overflow the calendar.
 */
#include "WendlowKit/Model/SampleTrip.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <limits>

namespace wendlow {
namespace {

using namespace std::chrono_literals;

// Builds a UTC instant from a calendar date plus a time of day, using the date library's sys_days.
Instant utc(int y, unsigned m, unsigned d, std::chrono::minutes time) {
  return date::sys_days{date::year{y} / m / d} + time;
}

TEST(SampleTrip, DaysAreTheLocalCalendarDaysNearMidnight) {
  const TimeZone newYork = *TimeZone::named("America/New_York");
  const TimeZone auckland = *TimeZone::named("Pacific/Auckland");
  const TimeZone utcZone = TimeZone::utc();
  struct Case {
    const char* name;
    Instant now;
    TimeZone zone;
    std::int64_t offset;
    const char* day;
  };
  // With offset 24, each of the first three cases has local day 1 March, so 1 + 24 gives 25 March.
  // In New York, 2 March 04:30 UTC is still 1 March 23:30 local. In Auckland, 28 February 11:30
  // UTC is already 1 March 00:30 local. On the spring-forward night, 8 March 04:59 UTC is 7 March
  // 23:59 local, and one day on is 8 March. Offsets too large in either direction fall back to
  // today.
  const Case cases[] = {
      {"1 March at noon", utc(2026, 3, 1, 12h), utcZone, 24, "2026-03-25"},
      {"late evening west of UTC is still the local day", utc(2026, 3, 2, 4h + 30min), newYork, 24, "2026-03-25"},
      {"just after midnight east of UTC is already the local day", utc(2026, 2, 28, 11h + 30min), auckland, 24,
       "2026-03-25"},
      {"offset zero is today", utc(2026, 3, 2, 4h + 30min), newYork, 0, "2026-03-01"},
      {"across the spring-forward night", utc(2026, 3, 8, 4h + 59min), newYork, 1, "2026-03-08"},
      {"negative offsets", utc(2026, 3, 1, 12h), utcZone, -1, "2026-02-28"},
      {"leap day", utc(2028, 2, 28, 12h), utcZone, 1, "2028-02-29"},
      {"out of the calendar gives today", utc(2026, 3, 1, 12h), utcZone, std::numeric_limits<std::int64_t>::max(),
       "2026-03-01"},
      {"far into the past gives today", utc(2026, 3, 1, 12h), utcZone, std::numeric_limits<std::int64_t>::min(),
       "2026-03-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(SampleTrip::dayISO(c.offset, c.now, c.zone), c.day) << c.name;
  // This overload takes the current moment and zone, so only the length of the date text can be
  // checked.
  EXPECT_EQ(SampleTrip::dayISO(24).size(), 10u) << "the current moment in the current zone";
}

// At 1 March 23:30 local, the trip starts 24 days on, on 25 March, and ends on 30 March. The six
// items fall on days 24 to 29 from that local day.
TEST(SampleTrip, TripHoldsTheSixItemsOnTheirDays) {
  const TimeZone newYork = *TimeZone::named("America/New_York");
  const auto now = utc(2026, 3, 2, 4h + 30min);  // 1 March, 23:30 in New York
  Trip trip = SampleTrip::trip(now, newYork);
  EXPECT_EQ(trip.uuid, SampleTrip::id);
  EXPECT_EQ(trip.name, "Lisbon Getaway");
  EXPECT_EQ(trip.start, "2026-03-25");
  EXPECT_EQ(trip.end, "2026-03-30");
  EXPECT_EQ(trip.location, "Portugal");
  EXPECT_EQ(trip.travelers, (std::vector<std::string>{"You", "Alex"}));
  EXPECT_TRUE(trip.weather.empty());
  // None of the optional collections of the trip is set.
  EXPECT_FALSE(trip.stays || trip.roomPeople || trip.borrowed || trip.cancelledItems);

  struct Row {
    std::int64_t seq;
    const char* kind;
    const char* objUuid;
    const char* day;
    std::size_t details;
  };
  const Row rows[] = {
      {1, "flight", "sample-lisbon-flight-1", "2026-03-25", 4},
      {2, "lodging-checkin", "sample-lisbon-lodging-checkin-2", "2026-03-25", 3},
      {3, "activity", "sample-lisbon-activity-3", "2026-03-26", 0},
      {4, "restaurant", "sample-lisbon-restaurant-4", "2026-03-26", 0},
      {5, "activity", "sample-lisbon-activity-5", "2026-03-27", 0},
      {6, "flight", "sample-lisbon-flight-6", "2026-03-30", 3},
  };
  ASSERT_EQ(trip.items.size(), std::size(rows));
  for (std::size_t i = 0; i < trip.items.size(); ++i) {
    const TripItem& item = trip.items[i];
    EXPECT_EQ(item.seq, rows[i].seq);
    EXPECT_EQ(item.kind, rows[i].kind);
    EXPECT_EQ(item.objUuid, rows[i].objUuid);
    EXPECT_EQ(item.dayISO, rows[i].day) << item.title;
    EXPECT_EQ(item.details.size(), rows[i].details) << item.title;
    // Sample items carry no epochs, zone, shared notes or arrival, and their end local time is
    // empty.
    EXPECT_FALSE(item.startEpoch || item.endEpoch || item.tz || item.notesShared || item.arrival) << item.title;
    EXPECT_EQ(item.endLocalTime, "");
  }
  // These texts hold non-ASCII characters, so they are compared byte for byte as UTF-8.
  EXPECT_EQ(trip.items[0].sub, "New York (JFK) \xE2\x86\x92 Lisbon (LIS) \xC2\xB7 Business");
  EXPECT_EQ(trip.items[1].details[0], (std::vector<std::string>{"Nights", "5"}));
  EXPECT_EQ(trip.items[3].location, "Cais do Sodr\xC3\xA9, Lisbon");
  EXPECT_EQ(trip.items[5].startLocalTime, "11:10 AM");

  // The summary must agree with the trip's id, name, dates, location and travelers.
  TripSummary summary = SampleTrip::summary(now, newYork);
  EXPECT_EQ(summary, (TripSummary{"sample-lisbon",
                                  "Lisbon Getaway",
                                  "2026-03-25",
                                  "2026-03-30",
                                  "Portugal",
                                  "",
                                  false,
                                  {"You", "Alex"},
                                  std::nullopt,
                                  std::nullopt}));

  // The sample trip goes through the same coding as a fetched one.
  Trip again = decodeJson<Trip>(encodeJson(trip));
  // The items fall on four distinct days (25, 26, 27 and 30 March), so itemsByDay groups them into
  // four entries.
  EXPECT_EQ(again.items, trip.items);
  EXPECT_EQ(again.itemsByDay().size(), 4u);
}

}  // namespace
}  // namespace wendlow
