#pragma once
// Records of the today view (the reply of GET "me/today").

#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// A coming day with plans. Identity: `day`.
struct AheadDay {
  std::string day;  // "yyyy-MM-dd"
  std::string trip;
  std::string tripUuid;
  std::vector<std::string> kinds;  // item kinds of the day, in the server's order

  static constexpr auto wire = fields(req(&AheadDay::day, "day"), req(&AheadDay::trip, "trip"),
                                      req(&AheadDay::tripUuid, "tripUuid"), req(&AheadDay::kinds, "kinds"));
  const std::string& id() const { return day; }

  /// Counts of the kinds, e.g. "2 flights · 1 hotel · 1 transfer · 3 plans"; "N items" when none
  /// of those kinds occurs.
  std::string kindSummary() const;
};

}  // namespace wendlow
