/*
 * Parses server timestamps, phrases them with ICU for the current or a given locale, and reads the
 * app's return address for the calendar connection. seenBySummary parses the first client's
 * lastAt, caps it at now, and asks relativePhrase for a phrase and joinList for the other client
 * names. fromUrl screens the raw address byte by byte, then checks the scheme, host and
 * percent-decoded path, splits the query with splitQuery, and picks a case from the attempt,
 * secret and result items. When ICU fails, the phrase is left out or names fall back to comma
 * joining, so the sentence is still built.
 */
#include "WendlowKit/Model/CalendarFeeds.h"

#include <unicode/calendar.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace wendlow {

namespace {

// ---------------------------------------------------------------------------------------------
// Internet date and time ("2026-05-01T08:15:00Z", "2026-05-01T08:15:00.250+02:00")

bool readDigits(std::string_view s, std::size_t& pos, std::size_t count, int& out) {
  // The bounds check comes before any read, so a short string fails without indexing past its end.
  // On failure neither pos nor out changes.
  if (pos + count > s.size()) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    // Counts here are 4 or 2, so the value stays at most 9999 and cannot overflow an int.
    value = value * 10 + (c - '0');
  }
  pos += count;
  out = value;
  return true;
}

// Consumes exactly one character, advancing pos only on a match.
bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

