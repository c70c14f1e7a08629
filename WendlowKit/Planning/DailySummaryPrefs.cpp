/*
 * Keeps daily-summary settings within range and formats their hour and timing for display. make
 * applies the same two corrections that afterDecode applies after decoding.
 */
#include "WendlowKit/Planning/DailySummaryPrefs.h"

#include <algorithm>
#include <utility>

namespace wendlow {

std::int64_t DailySummaryPrefs::clampHour(std::int64_t hour) { return std::clamp<std::int64_t>(hour, 0, 23); }

DailySummaryPrefs DailySummaryPrefs::make(bool enabled, std::int64_t hour, std::string when, bool weather, bool plans,
                                          bool travel, bool stay) {
  // This is the same test that afterDecode uses, so built and decoded records agree.
  if (when != sameDay && when != dayBefore) when = sameDay;
  return {enabled, clampHour(hour), std::move(when), weather, plans, travel, stay};
}

std::string DailySummaryPrefs::whenLabel(std::string_view when) {
  // Any text other than "same_day", unknown ones included, reads "The day before".
  return when == sameDay ? "The same day" : "The day before";
}

std::string DailySummaryPrefs::hourLabel(std::int64_t hour) {
  const std::int64_t h = clampHour(hour);
  // The hour 0 gives "12am", 13 gives "1pm", and 30 is clamped to 23, giving "11pm".
  if (h == 0) return "12am";
  if (h < 12) return std::to_string(h) + "am";
  if (h == 12) return "12pm";
  return std::to_string(h - 12) + "pm";
}

WL_CODING_INSTANCE(DailySummaryPrefs);

}  // namespace wendlow
