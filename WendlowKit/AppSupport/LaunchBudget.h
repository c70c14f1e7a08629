#pragma once
// The yardstick for launch speed: a launch should take at most 1000 ms, and at least 19 of the last
// 20 launches must. The caller keeps its history of launch times (whole milliseconds, oldest first);
// these functions take it by value and never change it in place.

#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Clock/IsoDate.h"

namespace wendlow {

struct LaunchBudget {
  using History = std::vector<std::int64_t>;

  static constexpr std::int64_t budgetMs = 1000;
  static constexpr std::size_t window = 20;
  static constexpr std::size_t mustMeet = 19;

  /// The history with `ms` appended, cut to its last 20 entries.
  static History record(std::int64_t ms, History history);
  /// None below 20 entries; else whether at least 19 of the last 20 are within budget.
  static std::optional<bool> holds(const History& history);
  static bool isFilled(std::int64_t count, const History& history);
  /// "W of N launches within 1000 ms, median M ms: " and the verdict, over the whole history.
  static std::string summary(const History& history);
  /// The report sent for the history (the "holds" key is left out while there is no verdict).
  static boost::json::object report(const History& history, std::string_view app, std::string_view version,
                                    std::string_view model, Instant sentAt);
};

}  // namespace wendlow
