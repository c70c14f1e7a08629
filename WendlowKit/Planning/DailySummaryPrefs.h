#pragma once
// The daily-summary e-mail settings kept on the server, and the server's preview of the next one.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// Decoding never fails on a JSON object: each key that is absent, null or of the wrong type
/// takes its default; the hour is clamped to 0...23 and an unknown "when" becomes "same_day".
/// Encoding writes all seven keys.
struct DailySummaryPrefs {
  bool enabled = false;
  std::int64_t hour = 6;
  std::string when = "same_day";  // "same_day" or "day_before"
  bool weather = true;
  bool plans = true;
  bool travel = true;
  bool stay = true;

  static constexpr std::int64_t defaultHour = 6;
  static constexpr const char* sameDay = "same_day";
  static constexpr const char* dayBefore = "day_before";

  /// The two "when" choices, in this order.
  static constexpr std::array<std::string_view, 2> whenChoices = {"same_day", "day_before"};
  /// The hours 0 to 23, rising.
  static constexpr std::array<std::int64_t, 24> hourChoices = [] {
    std::array<std::int64_t, 24> hours{};
    for (std::size_t i = 0; i < hours.size(); ++i) hours[i] = static_cast<std::int64_t>(i);
    return hours;
  }();

  static const DailySummaryPrefs defaultPrefs;

  /// A record with the hour clamped to 0...23 and a "when" outside `whenChoices` read as "same_day".
  /// (Assigning a field of a record directly checks nothing.)
  static DailySummaryPrefs make(bool enabled, std::int64_t hour, std::string when, bool weather, bool plans,
                                bool travel, bool stay);

  static constexpr auto wire =
      fields(keep(&DailySummaryPrefs::enabled, "enabled"), keep(&DailySummaryPrefs::hour, "hour"),
             keep(&DailySummaryPrefs::when, "when"), keep(&DailySummaryPrefs::weather, "weather"),
             keep(&DailySummaryPrefs::plans, "plans"), keep(&DailySummaryPrefs::travel, "travel"),
             keep(&DailySummaryPrefs::stay, "stay"));

  /// After the listed fields: the hour clamped and an unknown "when" replaced.
  void afterDecode() {
    hour = clampHour(hour);
    if (when != sameDay && when != dayBefore) when = sameDay;
  }
  static std::int64_t clampHour(std::int64_t hour);
  /// "The same day" for "same_day"; "The day before" for every other text.
  static std::string whenLabel(std::string_view when);
  /// The clamped hour on a 12-hour clock: "12am", "7am", "12pm", "6pm".
  static std::string hourLabel(std::int64_t hour);

  WL_EQUALITY(DailySummaryPrefs)
};

inline const DailySummaryPrefs DailySummaryPrefs::defaultPrefs{};

/// The rendered subject and HTML of the next summary, or the reason there is none.
struct DailySummaryPreview {
  bool ok = false;
  std::optional<std::string> subject;
  std::optional<std::string> html;
  std::optional<std::string> reason;

  static constexpr auto wire =
      fields(req(&DailySummaryPreview::ok, "ok"), opt(&DailySummaryPreview::subject, "subject"),
             opt(&DailySummaryPreview::html, "html"), opt(&DailySummaryPreview::reason, "reason"));
  WL_EQUALITY(DailySummaryPreview)
};

// Coded once, in DailySummaryPrefs.cpp.
WL_CODING_EXTERN(DailySummaryPrefs);

}  // namespace wendlow
