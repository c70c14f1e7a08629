#pragma once
// Small text helpers of the glance: the reader's calendar day and compact 12-hour clock texts.

#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/Clock.h"

namespace wendlow {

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
};

}  // namespace wendlow
