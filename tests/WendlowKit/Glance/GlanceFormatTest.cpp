/*
 * Checks GlanceFormat's day and clock texts. dayISO and dayISOString must give an instant's
 * calendar day in a given zone. clock(instant, id, fallback, zone) must render a 12-hour time in
 * the named zone, or in the device zone when the name is absent or unknown. clock(string_view)
 * must tidy a time the user typed.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Glance/GlanceFormat.h"

namespace wendlow {
namespace {

Instant utcAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  // The dereference assumes a whole UTC civil time always converts to an instant.
  return *TimeZone::utc().instant(CivilTime{{y, mo, d}, h, mi, s});
}

// An unknown identifier quietly becomes UTC, so a misspelled zone in a case would be checked
// against the UTC day instead of failing.
TimeZone zone(const char* id) { return TimeZone::named(id).value_or(TimeZone::utc()); }

TEST(GlanceFormat, DayTextFollowsTheZone) {
  struct Case {
    Instant t;
    const char* zone;
    const char* expected;
  };
  const TimeZone lisbon = zone("Europe/Lisbon");
  // 01:30 UTC is still the previous evening in New York but the same day in Lisbon. 23:30 UTC is
  // already the next year in Paris and 10:00 UTC is already the next day in Kiritimati. The Lisbon
  // pair checks the last second of a local day and the second after it.
  const Case cases[] = {
      {utcAt(2025, 3, 2, 1, 30), "America/New_York", "2025-03-01"},
      {utcAt(2025, 3, 2, 1, 30), "Europe/Lisbon", "2025-03-02"},
      {utcAt(2025, 12, 31, 23, 30), "Europe/Paris", "2026-01-01"},
      {utcAt(2025, 12, 31, 23, 30), "UTC", "2025-12-31"},
      {*lisbon.instant({{2025, 3, 7}, 23, 59, 59}), "Europe/Lisbon", "2025-03-07"},
      {*lisbon.instant({{2025, 3, 7}, 23, 59, 59}) + std::chrono::seconds(1), "Europe/Lisbon", "2025-03-08"},
      {utcAt(2024, 12, 31, 10), "Pacific/Kiritimati", "2025-01-01"},
      {utcAt(2011, 12, 30, 10), "Pacific/Apia", "2011-12-31"},
  };
  for (const auto& c : cases) {
    // Both spellings of the day function must agree for every case; the zone name is streamed to
    // show which case failed.
    EXPECT_EQ(GlanceFormat::dayISO(c.t, zone(c.zone)), c.expected) << c.zone;
    EXPECT_EQ(GlanceFormat::dayISOString(c.t, zone(c.zone)), c.expected) << c.zone;
  }
}

TEST(GlanceFormat, ClockOfAnInstant) {
  const TimeZone utc = TimeZone::utc();
  struct Case {
    int hour, minute;
    const char* expected;
  };
  // Hours 0 and 12 both read as 12, a :00 minute is dropped, and any other minute keeps two digits
  // (13:07 gives 1:07pm).
  const Case table[] = {{0, 0, "12am"},     {0, 30, "12:30am"}, {9, 0, "9am"},      {12, 0, "12pm"},
                        {12, 5, "12:05pm"}, {13, 7, "1:07pm"},  {23, 59, "11:59pm"}};
  for (const auto& c : table)
    EXPECT_EQ(GlanceFormat::clock(utcAt(2025, 3, 2, c.hour, c.minute), std::string("UTC"), "?", utc), c.expected);

  const Instant t = utcAt(2025, 3, 2, 1, 30);
  const TimeZone tokyo = zone("Asia/Tokyo");
  // The same 01:30 UTC instant with a Tokyo device zone: an explicit identifier wins over the
  // device zone.
  EXPECT_EQ(GlanceFormat::clock(t, std::string("America/New_York"), "?", tokyo), "8:30pm");
  EXPECT_EQ(GlanceFormat::clock(t, std::string("Europe/Lisbon"), "?", tokyo), "1:30am");
  EXPECT_EQ(GlanceFormat::clock(t, std::nullopt, "?", tokyo), "10:30am") << "no identifier: the device zone";
  // An unknown identifier falls back to the device zone (Tokyo, 10:30am), not to the "?" argument.
  EXPECT_EQ(GlanceFormat::clock(t, std::string("Not/AZone"), "?", tokyo), "10:30am");
}

TEST(GlanceFormat, ClockOfATypedTime) {
  // AM/PM input is lowercased, loses its spaces and any :00, and is cut after the time. 24-hour
  // input is kept as typed, and an impossible "13:00 pm" comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"7:30 PM", "7:30pm"}, {"  7 pm  ", "7pm"},      {"12:00 am", "12am"},        {"19:30", "19:30"},
      {"7:30", "7:30"},      {"13:00 pm", "13:00 pm"}, {"8:00 PM (Amtrak)", "8pm"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(GlanceFormat::clock(std::string_view(in)), out) << in;
}

}  // namespace
}  // namespace wendlow
