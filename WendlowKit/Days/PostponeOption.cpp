/*
 * Builds the postpone choices for the caller's day. Each candidate day is worked out from today in
 * the given zone, and a candidate is dropped when an earlier one already names the same ISO day.
 */
#include "WendlowKit/Days/PostponeOption.h"

#include <algorithm>

#include "WendlowKit/Clock/Locale.h"

namespace wendlow {

std::vector<PostponeOption> PostponeOption::options(Instant now, const TimeZone& zone) {
  const CivilDay today = zone.day(now);
  constexpr int saturday = 7;
  // In this weekday numbering Saturday is 7, so weekday 4 gives 3 days. On a Saturday the choice
  // moves a full week ahead instead of naming today.
  const int toSaturday = today.weekday() == saturday ? 7 : saturday - today.weekday();
  const std::pair<const char*, CivilDay> candidates[] = {
      {"Tomorrow", today.addingDays(1)},
      {"In 2 days", today.addingDays(2)},
      {"This weekend", today.addingDays(toSaturday)},
      {"1 week", today.addingDays(7)},
      {"2 weeks", today.addingDays(14)},
      {"1 month", today.addingMonths(1)},
  };
  std::vector<PostponeOption> kept;
  for (const auto& [label, day] : candidates) {
    std::string iso = day.iso();
    // On weekday 6 "This weekend" is 1 day away, the same day as "Tomorrow", so it is dropped. On
    // a Saturday it is 7 days away and matches "1 week", which is dropped instead.
    if (std::any_of(kept.begin(), kept.end(), [&](const PostponeOption& o) { return o.isoDay == iso; })) continue;
    // The POSIX locale keeps the day text in English whatever the user's locale.
    kept.push_back({label, std::move(iso), locale::format(day, "EEE MMM d", locale::posix())});
  }
  return kept;
}

}  // namespace wendlow
