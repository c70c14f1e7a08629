#pragma once
// Wall-clock times of trip items: local date and time of the item's own place, held as text
// "yyyy-MM-ddTHH:mm" without an offset and computed in one fixed UTC calendar, so the machine's
// zone never shifts them.

#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/Clock.h"

namespace wendlow {

/// A time of day: hour 0...23, minute 0...59.
struct ClockTime {
  int hour = 0;
  int minute = 0;
  friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

struct WLWallClock {
  /// "%04d-%02d-%02dT%02d:%02d" of the instant read in UTC.
  static std::string string(Instant t);
  /// The "yyyy-MM-dd" part of `string(t)`.
  static std::string day(Instant t);
  /// A 12-hour item time such as "6:20 PM", "7pm" or "12:05 am"; absent without an am/pm marker.
  /// Whichever marker occurs first counts, and anything after it is ignored ("8:00 PM (Amtrak)" is 20:00).
  static std::optional<ClockTime> parseTime(std::string_view text);
  /// The instant whose wall-clock text is that day at that 12-hour time; absent when either does
  /// not read or the day does not exist.
  static std::optional<Instant> date(std::string_view day, std::string_view time);
};

}  // namespace wendlow