/// Reads an internet date and time (full date, "T", full time with optional fraction, "Z" or a
/// "+hh:mm"/"-hh:mm" offset). Nothing for any other text or an impossible date.
std::optional<std::chrono::sys_time<std::chrono::milliseconds>> parseInternetDateTime(std::string_view s) {
  using namespace std::chrono;
  std::size_t pos = 0;
  int y, mo, d, h, mi, sec;
  // Widths are fixed: four year digits and two for every other field, so "2026-5-1T08:15:00Z"
  // fails. Ranges are checked only after the whole text has been read.
  if (!readDigits(s, pos, 4, y) || !expect(s, pos, '-') || !readDigits(s, pos, 2, mo) || !expect(s, pos, '-') ||
      !readDigits(s, pos, 2, d) || !expect(s, pos, 'T') || !readDigits(s, pos, 2, h) || !expect(s, pos, ':') ||
      !readDigits(s, pos, 2, mi) || !expect(s, pos, ':') || !readDigits(s, pos, 2, sec))
    return std::nullopt;
  int millis = 0;
  // Any number of fraction digits is accepted, but only the first three count, truncated rather
  // than rounded: ".123456" gives 123, and ".25" reads 25 then is padded to 250.
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    std::size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (digits < 3) millis = millis * 10 + (s[pos] - '0');
      ++digits;
      ++pos;
    }
    // A dot with no digits after it is rejected.
    if (digits == 0) return std::nullopt;
    for (std::size_t i = digits; i < 3; ++i) millis *= 10;
  }
  // "Z" leaves the offset at zero. "+02:00" gives 120, which is subtracted at the end, so
  // 08:15+02:00 becomes 06:15 UTC. A time with no zone is rejected.
  int offsetMinutes = 0;
  if (pos < s.size() && s[pos] == 'Z') {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int sign = s[pos] == '-' ? -1 : 1;
    ++pos;
    int oh, om;
    if (!readDigits(s, pos, 2, oh) || !expect(s, pos, ':') || !readDigits(s, pos, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offsetMinutes = sign * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  // Any text after the zone makes the whole value invalid.
  if (pos != s.size()) return std::nullopt;
  year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // year_month_day::ok rejects impossible dates such as "2026-02-30", and sec > 59 rejects a leap
  // second "60".
  if (!date.ok() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  // sys_days counts days from the Unix epoch in UTC, so the result is a UTC instant in
  // milliseconds.
  return sys_days{date} + hours{h} + minutes{mi} + seconds{sec} + milliseconds{millis} - minutes{offsetMinutes};
}

// ---------------------------------------------------------------------------------------------
// Locale-dependent phrasing

icu::Locale localeFor(std::string_view id) {
  // An empty id takes ICU's default locale. Any other id is passed to ICU unchanged, copied first
  // because a string_view need not end in a NUL.
  if (id.empty()) return icu::Locale::getDefault();
  return icu::Locale(std::string(id).c_str());
}

std::string toUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

/// The relative phrase for `then` seen from `now` in the largest calendar unit that differs
/// ("2 hours ago"); no difference at all reads in seconds ("in 0 seconds" in English).
std::optional<std::string> relativePhrase(UDate then, UDate now, const icu::Locale& locale) {
  // ICU leaves status untouched on success, so a check after each call catches the first failure.
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(locale, status);
  if (U_FAILURE(status)) return std::nullopt;
  // The calendar adopts the default time zone, so day and week boundaries are local ones. The
  // unique_ptr owns the calendar.
  std::unique_ptr<icu::Calendar> calendar(
      icu::Calendar::createInstance(icu::TimeZone::createDefault(), locale, status));
  if (U_FAILURE(status)) return std::nullopt;
  // fieldDifference measures from the calendar's current time, so the calendar must be set to now
  // first.
  calendar->setTime(now, status);
  struct Step {
    UCalendarDateFields field;
    URelativeDateTimeUnit unit;
  };
  // Units run from largest to smallest and the first nonzero difference wins. With now at 10:00
  // and then at 07:30 the same day, the hour difference is -2, giving "2 hours ago"; the spare 30
  // minutes are dropped.
  static constexpr Step steps[] = {
      {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
      {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
      {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
      {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
  };
  double amount = 0;
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  for (const Step& step : steps) {
    // Each difference moves the calendar on by that many units, so the next unit counts the rest.
    std::int32_t difference = calendar->fieldDifference(then, step.field, status);
    if (U_FAILURE(status)) return std::nullopt;
    if (difference != 0) {
      amount = difference;
      unit = step.unit;
      break;
    }
  }
  icu::UnicodeString phrase;
  // formatNumeric always gives a number ("in 1 day", never a word like "tomorrow"). The sign of
  // amount picks past or future.
  formatter.formatNumeric(amount, unit, phrase, status);
  if (U_FAILURE(status)) return std::nullopt;
  return toUtf8(phrase);
}

std::string joinList(const std::vector<std::string>& items, const icu::Locale& locale) {
  // Comma-space fallback for when ICU cannot build a formatter or format the list. No items give
  // an empty string.
  auto plain = [&] {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
  };
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::ListFormatter> formatter(icu::ListFormatter::createInstance(locale, status));
  // createInstance may fail through status or by returning null, so both are checked.
  if (U_FAILURE(status) || !formatter) return plain();
  std::vector<icu::UnicodeString> parts;
  parts.reserve(items.size());
  for (const std::string& item : items) parts.push_back(icu::UnicodeString::fromUTF8(item));
  icu::UnicodeString joined;
  // Each item was converted from UTF-8 above; the formatter applies the locale's pattern, such as
  // "A, B, and C" in English.
  formatter->format(parts.data(), static_cast<std::int32_t>(parts.size()), joined, status);
  if (U_FAILURE(status)) return plain();
  return toUtf8(joined);
}

// ---------------------------------------------------------------------------------------------
// Return address

int hexValue(char c) {
  // Both letter cases are accepted; -1 marks a character that is not hex.
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Percent-decodes a component; nothing for a malformed escape or bytes that are not UTF-8.
std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // An escape needs two characters after '%', so a trailing "%" or "%4" fails. '+' is kept as is
    // and not turned into a space.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // "%41" gives 4*16+1 = 65, the byte 'A'.
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Validity is checked on the whole result, so escaped bytes may join into one multibyte
  // character, as in "%C3%A9".
  if (!text::isValidUtf8(out)) return std::nullopt;
  return out;
}

/// Bytes that may stand in an address as written: printable ASCII without the characters that
/// must always be escaped (space, quote, angle brackets, backslash, caret, back quote, braces, bar).
bool allowedInAddress(char c) {
  // If char is signed, bytes at 0x80 and above are negative and fail the first test; if unsigned,
  // they fail c >= 0x7F. Either way, raw non-ASCII must arrive percent-escaped.
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos;
}

// A scheme is a letter followed by letters, digits, '+', '-' or '.'.
bool validScheme(std::string_view s) {
  if (s.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(s[0])) return false;
  return std::all_of(s.begin(), s.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; });
}

// value is absent when the piece has no '=', so "secret" differs from "secret=".
struct QueryItem {
  std::string name;
  std::optional<std::string> value;
};

/// Splits a query into percent-decoded items; nothing when any piece is malformed.
std::optional<std::vector<QueryItem>> splitQuery(std::string_view query) {
  // Every '&' splits, so "a=1&&b" gives three items, the middle one with an empty name and no
  // value. A value keeps later '=' signs, so "x=a=b" has the value "a=b".
  std::vector<QueryItem> items;
  std::size_t start = 0;
  while (true) {
    std::size_t end = query.find('&', start);
    std::string_view piece = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    QueryItem item;
    std::size_t eq = piece.find('=');
    // With no '=', substr(0, npos) takes the whole piece as the name.
    auto name = percentDecode(piece.substr(0, eq));
    if (!name) return std::nullopt;
    item.name = std::move(*name);
    if (eq != std::string_view::npos) {
      auto value = percentDecode(piece.substr(eq + 1));
      if (!value) return std::nullopt;
      item.value = std::move(*value);
    }
    items.push_back(std::move(item));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

// Only the first match counts, so "attempt=a&attempt=b" reads "a". The pointer is valid only while
// items lives.
const QueryItem* firstNamed(const std::vector<QueryItem>& items, std::string_view name) {
  for (const QueryItem& item : items)
    if (item.name == name) return &item;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CalendarFeed

std::string CalendarFeed::displayName() const {
  if (name) return *name;
  return CalendarNames::forScope(scope, label);
}

CalendarClientLinks CalendarFeed::feedLinks() const {
  return CalendarClientLinks(url, displayName(), webcalUrl, googleUrl, outlookUrl);
}

// Matching is case-sensitive, so "Google" gets the generic name.
std::string CalendarFeed::clientName(std::string_view key) {
  if (key == "google") return "Google Calendar";
  if (key == "apple") return "Apple Calendar";
  if (key == "outlook") return "Outlook";
  if (key == "fantastical") return "Fantastical";
  return "A calendar app";
}

std::optional<std::string> CalendarFeed::seenBySummary(std::chrono::system_clock::time_point now,
                                                       std::string_view localeId) const {
  using namespace std::chrono;
  // An empty list is treated the same as an absent one.
  if (!seenBy || seenBy->empty()) return std::nullopt;
  const icu::Locale locale = localeFor(localeId);
  // Only the first entry's time is phrased, in the order the list was decoded; nothing is sorted
  // here.
  const FeedSeenBy& first = seenBy->front();

  std::string sentence = clientName(first.client) + " last checked this calendar";
  // An unreadable lastAt drops the time phrase but keeps the sentence.
  if (auto at = parseInternetDateTime(first.lastAt)) {
    const auto nowMs = time_point_cast<milliseconds>(now);
    const auto then = std::min(*at, nowMs);  // a fetch time in the future counts as now
    // UDate is milliseconds since the epoch as a double, the same unit as the time point, so the
    // count converts directly. A capped future time gives a zero difference.
    auto phrase = relativePhrase(static_cast<UDate>(then.time_since_epoch().count()),
                                 static_cast<UDate>(nowMs.time_since_epoch().count()), locale);
    if (phrase) sentence += " " + *phrase;
  }
  sentence += ".";

  // Every other entry is named as it stands, so two entries with the same key both appear.
  if (seenBy->size() > 1) {
    std::vector<std::string> others;
    for (std::size_t i = 1; i < seenBy->size(); ++i) others.push_back(clientName((*seenBy)[i].client));
    sentence += " Also checked by " + joinList(others, locale) + ".";
  }
  return sentence;
}

// ---------------------------------------------------------------------------------------------
// GoogleCalendarStatus

bool GoogleCalendarStatus::needsReconnect() const { return connected && status && *status == "needs_reconnect"; }

// ---------------------------------------------------------------------------------------------
// GoogleCalendarCallback

GoogleCalendarCallback GoogleCalendarCallback::finish(std::string attempt, std::string secret) {
  // Only finish fills attempt_ and secret_; the other cases leave them default-constructed.
  GoogleCalendarCallback c(Case::finish);
  c.attempt_ = std::move(attempt);
  c.secret_ = std::move(secret);
  return c;
}

bool operator==(const GoogleCalendarCallback& a, const GoogleCalendarCallback& b) {
  // A different case never compares equal, whatever the strings hold.
  if (a.case_ != b.case_) return false;
  return text::canonicalEqual(a.attempt_, b.attempt_) && text::canonicalEqual(a.secret_, b.secret_);
}

std::optional<GoogleCalendarCallback> GoogleCalendarCallback::fromUrl(std::string_view url,
                                                                      std::string_view expectedAttempt) {
  // The length cap is checked before the per-byte scan.
  if (url.size() > maxAddressLength) return std::nullopt;
  // The whole address is screened before parsing, fragment included, so one disallowed byte
  // anywhere rejects it.
  if (!std::all_of(url.begin(), url.end(), allowedInAddress)) return std::nullopt;

  // The fragment, if any, plays no part.
  if (std::size_t hash = url.find('#'); hash != std::string_view::npos) url = url.substr(0, hash);

  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || !validScheme(url.substr(0, colon))) return std::nullopt;
  if (url.substr(0, colon) != "wendlow") return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  if (!text::startsWith(rest, "//")) return std::nullopt;  // no host
  rest.remove_prefix(2);

  std::size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  // The host alone: an address with user information or a port is not a return address.
  if (authority != "calendar") return std::nullopt;
  // The remainder keeps its leading '/' or '?'.
  rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);

  std::size_t question = rest.find('?');
  auto path = percentDecode(rest.substr(0, question));
  // The path is decoded before comparing; "/google/" and an empty path fail.
  if (!path || *path != "/google") return std::nullopt;
  // Without a query there is no attempt to match, so no case can be chosen.
  if (question == std::string_view::npos) return std::nullopt;  // no query

  auto items = splitQuery(rest.substr(question + 1));
  if (!items) return std::nullopt;

  const QueryItem* attempt = firstNamed(*items, "attempt");
  // A return for another attempt yields nothing, rather than a failed case.
  if (!attempt || !attempt->value || *attempt->value != expectedAttempt) return std::nullopt;

  // A non-empty secret wins over result, so "secret=s&result=denied" gives finish. The attempt
  // stored is expectedAttempt, equal to the matched value.
  if (const QueryItem* secret = firstNamed(*items, "secret"); secret && secret->value && !secret->value->empty())
    return finish(std::string(expectedAttempt), *secret->value);

  const QueryItem* result = firstNamed(*items, "result");
  // Only exactly "denied" is a denial; any other result, or none, is failed.
  if (result && result->value && *result->value == "denied") return denied();
  return failed();
}

}  // namespace wendlow
