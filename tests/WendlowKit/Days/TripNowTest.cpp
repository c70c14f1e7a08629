/*
 * Checks TripNow::currentItemID, which names the trip item under way or coming next at a given
 * instant and local day, or returns nothing. Items all get seq 1, so an expected id reads
 * object-seq-kind. Times are epoch milliseconds counted in whole hours from a fixed base. One
 * table walks a trip from before its first item to past its last, and a second test covers trips
 * with no dated item and a start written in seconds.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Days/TripNow.h"

namespace wendlow {
namespace {

// One hour in milliseconds (3600 seconds times 1000), so base + 2 * hour is two hours after base.
constexpr double hour = 3600e3;
constexpr double base = 1741000000e3;  // milliseconds; 2025-03-03T11:06:40Z

TripItem item(const char* obj, const char* kind, const char* day, std::optional<double> start,
              std::optional<double> end) {
  TripItem i;
  i.objUuid = obj;
  i.seq = 1;
  i.kind = kind;
  i.dayISO = day;
  i.startEpoch = start;
  i.endEpoch = end;
  return i;
}

// The cast truncates to whole milliseconds; every value passed here is already whole.
Instant at(double millis) { return instantFromEpochMillis(static_cast<std::int64_t>(millis)); }

TEST(TripNow, CurrentOrNextItem) {
  Trip trip;
  trip.items = {
      item("f1", "flight", "2025-03-03", base, base + 2 * hour),
      item("h1", "lodging-checkin", "2025-03-03", base + 4 * hour, base + 48 * hour),
      item("n1", "note", "2025-03-04", std::nullopt, std::nullopt),
      item("f2", "flight", "2025-03-05", base + 50 * hour, base + 53 * hour),
      item("u1", "note", "", std::nullopt, std::nullopt),
  };
  struct Case {
    double now;
    const char* today;
    std::optional<std::string> expected;
    const char* why;
  };
  // Nothing is expected until the first item has ended, up to and including base + 2h. After that
  // the answer is the item under way or the next one, and the note with an empty day is never
  // picked.
  const Case cases[] = {
      {base - hour, "2025-03-03", std::nullopt, "before the first item: not started"},
      {base + hour, "2025-03-03", std::nullopt, "the first item itself is under way"},
      {base + 2 * hour, "2025-03-03", std::nullopt, "an end equal to now still counts"},
      {base + 3 * hour, "2025-03-03", "h1-1-lodging-checkin", "next: the check-in"},
      {base + 5 * hour, "2025-03-03", "n1-1-note", "a started check-in is done despite its later end"},
      {base + 30 * hour, "2025-03-04", "n1-1-note", "an untimed item lasts all of its day"},
      {base + 45 * hour, "2025-03-05", "f2-1-flight", "from the next day on it is over"},
      {base + 51 * hour, "2025-03-05", "f2-1-flight", "a flight in the air"},
      {base + 54 * hour, "2025-03-05", std::nullopt, "everything over; the undated note never counts"},
  };
  for (const auto& c : cases) EXPECT_EQ(TripNow::currentItemID(trip, at(c.now), c.today), c.expected) << c.why;
}

TEST(TripNow, NoDatedItemsAndEpochUnits) {
  Trip undated;
  undated.items = {item("u1", "note", "", std::nullopt, std::nullopt)};
  EXPECT_FALSE(TripNow::currentItemID(undated, at(base), "2025-03-03"));
  EXPECT_FALSE(TripNow::currentItemID(Trip{}, at(base), "2025-03-03"));

  // A start written in seconds instead of milliseconds lies in 1970: long over.
  Trip seconds;
  seconds.items = {item("a", "flight", "2025-03-03", base - hour, base + hour),
                   item("b", "activity", "2025-03-03", base / 1000, std::nullopt),
                   item("c", "activity", "2025-03-03", base + 3 * hour, std::nullopt)};
  // At base + 2h, item a has ended at base + 1h, and b's start (base / 1000 read as milliseconds)
  // lies in 1970. So c, at base + 3h, is next.
  EXPECT_EQ(TripNow::currentItemID(seconds, at(base + 2 * hour), "2025-03-03"), "c-1-activity");
}

}  // namespace
}  // namespace wendlow
