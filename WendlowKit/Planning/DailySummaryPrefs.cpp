#include "WendlowKit/Planning/DailySummaryPrefs.h"

#include <algorithm>

namespace wendlow {

namespace {

using coding::readOrKeep;

}  // namespace

std::int64_t DailySummaryPrefs::clampHour(std::int64_t hour) { return std::clamp<std::int64_t>(hour, 0, 23); }

DailySummaryPrefs DailySummaryPrefs::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  DailySummaryPrefs p;
  readOrKeep(o, "enabled", p.enabled);
  readOrKeep(o, "hour", p.hour);
  readOrKeep(o, "when", p.when);
  readOrKeep(o, "weather", p.weather);
  readOrKeep(o, "plans", p.plans);
  readOrKeep(o, "travel", p.travel);
  readOrKeep(o, "stay", p.stay);
  p.hour = clampHour(p.hour);
  if (p.when != sameDay && p.when != dayBefore) p.when = sameDay;
  return p;
}

}  // namespace wendlow
