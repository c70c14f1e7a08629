/*
 * Formats traveler text for display: a companion tag line, an airport drive time, a source label
 * and a city line. The city line is the last two comma pieces of the chosen address. Trimming
 * walks UTF-8 code points with ICU from both ends and removes only blanks and tabs.
 */
#include "WendlowKit/Planning/Travelers.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string_view>
#include <vector>

namespace wendlow {

namespace {

/// Blanks (Unicode space separators) and tabs; line breaks are not trimmed.
bool isBlank(UChar32 c) { return c == '\t' || (c >= 0 && u_charType(c) == U_SPACE_SEPARATOR); }

std::string_view trimBlanks(std::string_view s) {
  const auto length = static_cast<std::int32_t>(s.size());
  std::int32_t start = 0;
  while (start < length) {
    std::int32_t next = start;
    UChar32 c = 0;
    // A malformed byte gives a negative c, which isBlank rejects, so trimming stops there.
    U8_NEXT(s.data(), next, length, c);
    if (!isBlank(c)) break;
    start = next;
  }
  std::int32_t end = length;
  while (end > start) {
    std::int32_t previous = end;
    UChar32 c = 0;
    // U8_PREV is bounded by start, so the backward scan never reaches into the part already
    // trimmed at the front.
    U8_PREV(s.data(), start, previous, c);
    if (!isBlank(c)) break;
    end = previous;
  }
  return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

std::optional<std::string> TravelerPrincipal::companionTagLine() const {
  std::string out;
  if (isCompanion()) out = "Companion";
  // When both apply, the tags are joined by " · ", giving "Companion · Lap infant".
  if (isLapInfant()) out += out.empty() ? "Lap infant" : " \u00B7 Lap infant";
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> HomeAirport::driveLine() const {
  if (!driveMinTypical) return std::nullopt;
  std::string out = std::to_string(*driveMinTypical) + " min";
  // The range shows only when both bounds exist and differ: typical 40, low 35 and high 50 give
  // "40 min (35–50)".
  if (driveMinLow && driveMinHigh && *driveMinLow != *driveMinHigh)
    out += " (" + std::to_string(*driveMinLow) + "\u2013" + std::to_string(*driveMinHigh) + ")";
  return out;
}

std::string HomeAirport::sourceLabel() const {
  // Any other source text, the empty one included, reads as "estimated".
  if (source == "manual" || source == "google") return source;
  return "estimated";
}

std::optional<std::string> TravelerCard::cityLine() const {
  if (addresses.empty()) return std::nullopt;
  const TravelerAddress* main = &addresses.front();
  for (const TravelerAddress& address : addresses) {
    // The first address with a nonzero isPrimary is used, otherwise the first address.
    if (address.isPrimary != 0) {
      main = &address;
      break;
    }
  }
  std::vector<std::string_view> parts;
  const std::string_view formatted = main->formatted;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = formatted.find(',', start);
    // When no comma remains, npos is passed as the length, which takes the rest of the text.
    parts.push_back(trimBlanks(formatted.substr(start, comma == std::string_view::npos ? comma : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // "A, B, C" gives "B, C"; text with no comma gives nothing; empty pieces are kept, so "A,,"
  // gives ", ".
  if (parts.size() < 2) return std::nullopt;
  std::string out(parts[parts.size() - 2]);
  out += ", ";
  out += parts.back();
  return out;
}

}  // namespace wendlow
