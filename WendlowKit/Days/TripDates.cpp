/*
 * Reads ISO days ("yyyy-MM-dd") and formats days, instants and day ranges for a locale. Day
 * arithmetic on instants is done in UTC.
 */
#include "WendlowKit/Days/TripDates.h"

#include "WendlowKit/Clock/Locale.h"

namespace wendlow {

namespace {

// A space, an en dash (U+2013) and a space.
constexpr std::string_view rangeSeparator = " \u2013 ";

std::string shortDayOf(const CivilDay& day, const icu::Locale& locale) {
  return locale::format(day, "MMM d", locale) + ", " + std::to_string(day.year);
}

}  // namespace

std::optional<CivilDay> TripDates::parseDay(std::string_view iso) { return locale::parseISODay(iso); }

// The instant is midnight UTC at the start of the parsed day, or none when the text is not an ISO
// day.
std::optional<Instant> TripDates::date(std::string_view iso) {
  const auto day = parseDay(iso);
  if (!day) return std::nullopt;
  return TimeZone::utc().startOfDay(*day);
}

std::string TripDates::format(Instant t, std::string_view pattern, const icu::Locale& locale) {
  return locale::format(t, pattern, locale);
}

// The day is taken in UTC, not in the reader's zone.
std::string TripDates::shortDay(Instant t, const icu::Locale& locale) {
  return shortDayOf(TimeZone::utc().day(t), locale);
}

std::string TripDates::shortDayLabel(std::string_view iso, const icu::Locale& locale) {
  const auto day = parseDay(iso);
  return day ? shortDayOf(*day, locale) : std::string(iso);
}

std::string TripDates::dayTitle(std::string_view iso, const icu::Locale& locale) {
  const auto day = parseDay(iso);
  if (!day) return std::string(iso);
  return locale::format(*day, "EEEE", locale) + ", " + locale::format(*day, "MMMM d", locale);
}

// In English, years that differ give "Dec 30, 2024 – Jan 2, 2025", months that differ give "Mar 30
// – Apr 2, 2025", days that differ give "Mar 4 – 8, 2025", and the same day gives "Mar 4, 2025".
// An unreadable start is returned as written, and an unreadable end leaves only the start day.
std::string TripDates::rangeLabel(std::string_view start, std::string_view end, const icu::Locale& locale) {
  const auto s = parseDay(start);
  if (!s) return std::string(start);
  const auto e = parseDay(end);
  if (!e) return shortDayOf(*s, locale);
  std::string out;
  if (s->year != e->year) {
    out = shortDayOf(*s, locale);
    out += rangeSeparator;
    out += shortDayOf(*e, locale);
  } else if (s->month != e->month) {
    out = locale::format(*s, "MMM d", locale);
    out += rangeSeparator;
    out += locale::format(*e, "MMM d", locale) + ", " + std::to_string(s->year);
  } else if (s->day != e->day) {
    out = locale::format(*s, "MMM d", locale);
    out += rangeSeparator;
    out += locale::format(*e, "d", locale) + ", " + std::to_string(s->year);
  } else {
    out = shortDayOf(*s, locale);
  }
  return out;
}

}  // namespace wendlow
