#pragma once
// Day arithmetic on trips: the strict day check, the start of a day and of the next day in a zone,
// and the roll-over that moves trips whose last day is over to the past list.

#include <optional>
#include <string_view>

#include "WendlowKit/Time/Clock.h"

namespace wendlow {

struct TripDay {
  /// True for a ten-character "yyyy-MM-dd" text naming a real day (February 30 fails).
  static bool isISODay(std::string_view text);
  /// 00:00 of that day in `zone` (where midnight is skipped, the instant the day begins).
  static std::optional<Instant> startOfDay(std::string_view iso, const TimeZone& zone);
  /// The start of the following calendar day in `zone`.
  static std::optional<Instant> dayAfter(std::string_view iso, const TimeZone& zone);
};

}  // namespace wendlow
