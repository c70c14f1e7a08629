#pragma once
// Small text helpers of the glance: the reader's calendar day and compact 12-hour clock texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Clock/Clock.h"

namespace wendlow {

/// Epoch milliseconds (fractions kept to the nanosecond) as an instant, held at the ends of the range.
Instant instantFromMillis(double millis);

struct GlanceFormat {
  /// The calendar day of `t` in `zone` as "%04d-%02d-%02d" (sent as the reader's day).
  static std::string dayISO(Instant t, const TimeZone& zone);
  /// The same text under its second name.
  static std::string dayISOString(Instant t, const TimeZone& zone) { return dayISO(t, zone); }

  /// The compact clock text of `t` ("7pm", "7:05pm", "12am") in the zone named `timeZone`, or in
  /// `deviceZone` when no identifier is given or it names no known zone.
  static std::string clock(Instant t, const std::optional<std::string>& timeZone, std::string_view fallback,
                           const TimeZone& deviceZone);
  /// A typed 12-hour time ("7:30 PM") rewritten as compact clock text; any other text unchanged.
  static std::string clock(std::string_view hourMinute);
  /// The compact clock text of an hour (0...23) and minute.
  static std::string clockText(int hour, int minute);

  /// A short countdown ("2d", "1d 5h", "3h", "3h 25m", "7m"; at least "1m"). Needs a finite number.
  static std::string countdown(double seconds);
  /// Whole days from the day of `now` in `deviceZone` to `dayISO` (negative for past days);
  /// none when the day text does not read.
  static std::optional<std::int64_t> daysUntil(std::string_view dayISO, Instant now, const TimeZone& deviceZone);
  /// The instant of a trip item's time: positive epoch milliseconds as they stand, else the day
  /// text and a typed 12-hour time in the zone named `timeZone` (or `deviceZone`); none otherwise.
  static std::optional<Instant> instant(std::optional<double> epochMillis, std::string_view dayISO,
                                        std::string_view localTime, const std::optional<std::string>& timeZone,
                                        const TimeZone& deviceZone);
  /// The starts of the calendar days today + 0, 1, 2, ... in `zone` (each computed on its own day)
  /// that are not later than `limit`; the first one is at or before `now`.
  static std::vector<Instant> dayBoundaries(Instant now, Instant limit, const TimeZone& zone);
};

}  // namespace wendlow
