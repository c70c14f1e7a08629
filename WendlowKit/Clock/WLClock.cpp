/*
 * Turns typed clock times and day texts into display strings for people. parseTime reads either a
 * 12-hour time with an am/pm suffix or a 24-hour "H:MM" time. display and momentLabel pass its
 * ClockTime to format12h or format24h, and only the hour format "24" selects 24-hour. momentLabel
 * joins dayLabel, the time and zoneName's caption.
 */
#include "WendlowKit/Clock/WLClock.h"

#include <cstdio>
#include <vector>

#include "WendlowKit/Clock/Decimal.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace {

bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Trimmed, lower-cased and with every blank removed, so "7:30 PM" and "7:30pm" read the same;
// other white space inside stays.
std::string compacted(std::string_view text) {
  std::string s = text::lower(text::trimWhitespace(text));
  std::erase(s, ' ');
  return s;
}

}  // namespace

std::optional<ClockTime> WLClock::parseTime(std::string_view text) {
  const std::string s = compacted(text);
  const std::string_view v(s);
  // 12-hour: one or two digits, optionally ":" and two digits, then am or pm.
  if (v.size() >= 3 && (v.ends_with("am") || v.ends_with("pm"))) {
    const bool pm = v.ends_with("pm");
    const std::string_view body = v.substr(0, v.size() - 2);
    const auto colon = body.find(':');
    const std::string_view hourText = body.substr(0, colon);
    const std::string_view minuteText = colon == std::string_view::npos ? std::string_view() : body.substr(colon + 1);
    // The hour is one or two digits and, when there is a colon, the minutes are exactly two
    // digits. A body that fails this falls through to the 24-hour reading, which refuses it
    // because of the trailing letters.
    const bool shaped = !hourText.empty() && hourText.size() <= 2 && allDigits(hourText) &&
                        (colon == std::string_view::npos || (minuteText.size() == 2 && allDigits(minuteText)));
    if (shaped) {
      // % 12 makes 12 the start of its half-day: "12am" gives 0, "12pm" gives 12 and "7:30pm"
      // gives 19.
      const int hour = static_cast<int>(*parseDecimal(hourText)) % 12 + (pm ? 12 : 0);
      int minute = 0;
      if (!minuteText.empty()) {
        minute = static_cast<int>(*parseDecimal(minuteText));
        if (minute >= 60) return std::nullopt;
      }
      return ClockTime{hour, minute};
    }
  }
  // 24-hour: one or two digits, ":", two digits.
  const auto colon = v.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view hourText = v.substr(0, colon);
  const std::string_view minuteText = v.substr(colon + 1);
  if (hourText.empty() || hourText.size() > 2 || !allDigits(hourText) || minuteText.size() != 2 ||
      !allDigits(minuteText))
    return std::nullopt;
  // The shape check above runs first, so these are short ASCII digit runs: "18:20" gives 18 and
  // 20.
  const int hour = static_cast<int>(*parseDecimal(hourText));
  const int minute = static_cast<int>(*parseDecimal(minuteText));
  if (hour > 23 || minute >= 60) return std::nullopt;
  return ClockTime{hour, minute};
}

std::string WLClock::format12h(int hour, int minute) {
  // The double modulo keeps a negative hour in 0...11 too, and 0 shows as 12: hour 0 gives "12am",
  // 13:05 gives "1:05pm", and 12 gives "12pm".
  int shown = ((hour % 12) + 12) % 12;
  if (shown == 0) shown = 12;
  const char* suffix = hour < 12 ? "am" : "pm";
  char buf[48];
  if (minute != 0)
    std::snprintf(buf, sizeof buf, "%d:%02d%s", shown, minute, suffix);
  else
    std::snprintf(buf, sizeof buf, "%d%s", shown, suffix);
  return buf;
}

std::string WLClock::format24h(int hour, int minute) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
  return buf;
}

std::string WLClock::display(std::string_view typed, std::string_view hourFormat) {
  if (typed.empty()) return std::string(typed);
  const auto parsed = parseTime(typed);
  if (!parsed) return std::string(typed);
  if (hourFormat == "24") return format24h(parsed->hour, parsed->minute);
  const std::string_view trimmed = text::trimWhitespace(typed);
  const std::string lowered = text::lower(trimmed);
  // A time typed with am or pm comes back trimmed with its letter case kept ("7:30 PM" stays so);
  // a 24-hour text is converted, so "18:20" gives "6:20pm".
  if (std::string_view(lowered).ends_with("am") || std::string_view(lowered).ends_with("pm"))
    return std::string(trimmed);
  return format12h(parsed->hour, parsed->minute);
}

std::string WLClock::dayLabel(std::string_view day) {
  // The first ten characters.
  const auto characters = text::graphemes(day);
  std::string head;
  for (std::size_t i = 0; i < characters.size() && i < 10; ++i) head += characters[i];
  std::vector<std::int64_t> numbers;
  // Pieces that do not read as numbers are skipped, so exactly three must read. A time after the
  // day, as in "2025-03-04T18:20", is cut off by the ten-character head.
  for (std::string_view piece : text::splitDroppingEmpty(head, "-"))
    if (auto n = parseDecimal(piece)) numbers.push_back(*n);
  if (numbers.size() != 3 || numbers[1] < 1 || numbers[1] > 12 || numbers[2] < 1 || numbers[2] > 31)
    return std::string(day);
  if (numbers[0] < 1 || numbers[0] > 9999) return std::string(day);
  const int year = static_cast<int>(numbers[0]);
  const int month = static_cast<int>(numbers[1]);
  const int dayOfMonth = static_cast<int>(numbers[2]);
  // The names shown are those of the text; the weekday is that of the date the numbers count to
  // (February 30 counts on into March).
  const CivilDay first{year, month, 1};
  const int weekday = first.addingDays(dayOfMonth - 1).weekday();
  return std::string(weekdayNames[weekday - 1]) + ", " + std::string(monthNames[month - 1]) + " " +
         std::to_string(dayOfMonth) + ", " + std::to_string(year);
}

std::string WLClock::zoneName(const std::optional<std::string>& identifier) {
  if (!identifier || identifier->empty()) return {};
  if (text::lower(*identifier) == "utc") return "UTC";
  // Only the part after the last slash is kept, so "America/Argentina/Buenos_Aires" gives "Buenos
  // Aires time"; without a slash the identifier is used whole.
  const auto slash = identifier->rfind('/');
  std::string city = slash == std::string::npos ? *identifier : identifier->substr(slash + 1);
  for (char& c : city)
    if (c == '_') c = ' ';
  return city + " time";
}

std::string WLClock::momentLabel(std::string_view day, std::string_view time,
                                 const std::optional<std::string>& timeZone, std::string_view hourFormat) {
  std::string label = dayLabel(day);
  const auto parsed = parseTime(time);
  // When the time does not read, the day label comes back alone, without a zone caption either.
  if (!parsed) return label;
  label += ", at ";
  // Unlike display, this reformats a typed 12-hour time, so "6:20 PM" shows as "6:20pm".
  label += hourFormat == "24" ? format24h(parsed->hour, parsed->minute) : format12h(parsed->hour, parsed->minute);
  const std::string caption = zoneName(timeZone);
  if (!caption.empty()) label += " (" + caption + ")";
  return label;
}

}  // namespace wendlow
