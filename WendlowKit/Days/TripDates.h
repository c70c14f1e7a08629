#pragma once
// Labels of trip days: day strings ("yyyy-MM-dd") to instants, day titles and range labels.
// Labels are read in GMT, so a day string always names the same calendar day.

#include <unicode/locid.h>

#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/Clock.h"

namespace wendlow {

struct TripDates {
  /// A "yyyy-MM-dd" day (non-lenient, whole text) as a calendar day.
  static std::optional<CivilDay> parseDay(std::string_view iso);
  /// The day's 00:00 GMT, or none when the text is not a day.
  static std::optional<Instant> date(std::string_view iso);
  /// `t` in GMT with a fixed pattern ("EEEE", "MMMM d", "MMM d", "d"); the locale gives the words.
  static std::string format(Instant t, std::string_view pattern, const icu::Locale& locale);
  /// "Mar 4, 2025": the "MMM d" pattern, ", " and the year in plain digits.
  static std::string shortDay(Instant t, const icu::Locale& locale);
  /// The short day of a day string, or the text unchanged when it is not a day.
  static std::string shortDayLabel(std::string_view iso, const icu::Locale& locale);
  /// "Tuesday, March 4" for a day string, or the text unchanged when it is not a day.
  static std::string dayTitle(std::string_view iso, const icu::Locale& locale);
  /// "Mar 4 – 9, 2025", "Mar 30 – Apr 2, 2025", "Dec 30, 2025 – Jan 2, 2026" or "Mar 4, 2025".
  static std::string rangeLabel(std::string_view start, std::string_view end, const icu::Locale& locale);
};

}  // namespace wendlow
