/*
 * Formats instants and calendar days through ICU date patterns, and parses ISO days, in a locale
 * chosen from the environment. Each formatter uses a fixed GMT offset and a proleptic Gregorian
 * calendar, so callers pass the offset in force at the instant, not a zone. Formatting goes
 * through a per-thread cache keyed by pattern, locale and offset. Day parsing uses its own strict
 * per-thread formatter.
 */
#include "WendlowKit/Clock/Locale.h"

#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace wendlow::locale {

namespace {

UDate toUDate(Instant t) {
  // UDate counts milliseconds since 1970 as a double.
  return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

/// A formatter with a fixed pattern, a Gregorian calendar and a fixed offset.
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(std::string_view pattern, const icu::Locale& locale,
                                                     std::chrono::seconds offset) {
  UErrorCode status = U_ZERO_ERROR;
  auto formatter = std::make_unique<icu::SimpleDateFormat>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))), locale,
      status);
  if (U_FAILURE(status)) return nullptr;
  // ICU takes the offset in milliseconds, so +02:00 (7200 s) becomes 7,200,000.
  auto* zone = new icu::SimpleTimeZone(static_cast<int32_t>(offset.count() * 1000), icu::UnicodeString(u"GMT"));
  icu::GregorianCalendar calendar(zone, locale, status);  // adopts the zone
  if (U_FAILURE(status)) return nullptr;
  calendar.setGregorianChange(-8.64e15, status);  // proleptic: no Julian days before 1582
  if (U_FAILURE(status)) return nullptr;
  formatter->setCalendar(calendar);
  return formatter;
}

}  // namespace

const icu::Locale& posix() {
  static const icu::Locale locale("en_US_POSIX");
  return locale;
}

icu::Locale resolve(const Sources& sources) {
  const std::optional<std::string>* chosen = nullptr;
  // LC_ALL wins over LC_TIME, which wins over LANG. The first one that is set and not empty is
  // used, even when it then names no usable locale.
  for (const auto* candidate : {&sources.lcAll, &sources.lcTime, &sources.lang}) {
    if (*candidate && !(*candidate)->empty()) {
      chosen = candidate;
      break;
    }
  }
  if (!chosen) return posix();
  std::string name = **chosen;
  // Cuts off the codeset and the modifier: "de_DE.UTF-8@euro" becomes "de_DE".
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return posix();
  icu::Locale locale = icu::Locale::createCanonical(name.c_str());
  // A name that ICU cannot read as a locale with a language falls back to en_US_POSIX.
  if (locale.isBogus() || std::string_view(locale.getLanguage()).empty()) return posix();
  return locale;
}

icu::Locale current() {
  auto read = [](const char* name) -> std::optional<std::string> {
    if (const char* v = std::getenv(name)) return std::string(v);
    return std::nullopt;
  };
  return resolve({read("LC_ALL"), read("LC_TIME"), read("LANG")});
}

namespace {

// Building an ICU formatter costs far more than formatting with it, and the same few patterns are
// used over and over: each thread keeps the formatters it made, by pattern, locale and offset.
icu::SimpleDateFormat* cachedFormatter(std::string_view pattern, const icu::Locale& locale,
                                       std::chrono::seconds offset) {
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> cache;
  std::string key(pattern);
  // The NUL separators keep pattern, locale name and offset from running together into the same
  // key.
  key += '\0';
  key += locale.getName();
  key += '\0';
  key += std::to_string(offset.count());
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  // A full cache is emptied, not trimmed, which frees every formatter it held. A returned pointer
  // therefore lasts only until the next call on this thread, and formatUDate uses it at once.
  if (cache.size() >= 64) cache.clear();
  auto made = makeFormatter(pattern, locale, offset);
  auto* formatter = made.get();
  // A failed build is stored as null too, so later calls with the same key return null without
  // building again.
  cache.emplace(std::move(key), std::move(made));
  return formatter;
}

std::string formatUDate(UDate when, std::string_view pattern, const icu::Locale& locale, std::chrono::seconds offset) {
  auto* formatter = cachedFormatter(pattern, locale, offset);
  // A pattern or locale that could not build a formatter gives an empty string.
  if (!formatter) return {};
  icu::UnicodeString out;
  formatter->format(when, out);
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

}  // namespace

std::string format(Instant t, std::string_view pattern, const icu::Locale& locale, std::chrono::seconds offset) {
  return formatUDate(toUDate(t), pattern, locale, offset);
}

std::string format(const CivilDay& day, std::string_view pattern, const icu::Locale& locale) {
  // Midnight GMT of the day in milliseconds, formatted at offset zero so that the same day reads
  // back; 1970-01-02 is 86,400,000.
  const double days = static_cast<double>(CivilDay{1970, 1, 1}.daysUntil(day));
  return formatUDate(days * 86400000.0, pattern, locale, std::chrono::seconds(0));
}

std::optional<CivilDay> parseISODay(std::string_view text) {
  // One formatter per thread: ICU formatters are not safe to share while parsing.
  thread_local const std::unique_ptr<icu::SimpleDateFormat> formatter = [] {
    auto f = makeFormatter("yyyy-MM-dd", posix(), std::chrono::seconds(0));
    if (f) f->setLenient(false);
    return f;
  }();
  if (!formatter) return std::nullopt;
  // Only text made of digits and '-' and starting with a digit reaches ICU, so signs, spaces and
  // other characters are refused before the parser sees them.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  for (char c : text)
    if (c != '-' && (c < '0' || c > '9')) return std::nullopt;
  const icu::UnicodeString input =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  icu::ParsePosition position(0);
  const UDate parsed = formatter->parse(input, position);
  // Any parse error, or text left unread, fails; non-lenient parsing also rejects days such as
  // 2023-02-30.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  // The parse gives midnight GMT, so flooring by a day of milliseconds yields the day count:
  // "1969-12-31" parses to -86,400,000, which is day -1.
  const auto days = static_cast<int>(std::floor(parsed / 86400000.0));
  return CivilDay{1970, 1, 1}.addingDays(days);
}

}  // namespace wendlow::locale
