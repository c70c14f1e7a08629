#pragma once
// The built-in sample trip: a Lisbon getaway whose days move with the current date.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "WendlowKit/Model/Trip.h"

namespace date {
class time_zone;
}

namespace wendlow {

struct SampleTrip {
  SampleTrip() = delete;

  static constexpr std::string_view id = "sample-lisbon";
  static constexpr std::string_view masthead = "SampleTripMasthead";

  using Clock = std::chrono::system_clock;

  /// The local calendar day `offset` days from `now` in `zone` (the current zone when null),
  /// as "yyyy-MM-dd". An offset that leads out of the calendar gives today.
  static std::string dayISO(std::int64_t offset, Clock::time_point now = Clock::now(),
                            const date::time_zone* zone = nullptr);

  /// The sample trip, with its days counted from `now` in `zone`.
  static Trip trip(Clock::time_point now = Clock::now(), const date::time_zone* zone = nullptr);
};

}  // namespace wendlow
