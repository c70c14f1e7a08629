#include "WendlowKit/Days/SavedStamp.h"

#include "WendlowKit/Clock/WLClock.h"

namespace wendlow {

std::string SavedStamp::label(Instant saved, Instant now, std::string_view hourFormat, const TimeZone& zone) {
  using std::chrono::seconds;
  // Up to a minute old, or up to a minute ahead (clocks of two machines disagree a little).
  if (now - saved < seconds(60) && saved <= now + seconds(60)) return "just now";
  const CivilTime s = zone.civil(saved);
  const std::string time =
      hourFormat == "24" ? WLClock::format24h(s.hour, s.minute) : WLClock::format12h(s.hour, s.minute);
  const CivilDay today = zone.day(now);
  if (s.date == today) return "today at " + time;
  if (s.date == today.addingDays(-1)) return "yesterday at " + time;
  return std::string(monthAbbreviations[s.date.month - 1]) + " " + std::to_string(s.date.day) + " at " + time;
}

}  // namespace wendlow
