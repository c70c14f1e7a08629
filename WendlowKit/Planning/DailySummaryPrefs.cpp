#include "WendlowKit/Planning/DailySummaryPrefs.h"

#include <algorithm>

namespace wendlow {

std::int64_t DailySummaryPrefs::clampHour(std::int64_t hour) { return std::clamp<std::int64_t>(hour, 0, 23); }

DailySummaryPrefs DailySummaryPrefs::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  DailySummaryPrefs p;
  coding::decodeFields(o, p);
  p.hour = clampHour(p.hour);
  if (p.when != sameDay && p.when != dayBefore) p.when = sameDay;
  return p;
}

}  // namespace wendlow
