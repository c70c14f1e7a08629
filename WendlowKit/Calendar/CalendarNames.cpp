/*
 * Builds calendar subscription links and display names. CalendarClientLinks turns an https feed
 * address into a webcal form and into Google and Outlook subscribe links, percent-encoding each
 * query value. The longer constructor lets non-empty server values replace any computed link.
 * CalendarNames puts a trimmed label in parentheses after the app name.
 */
#include "WendlowKit/Calendar/CalendarNames.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace {

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// Length of a leading "http://" or "https://" (any letter case), or 0.
std::size_t webSchemeLength(std::string_view s) {
  auto matchesAt = [&](std::string_view word) {
    if (s.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (text::asciiLower(s[i]) != word[i]) return false;
    return true;
  };
  if (matchesAt("https://")) return 8;
  if (matchesAt("http://")) return 7;
  return 0;
}

// Kept as-is: ASCII letters and digits, the marks -_.!~*'(), and non-ASCII code points that ICU
// classes as letters, marks or numbers.
bool keptInQueryValue(UChar32 c) {
  if (c < 0x80) {
    char a = static_cast<char>(c);
    if (isAsciiAlpha(a) || (a >= '0' && a <= '9')) return true;
    return std::string_view("-_.!~*'()").find(a) != std::string_view::npos;
  }
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Example: a space becomes %20.
void appendEscaped(std::string& out, unsigned char byte) {
  static constexpr char hex[] = "0123456789ABCDEF";
  out += '%';
  out += hex[byte >> 4];
  out += hex[byte & 0xF];
}

}  // namespace

std::string CalendarClientLinks::webcalForm(std::string_view address) {
  std::size_t n = webSchemeLength(address);
  if (n == 0) return std::string(address);
  std::string out = "webcal://";
  out += address.substr(n);
  return out;
}

std::string CalendarClientLinks::encodeQueryValue(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    std::int32_t start = i;
    UChar32 c;
    // Advances i past one code point; an ill-formed sequence sets c negative.
    U8_NEXT(bytes, i, length, c);
    if (c >= 0 && keptInQueryValue(c)) {
      // Kept code points are copied as their original UTF-8 bytes, so an accented letter is not
      // percent-encoded.
      out.append(text.data() + start, static_cast<std::size_t>(i - start));
    } else {
      // Characters outside the kept set, and the bytes of a malformed sequence, are escaped byte by byte.
      for (std::int32_t k = start; k < i; ++k) appendEscaped(out, bytes[k]);
    }
  }
  return out;
}

CalendarClientLinks::CalendarClientLinks(std::string_view httpsUrl, std::string_view name)
    : url(httpsUrl), webcal(webcalForm(httpsUrl)) {
  // Google gets the webcal form; Outlook gets the https address and the encoded name.
  google = std::string(googlePage) + encodeQueryValue(webcal);
  outlook = std::string(outlookPage) + encodeQueryValue(httpsUrl) + "&name=" + encodeQueryValue(name);
}

CalendarClientLinks::CalendarClientLinks(std::string_view httpsUrl, std::string_view name,
                                         const std::optional<std::string>& server,
                                         const std::optional<std::string>& googleLink,
                                         const std::optional<std::string>& outlookLink)
    : CalendarClientLinks(httpsUrl, name) {
  // An empty override counts as absent, and the computed link stays.
  if (server && !server->empty()) webcal = *server;
  if (googleLink && !googleLink->empty()) google = *googleLink;
  if (outlookLink && !outlookLink->empty()) outlook = *outlookLink;
}

bool operator==(const CalendarClientLinks& a, const CalendarClientLinks& b) {
  return text::canonicalEqual(a.url, b.url) && text::canonicalEqual(a.webcal, b.webcal) &&
         text::canonicalEqual(a.google, b.google) && text::canonicalEqual(a.outlook, b.outlook);
}

void hashAppend(Hasher& h, const CalendarClientLinks& v) {
  coding::hashField(h, v.url);
  coding::hashField(h, v.webcal);
  coding::hashField(h, v.google);
  coding::hashField(h, v.outlook);
}

std::string CalendarNames::titled(std::optional<std::string_view> text) {
  // Example: "  Rome " gives the app name followed by " (Rome)"; a missing or blank text gives the
  // app name alone.
  std::string_view trimmed = text::trimWhitespaceAndNewlines(text.value_or(std::string_view{}));
  std::string out(app);
  if (!trimmed.empty()) {
    out += " (";
    out += trimmed;
    out += ')';
  }
  return out;
}

// Only an empty name becomes "Trip". A name of only spaces is trimmed by titled, which leaves the
// bare app name.
std::string CalendarNames::trip(std::string_view tripName) { return titled(tripName.empty() ? "Trip" : tripName); }

std::string CalendarNames::forScope(std::string_view scope, std::optional<std::string_view> label) {
  if (scope == "mine") return std::string(app);
  if (scope == "all") return titled("Everyone");
  if (scope == "planner") return titled("Everyone I plan for");
  std::string_view name = text::trimWhitespaceAndNewlines(label.value_or(std::string_view{}));
  constexpr std::string_view prefix = "Planning for ";
  // Trimming has already taken the blank off a label that is only the prefix ("Planning for "),
  // so that form counts as the prefix too: such a feed names nobody in particular.
  if (text::startsWith(name, prefix)) {
    name = text::trimWhitespaceAndNewlines(name.substr(prefix.size()));
  } else if (name == prefix.substr(0, prefix.size() - 1)) {
    name = {};
  }
  // A label with nothing after the prefix, or no label at all, falls back to "Selected people".
  if (name.empty()) name = "Selected people";
  return titled(name);
}

std::string CalendarCopy::tripSub(std::string_view tripName) {
  std::string out(tripName);
  out += ": every day of it, live, and it stays current if the trip changes";
  return out;
}

}  // namespace wendlow
