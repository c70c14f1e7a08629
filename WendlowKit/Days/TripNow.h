#pragma once
// Which item of a trip in progress is happening now or comes next.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Model/Trip.h"

namespace wendlow {

struct TripNow {
  using DayBuckets = std::vector<std::pair<std::string, std::vector<TripItem>>>;

  /// The id of the first dated item that is not over at `now` (items without times count by their
  /// day against `today`, "yyyy-MM-dd"). None when the trip has not started (that item is the
  /// trip's first), when every item is over, or when there are no dated items.
  static std::optional<std::string> currentItemID(const DayBuckets& days, Instant now, std::string_view today);
  static std::optional<std::string> currentItemID(const Trip& trip, Instant now, std::string_view today);
};

}  // namespace wendlow
