/*
 * Tests day-text helpers. TripDates formats ISO days as titles and range labels for a locale, and
 * returns text that is not a valid day as given. TripDay checks ISO days strictly and finds where
 * a day begins and ends in a zone. TripMastheadLayout gives the content offset.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Days/TripDates.h"
#include "WendlowKit/Days/TripDay.h"
#include "WendlowKit/Days/TripMastheadLayout.h"

namespace wendlow {
namespace {

// Builds an instant from UTC wall time, the reference for every zone bound below.
Instant utcAt(int y, int mo, int d, int h = 0, int mi = 0) {
  return *TimeZone::utc().instant(CivilTime{{y, mo, d}, h, mi, 0});
}

// An unknown id falls back to UTC instead of stopping the test.
TimeZone zone(const char* id) { return TimeZone::named(id).value_or(TimeZone::utc()); }

TEST(TripDates, TitlesAndRangeLabels) {
  const icu::Locale us("en_US");
  struct Range {
    const char* start;
    const char* end;
    const char* expected;
  };
  // A single day or a missing end gives one date. Within a month the label shares the month and
  // year, within a year only the year, and across years both ends are written in full, joined by
  // an en dash.
  const Range ranges[] = {
      {"2025-03-04", "2025-03-04", "Mar 4, 2025"},
      {"2025-03-04", "2025-03-09", "Mar 4 \u2013 9, 2025"},
      {"2025-03-30", "2025-04-02", "Mar 30 \u2013 Apr 2, 2025"},
      {"2025-12-30", "2026-01-02", "Dec 30, 2025 \u2013 Jan 2, 2026"},
      {"2025-03-09", "2025-03-04", "Mar 9 \u2013 4, 2025"},  // applied as given, even backwards
      {"2025-03-04", "", "Mar 4, 2025"},
      {"soon", "2025-03-04", "soon"},
  };
  for (const auto& r : ranges) EXPECT_EQ(TripDates::rangeLabel(r.start, r.end, us), r.expected) << r.start;

  const std::pair<const char*, const char*> titles[] = {
      {"2025-03-04", "Tuesday, March 4"},
      {"", ""},
      {"2025-13-01", "2025-13-01"},
      {"2025-02-30", "2025-02-30"},
  };
  for (const auto& [day, title] : titles) EXPECT_EQ(TripDates::dayTitle(day, us), title) << day;
  EXPECT_EQ(TripDates::dayTitle("2025-03-04", icu::Locale("fr_FR")), "mardi, mars 4") << "words localised, order fixed";

  EXPECT_EQ(TripDates::shortDayLabel("2025-03-04", us), "Mar 4, 2025");
  EXPECT_EQ(TripDates::shortDayLabel("later", us), "later");
  EXPECT_EQ(TripDates::shortDay(utcAt(2025, 3, 4, 23, 59), us), "Mar 4, 2025") << "read in GMT";
  EXPECT_EQ(TripDates::date("2025-03-04"), std::optional<Instant>(utcAt(2025, 3, 4)));
  EXPECT_FALSE(TripDates::date("2025-3-4x"));
}

TEST(TripDay, StrictCheckAndDayBounds) {
  // Valid means a four-digit year, a two-digit month and a two-digit day joined by hyphens,
  // forming a real calendar date.
  const std::pair<const char*, bool> checks[] = {
      {"2025-03-04", true},
      {"2024-02-29", true},
      {"2025-3-04", false},
      {"2025-02-30", false},
      {"2025-03-04 ", false},
      {"-025-03-04", false},
      {"", false},
      {"2025/03/04", false},
      // Ten characters that a parser reads but that would not sort as days.
      {"20250-3-04", false},
      {"02025-3-04", false},
      {"2025-1-001", false},
  };
  for (const auto& [text, valid] : checks) EXPECT_EQ(TripDay::isISODay(text), valid) << text;

  struct Bound {
    const char* day;
    const char* zone;
    std::optional<Instant> start;
    std::optional<Instant> next;
  };
  // startOfDay is the day's first instant in the zone and dayAfter the first instant of the next
  // day, so daylight-saving days span 23 or 25 hours. Kiritimati is 14 hours ahead, so its day
  // begins at 10:00 UTC the day before.
  const Bound bounds[] = {
      {"2025-03-04", "Europe/Lisbon", utcAt(2025, 3, 4), utcAt(2025, 3, 5)},
      {"2025-03-09", "America/New_York", utcAt(2025, 3, 9, 5), utcAt(2025, 3, 10, 4)},   // 23-hour day
      {"2025-11-02", "America/New_York", utcAt(2025, 11, 2, 4), utcAt(2025, 11, 3, 5)},  // 25-hour day
      // Midnight skipped: the day begins at 01:00, and the day before it ends there.
      {"2022-09-11", "America/Santiago", utcAt(2022, 9, 11, 4), utcAt(2022, 9, 12, 3)},
      {"2022-09-10", "America/Santiago", utcAt(2022, 9, 10, 4), utcAt(2022, 9, 11, 4)},
      {"2024-03-30", "Asia/Beirut", utcAt(2024, 3, 29, 22), utcAt(2024, 3, 30, 22)},
      // Apia skipped 2011-12-30 entirely: the day after the 29th begins with the 31st.
      {"2011-12-29", "Pacific/Apia", utcAt(2011, 12, 29, 10), utcAt(2011, 12, 30, 10)},
      {"2025-01-01", "Pacific/Kiritimati", utcAt(2024, 12, 31, 10), utcAt(2025, 1, 1, 10)},
      {"2025-3-4", "Europe/Lisbon", std::nullopt, std::nullopt},
  };
  // A malformed day gives neither bound.
  for (const auto& b : bounds) {
    EXPECT_EQ(TripDay::startOfDay(b.day, zone(b.zone)), b.start) << b.day << " " << b.zone;
    EXPECT_EQ(TripDay::dayAfter(b.day, zone(b.zone)), b.next) << b.day << " " << b.zone;
  }
}

TEST(TripMastheadLayout, ContentTop) {
  // With the flag off the top is 32, and a negative second argument gives the same 32 as zero.
  EXPECT_EQ(TripMastheadLayout::contentTop(false, 0), 32);
  EXPECT_EQ(TripMastheadLayout::contentTop(true, 20), 56);
  EXPECT_EQ(TripMastheadLayout::contentTop(false, -10), 32);
}

}  // namespace
}  // namespace wendlow
