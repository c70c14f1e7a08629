#pragma once
// Instants as ISO 8601 internet date-time texts in UTC with whole seconds: 2026-03-05T14:07:09Z.

#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/Instant.h"

namespace wendlow {

struct IsoDate {
  /// The instant in UTC, fraction of a second dropped (toward the earlier second).
  static std::string format(Instant t);
  /// Exactly "yyyy-MM-ddTHH:mm:ssZ" with a valid calendar date and time; a fraction or an offset
  /// fails, and so does an instant the clock cannot hold (before 1677-09-21 or after 2262-04-11).
  static std::optional<Instant> parse(std::string_view text);
};

}  // namespace wendlow
