/*
 * Finds the development fixture file and reads its dates. `currentSources` gathers the Documents
 * folder, the resource folder beside the executable and the environment switch, and `fixtureURL`
 * checks them in that order for a regular file. `parseDate` tries five date shapes with a small
 * cursor, reading the wall time as UTC and then removing any offset. The `FixtureDate` coder
 * writes instants back in UTC with nine fraction digits and "Z".
 */
#include "WendlowKit/Planning/FixtureSeed.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "WendlowKit/Platform/Folders.h"

namespace wendlow {

#ifdef WL_RELEASE_BUILD
// Fixed at compile time by `WL_RELEASE_BUILD`; it vetoes `documentsAllowed` whatever the
// environment says.
const bool FixtureSeed::releaseBuild = true;
#else
const bool FixtureSeed::releaseBuild = false;
#endif

namespace {

bool isFile(const std::filesystem::path& p) {
  // The error_code overload makes a missing or unreadable path give false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

/// XDG_DOCUMENTS_DIR from the user-dirs file ("$HOME/..." or an absolute path), else ~/Documents.
std::optional<std::filesystem::path> documentsFolder() { return Folders::userDir("XDG_DOCUMENTS_DIR", "Documents"); }

/// <prefix>/share/Wendlow for the program running from <prefix>/bin.
std::optional<std::filesystem::path> resourceFolder() {
  std::error_code ec;
  // On Linux this link resolves to the running program. /opt/app/bin/x becomes
  // /opt/app/share/Wendlow; a failed read gives none.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path().parent_path() / "share" / "Wendlow";
}

// ---- dates

struct Reader {
  // A cursor over the text. `literal` and `digits` move `at` only when they succeed, so a failed
  // read leaves the position where it was.
  std::string_view s;
  std::size_t at = 0;

  bool done() const { return at == s.size(); }
  bool literal(char c) {
    if (at < s.size() && s[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  /// Exactly `n` ASCII digits.
  bool digits(std::size_t n, int& out) {
    // `at` never passes `s.size()`, so the subtraction cannot wrap, and a short tail fails before
    // any character is read.
    if (s.size() - at < n) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = s[at + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    at += n;
    out = v;
    return true;
  }
};

bool readDay(Reader& r, CivilDay& day) {
  if (!r.digits(4, day.year) || !r.literal('-') || !r.digits(2, day.month) || !r.literal('-') || !r.digits(2, day.day))
    return false;
  return day.isValid();
}

bool readTime(Reader& r, CivilTime& t, bool& hasSeconds) {
  if (!r.literal('T') || !r.digits(2, t.hour) || !r.literal(':') || !r.digits(2, t.minute)) return false;
  // Seconds are optional here; each caller decides whether they must be present.
  hasSeconds = r.literal(':');
  if (hasSeconds && !r.digits(2, t.second)) return false;
  // Rejects hour 24, minute 60 and second 60.
  return t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

std::optional<Instant> atOffset(const CivilTime& t, std::chrono::seconds offset, std::chrono::nanoseconds fraction) {
  // Reads the wall time as if it were UTC. Subtracting the offset gives the real instant, so
  // 10:00+02:00 becomes 08:00 UTC.
  const std::optional<Instant> local = TimeZone::utc().instant(t);
  if (!local) return std::nullopt;
  return *local - offset + std::chrono::duration_cast<Instant::duration>(fraction);
}

/// Internet date-time (RFC 3339): seconds required, a fraction when `withFraction`, then "Z" or an offset.
std::optional<Instant> internetDateTime(std::string_view text, bool withFraction) {
  Reader r{text};
  CivilTime t;
  bool hasSeconds = false;
  if (!readDay(r, t.date) || !readTime(r, t, hasSeconds) || !hasSeconds) return std::nullopt;
  std::chrono::nanoseconds fraction{0};
  if (withFraction) {
    if (!r.literal('.')) return std::nullopt;
    std::size_t count = 0;
    std::int64_t nanos = 0;
    // Only the first nine digits are kept, since that is nanosecond precision; any further digits
    // are consumed and dropped.
    while (r.at < text.size() && text[r.at] >= '0' && text[r.at] <= '9') {
      if (count < 9) nanos = nanos * 10 + (text[r.at] - '0');
      ++count;
      ++r.at;
    }
    // A dot with no digits fails this form.
    if (count == 0) return std::nullopt;
    // Pads to nine digits: ".5" reads 5 and becomes 500000000 ns.
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
    fraction = std::chrono::nanoseconds(nanos);
  }
  std::chrono::seconds offset{0};
  if (!r.literal('Z')) {
    const bool plus = r.literal('+');
    if (!plus && !r.literal('-')) return std::nullopt;
    int hours = 0, minutes = 0;
    if (!r.digits(2, hours) || !r.literal(':') || !r.digits(2, minutes) || hours > 23 || minutes > 59)
      return std::nullopt;
    offset = std::chrono::hours(hours) + std::chrono::minutes(minutes);
    // "-05:30" gives -19800 s, and subtracting it adds 5.5 hours.
    if (!plus) offset = -offset;
  }
  // Trailing text of any kind rejects the form.
  if (!r.done()) return std::nullopt;
  return atOffset(t, offset, fraction);
}

/// "yyyy-MM-dd'T'HH:mm:ss" (`seconds` true) or "yyyy-MM-dd'T'HH:mm" at zero offset.
std::optional<Instant> localDateTime(std::string_view text, bool seconds) {
  Reader r{text};
  CivilTime t;
  bool hasSeconds = false;
  // Requiring `hasSeconds == seconds` keeps the two local forms apart: a text with seconds never
  // matches the minutes-only form.
  if (!readDay(r, t.date) || !readTime(r, t, hasSeconds) || hasSeconds != seconds || !r.done()) return std::nullopt;
  return atOffset(t, std::chrono::seconds(0), std::chrono::nanoseconds(0));
}

std::optional<Instant> dayOnly(std::string_view text) {
  Reader r{text};
  CivilTime t;
  if (!readDay(r, t.date) || !r.done()) return std::nullopt;
  return atOffset(t, std::chrono::seconds(0), std::chrono::nanoseconds(0));
}

}  // namespace

FixtureSeed::Sources FixtureSeed::currentSources() {
  Sources s;
  s.documents = documentsFolder();
  s.resources = resourceFolder();
  // `getenv` needs a null-terminated string, hence the temporary `std::string`.
  const char* flag = std::getenv(std::string(developmentSwitch).c_str());
  // Only the exact text "1" turns the switch on; "true" or "yes" does not.
  s.documentsAllowed = !releaseBuild && flag && std::string_view(flag) == "1";
  return s;
}

std::optional<std::filesystem::path> FixtureSeed::fixtureURL(const Sources& sources) {
  // The Documents copy is checked first, so an allowed developer file wins over the installed one.
  if (sources.documentsAllowed && sources.documents) {
    std::filesystem::path candidate = *sources.documents / fileName;
    if (isFile(candidate)) return candidate;
  }
  if (sources.resources) {
    std::filesystem::path candidate = *sources.resources / fileName;
    if (isFile(candidate)) return candidate;
  }
  return std::nullopt;
}

std::optional<Instant> FixtureSeed::parseDate(std::string_view text) {
  // Each form must read the whole text, so the forms do not overlap. A bare yyyy-MM-dd falls
  // through all four timed forms to `dayOnly`.
  if (auto t = internetDateTime(text, true)) return t;
  if (auto t = internetDateTime(text, false)) return t;
  if (auto t = localDateTime(text, true)) return t;
  if (auto t = localDateTime(text, false)) return t;
  return dayOnly(text);
}

Instant FixtureSeed::decodeDate(const json::value& v) {
  const std::string text = coding::readString(v);
  if (std::optional<Instant> t = parseDate(text)) return *t;
  throw DecodeError("Unrecognized fixture date '" + text +
                    "'. Supported: yyyy-MM-dd, yyyy-MM-dd'T'HH:mm, yyyy-MM-dd'T'HH:mm:ss, and full ISO8601.");
}

json::value Coder<FixtureDate>::encode(const FixtureDate& d, json::storage_ptr sp) {
  // Flooring keeps the remainder in [0, 1 s), even for instants before the epoch.
  const Instant whole = std::chrono::floor<std::chrono::seconds>(d.value);
  const CivilTime t = TimeZone::utc().civil(whole);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d.value - whole).count();
  char buffer[48];
  // Always nine fraction digits, so a whole second is written as ".000000000Z".
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%09lldZ", t.date.year, t.date.month, t.date.day,
                t.hour, t.minute, t.second, static_cast<long long>(nanos));
  return json::value(json::string(buffer, sp));
}

}  // namespace wendlow
