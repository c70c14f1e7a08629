#pragma once
// The built-in sample trip: a Lisbon getaway whose days move with the current date.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"

namespace wendlow {

struct SampleTrip {
  SampleTrip() = delete;

  static constexpr std::string_view id = "sample-lisbon";
  static constexpr std::string_view masthead = "SampleTripMasthead";

  /// The local calendar day `offset` days after the day of `now` in `zone`, as "yyyy-MM-dd". An
  /// offset that leads out of the four-digit years gives today.
  static std::string dayISO(std::int64_t offset, Instant now = std::chrono::system_clock::now(),
                            const TimeZone& zone = TimeZone::current());

  /// The sample trip's row in the trip lists, with its days counted from `now` in `zone`.
  static TripSummary summary(Instant now = std::chrono::system_clock::now(),
                             const TimeZone& zone = TimeZone::current());
  /// The sample trip, with its days counted from `now` in `zone`.
  static Trip trip(Instant now = std::chrono::system_clock::now(), const TimeZone& zone = TimeZone::current());
};

}  // namespace wendlow
