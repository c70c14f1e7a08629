#include "WendlowKit/Glance/GlanceFormat.h"

#include "WendlowKit/Clock/WLClock.h"
#include "WendlowKit/Clock/WLWallClock.h"

namespace wendlow {

std::string GlanceFormat::dayISO(Instant t, const TimeZone& zone) { return zone.day(t).iso(); }

std::string GlanceFormat::clockText(int hour, int minute) { return WLClock::format12h(hour, minute); }

std::string GlanceFormat::clock(Instant t, const std::optional<std::string>& timeZone, std::string_view /*fallback*/,
                                const TimeZone& deviceZone) {
  TimeZone zone = deviceZone;
  if (timeZone)
    if (auto named = TimeZone::named(*timeZone)) zone = *named;
  // A Gregorian reading of an instant always has an hour and a minute, so the fallback is never needed here.
  const CivilTime c = zone.civil(t);
  return clockText(c.hour, c.minute);
}

std::string GlanceFormat::clock(std::string_view hourMinute) {
  const auto parsed = WLWallClock::parseTime(hourMinute);
  if (!parsed) return std::string(hourMinute);
  return clockText(parsed->hour, parsed->minute);
}

}  // namespace wendlow
