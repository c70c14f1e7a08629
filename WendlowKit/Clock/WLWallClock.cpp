/*
 * Converts between instants and wall-clock texts read in the UTC calendar, and reads a day text
 * plus a 12-hour time back into an instant. date checks the day with CivilDay and reads the time
 * with parseTime, then asks TimeZone::utc() for the instant with seconds set to zero.
 */
#include "WendlowKit/Clock/WLWallClock.h"

#include <cstdio>
#include <vector>

#include "WendlowKit/Clock/Decimal.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {

std::string WLWallClock::string(Instant t) {
  const CivilTime c = TimeZone::utc().civil(t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d", c.date.year, c.date.month, c.date.day, c.hour, c.minute);
  return buf;
}

// The first ten characters are the date only while the year prints as four digits.
std::string WLWallClock::day(Instant t) { return string(t).substr(0, 10); }

std::optional<ClockTime> WLWallClock::parseTime(std::string_view text) {
  std::string s = text::lower(text::trimSpacesAndTabs(text));
  std::erase(s, ' ');
  const auto am = s.find("am");
  const auto pm = s.find("pm");
  if (am == std::string::npos && pm == std::string::npos) return std::nullopt;
  const bool isPM = pm < am;  // npos is the largest value, so a missing marker never wins
  const std::string_view before = std::string_view(s).substr(0, isPM ? pm : am);

  const auto colon = before.find(':');
  const std::string_view hourText = before.substr(0, colon);
  std::string_view minuteText;
  if (colon != std::string_view::npos) {
    minuteText = before.substr(colon + 1);
    // Only the text up to a second colon counts as minutes, so "7:30:15pm" reads as 19:30.
    minuteText = minuteText.substr(0, minuteText.find(':'));
  }
  const auto hour = parseDecimal(hourText);
  if (!hour) return std::nullopt;
  // Minutes that parseDecimal does not read count as 0.
  const std::int64_t minute = parseDecimal(minuteText).value_or(0);
  if (*hour < 1 || *hour > 12 || minute < 0 || minute > 59) return std::nullopt;
  int h = static_cast<int>(*hour);
  // 12am becomes 0 and 12pm stays 12; any other pm hour gains 12, so 7pm gives 19.
  if (isPM) {
    if (h != 12) h += 12;
  } else if (h == 12) {
    h = 0;
  }
  return ClockTime{h, static_cast<int>(minute)};
}

std::optional<Instant> WLWallClock::date(std::string_view day, std::string_view time) {
  const auto pieces = text::splitDroppingEmpty(text::trimWhitespace(day), "-");
  // Empty pieces are dropped, so "2025--03-04" still splits into three.
  if (pieces.size() != 3) return std::nullopt;
  int numbers[3];
  for (int i = 0; i < 3; ++i) {
    const auto n = parseDecimal(pieces[static_cast<std::size_t>(i)]);
    if (!n || *n < -9999 || *n > 9999) return std::nullopt;
    numbers[i] = static_cast<int>(*n);
  }
  const CivilDay civil{numbers[0], numbers[1], numbers[2]};
  if (!civil.isValid()) return std::nullopt;
  const auto clock = parseTime(time);
  if (!clock) return std::nullopt;
  return TimeZone::utc().instant(CivilTime{civil, clock->hour, clock->minute, 0});
}

}  // namespace wendlow
