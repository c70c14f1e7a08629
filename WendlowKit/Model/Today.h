#pragma once
// Records of the today view (the reply of GET "me/today").

#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/TripItem.h"
#include "WendlowKit/Model/TripList.h"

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

/// One trip of the day with that trip's items for the day.
struct TodaySection {
  TripSummary trip;
  std::vector<TripItem> items;

  static constexpr auto wire = fields(req(&TodaySection::trip, "trip"), req(&TodaySection::items, "items"));
};

/// The reply of GET "me/today".
struct TodayResponse {
  std::string day;  // "yyyy-MM-dd"
  bool isToday{};
  std::vector<TodaySection> sections;
  std::optional<std::string> leaveBy;
  std::optional<std::vector<AheadDay>> upcoming;  // absent differs from an empty list

  static constexpr auto wire =
      fields(req(&TodayResponse::day, "day"), req(&TodayResponse::isToday, "isToday"),
             req(&TodayResponse::sections, "sections"), opt(&TodayResponse::leaveBy, "leaveBy"),
             opt(&TodayResponse::upcoming, "upcoming"));
};

// Coded once, in Today.cpp.
WL_CODING_EXTERN(TodayResponse);

}  // namespace wendlow
