#include "WendlowKit/Glance/GlanceFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "WendlowKit/Clock/WLClock.h"
#include "WendlowKit/Clock/WLWallClock.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Days/TripDates.h"
#include "WendlowKit/Glance/GlanceRecords.h"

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

namespace wendlow {

Instant instantFromMillis(double millis) {
  if (std::isnan(millis)) return Instant{};
  if (millis >= 9.2e12) return Instant::max();
  if (millis <= -9.2e12) return Instant::min();
  const double whole = std::floor(millis);
  const auto ns = static_cast<std::int64_t>(whole) * 1'000'000 + std::llround((millis - whole) * 1e6);
  return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::nanoseconds(ns)));
}

std::string GlanceFormat::countdown(double seconds) {
  constexpr double limit = 9.2e18;
  if (std::isnan(seconds)) seconds = 0;
  const double truncated = std::trunc(std::clamp(seconds, -limit, limit));
  const std::int64_t s = truncated < 0 ? 0 : static_cast<std::int64_t>(truncated);
  if (s >= 172800) return std::to_string(s / 86400) + "d";
  if (s >= 86400) return "1d " + std::to_string((s - 86400) / 3600) + "h";
  if (s >= 3600) {
    if (s % 3600 < 60) return std::to_string(s / 3600) + "h";
    return std::to_string(s / 3600) + "h " + std::to_string(s % 3600 / 60) + "m";
  }
  return std::to_string(std::max<std::int64_t>(1, s / 60)) + "m";
}

std::optional<std::int64_t> GlanceFormat::daysUntil(std::string_view dayISO, Instant now, const TimeZone& deviceZone) {
  const auto day = TripDates::parseDay(dayISO);
  if (!day) return std::nullopt;
  const auto today = TripDates::parseDay(GlanceFormat::dayISO(now, deviceZone));
  if (!today) return std::nullopt;
  return today->daysUntil(*day);
}

std::optional<Instant> GlanceFormat::instant(std::optional<double> epochMillis, std::string_view dayISO,
                                             std::string_view localTime, const std::optional<std::string>& timeZone,
                                             const TimeZone& deviceZone) {
  if (epochMillis && *epochMillis > 0) {
    return instantFromMillis(*epochMillis);
  }
  std::vector<int> numbers;
  for (std::string_view piece : text::splitDroppingEmpty(dayISO, "-")) {
    int n = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    if (ec == std::errc() && end == piece.data() + piece.size()) numbers.push_back(n);
  }
  if (numbers.size() != 3) return std::nullopt;
  const auto time = WLWallClock::parseTime(localTime);
  if (!time) return std::nullopt;
  TimeZone zone = deviceZone;
  if (timeZone)
    if (auto named = TimeZone::named(*timeZone)) zone = *named;
  // The calendar rolls an out-of-range month or day over, as a Gregorian calendar given those
  // components does: 2025-02-30 is 2 March.
  const CivilDay first{numbers[0], 1, 1};
  if (numbers[0] < -30000 || numbers[0] > 30000 || numbers[1] < -100000 || numbers[1] > 100000 ||
      numbers[2] < -3000000 || numbers[2] > 3000000)
    return std::nullopt;
  const CivilDay day = first.addingMonths(numbers[1] - 1).addingDays(numbers[2] - 1);
  return zone.instant(CivilTime{day, time->hour, time->minute, 0});
}

}  // namespace wendlow
