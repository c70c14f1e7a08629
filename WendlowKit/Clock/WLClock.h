#pragma once
// Clock texts for people: typed times in 12- or 24-hour style, the reader's hour format, English
// day labels and zone captions.

#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/WLWallClock.h"

namespace wendlow {

struct WLClock {
  /// English weekday names, Sunday first (index = Gregorian weekday 1...7, minus one).
  static constexpr std::string_view weekdayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
  static constexpr std::string_view monthNames[12] = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};

  /// A typed time: 12-hour with am/pm ("7:30 PM", "12am") or 24-hour hours and minutes ("18:20").
  static std::optional<ClockTime> parseTime(std::string_view text);
  /// "7pm", "7:05pm", "12am".
  static std::string format12h(int hour, int minute);
  /// "%02d:%02d".
  static std::string format24h(int hour, int minute);
  /// A typed time shown in the reader's hour format ("24", or anything else for 12-hour); text
  /// that is not a time comes back unchanged, and a 12-hour text keeps its letters as typed.
  static std::string display(std::string_view typed, std::string_view hourFormat);
  /// "Tuesday, March 4, 2025" for a text that begins with a day; otherwise the text unchanged.
  static std::string dayLabel(std::string_view day);
  /// "New York time" for "America/New_York", "UTC" for "utc", empty for none.
  static std::string zoneName(const std::optional<std::string>& identifier);
  /// "Tuesday, March 4, 2025, at 6:20pm (Lisbon time)".
  static std::string momentLabel(std::string_view day, std::string_view time,
                                 const std::optional<std::string>& timeZone, std::string_view hourFormat);
};

}  // namespace wendlow
