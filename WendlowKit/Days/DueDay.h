#pragma once
// How far a due day is from today in the reader's zone.

#include <cstdint>
#include <optional>
#include <string_view>

#include "WendlowKit/Clock/Clock.h"

namespace wendlow {

struct DueDay {
  /// Whole days from today (the day of `now` in `zone`) to the day the due text begins with
  /// ("2025-03-04", "2025-03-04T09:00"): 0 today, 1 tomorrow, negative when past; none for other text.
  static std::optional<std::int64_t> daysUntil(std::string_view due, Instant now, const TimeZone& zone);
  static bool isOverdue(std::string_view due, Instant now, const TimeZone& zone);
  /// "Overdue", "Today", "Tomorrow", or none.
  static std::optional<std::string_view> label(std::string_view due, Instant now, const TimeZone& zone);
};

}  // namespace wendlow
