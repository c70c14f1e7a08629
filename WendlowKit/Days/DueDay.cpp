/*
 * Measures how many days lie between today in a given zone and the day a due text starts with, and
 * turns that distance into an overdue test and a short label.
 */
#include "WendlowKit/Days/DueDay.h"

#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Days/TripDates.h"

namespace wendlow {

std::optional<std::int64_t> DueDay::daysUntil(std::string_view due, Instant now, const TimeZone& zone) {
  const auto characters = text::graphemes(due);
  std::size_t bytes = 0;
  // The first ten user-perceived characters cover "yyyy-MM-dd"; counting clusters rather than
  // bytes keeps the cut from splitting a multi-byte character. "2025-03-04T09:00" is cut to
  // "2025-03-04".
  for (std::size_t i = 0; i < characters.size() && i < 10; ++i) bytes += characters[i].size();
  const auto day = TripDates::parseDay(due.substr(0, bytes));
  if (!day) return std::nullopt;
  return zone.day(now).daysUntil(*day);
}

bool DueDay::isOverdue(std::string_view due, Instant now, const TimeZone& zone) {
  const auto days = daysUntil(due, now, zone);
  return days && *days < 0;
}

std::optional<std::string_view> DueDay::label(std::string_view due, Instant now, const TimeZone& zone) {
  const auto days = daysUntil(due, now, zone);
  if (!days) return std::nullopt;
  // Only the past, today and tomorrow get a label; two or more days ahead gives none.
  if (*days < 0) return "Overdue";
  if (*days == 0) return "Today";
  if (*days == 1) return "Tomorrow";
  return std::nullopt;
}

}  // namespace wendlow
