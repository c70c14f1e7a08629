#pragma once
// Day arithmetic on trips: the strict day check, the start of a day and of the next day in a zone,
// and the roll-over that moves trips whose last day is over to the past list.

#include <optional>
#include <string_view>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Model/TripList.h"

namespace wendlow {

struct TripDay {
  /// True for a ten-character "yyyy-MM-dd" text naming a real day (February 30 fails).
  static bool isISODay(std::string_view text);
  /// 00:00 of that day in `zone` (where midnight is skipped, the instant the day begins).
  static std::optional<Instant> startOfDay(std::string_view iso, const TimeZone& zone);
  /// The start of the following calendar day in `zone`.
  static std::optional<Instant> dayAfter(std::string_view iso, const TimeZone& zone);

  /// True when the trip's last day is a valid day before `today` (a valid day string).
  static bool hasEnded(const TripSummary& trip, std::string_view today);
  /// The trip marked as past, every other field unchanged.
  static TripSummary markedPast(const TripSummary& trip);
  /// Own upcoming trips that have ended move to `past` (then ordered by start, latest first) and
  /// other people's ended trips are marked past in their group; when anything changed, hints are
  /// dropped. A response where nothing ended, or an invalid `today`, comes back unchanged.
  static TripsResponse rollOver(const TripsResponse& response, std::string_view today);
};

}  // namespace wendlow
