/*
 * Formats and parses the fixed UTC form yyyy-MM-ddTHH:mm:ssZ with std::chrono's civil calendar.
 * parse takes exactly the 20-character shape that format writes for four-digit years.
 */
#include "WendlowKit/Clock/IsoDate.h"

#include <cstdio>

namespace wendlow {

std::string IsoDate::format(Instant t) {
  using namespace std::chrono;
  // Flooring to seconds and then to days keeps times before 1970 on the right day: one second
  // before 1970 formats as 1969-12-31T23:59:59Z.
  auto secs = floor<seconds>(t);
  auto days = floor<std::chrono::days>(secs);
  year_month_day ymd{days};
  hh_mm_ss hms{secs - days};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buffer;
}

std::optional<Instant> IsoDate::parse(std::string_view s) {
  using namespace std::chrono;
  // The shape is checked first, so the digit reads below never run past the text. A fraction, an
  // offset or a lower-case "t" changes the length or a separator and fails.
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != 'Z')
    return std::nullopt;
  auto number = [&](std::size_t at, std::size_t len, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + len; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, se;
  if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi) ||
      !number(17, 2, se))
    return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // ok() rejects dates such as 2023-02-29, and a 60th second is refused as well.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  // Counted in whole seconds first: the clock's nanoseconds reach only about 1677 to 2262, and an
  // instant outside that range is bad data, not a reason to overflow.
  const sys_seconds at = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se};
  if (at < ceil<seconds>(Instant::min()) || at > floor<seconds>(Instant::max())) return std::nullopt;
  return time_point_cast<Instant::duration>(at);
}

}  // namespace wendlow
