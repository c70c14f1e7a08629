#pragma once
// Text rules shared by the records and the helpers: equality and ordering under Unicode
// canonical equivalence, user-perceived characters (grapheme clusters), case mapping and trimming.
// All text is UTF-8 in std::string.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wendlow::text {

/// True when both texts are the same characters under canonical equivalence (case counts).
bool canonicalEqual(std::string_view a, std::string_view b);

/// The NFC form of a text (invalid UTF-8 sequences become U+FFFD).
std::string canonical(std::string_view s);

/// A hash under which canonically equivalent texts collide.
std::uint64_t canonicalHash(std::string_view s);

/// Order of canonically normalised texts, code point by code point: <0, 0, >0.
int canonicalCompare(std::string_view a, std::string_view b);

/// True when every byte is ASCII.
bool isAscii(std::string_view s);

/// The user-perceived characters (extended grapheme clusters) of a text, in order.
std::vector<std::string_view> graphemes(std::string_view s);
std::size_t graphemeCount(std::string_view s);
/// The first user-perceived character, or empty for an empty text.
std::string_view firstGrapheme(std::string_view s);

/// ASCII case folding for protocol words (schemes, hosts, e-mail addresses, keywords): A-Z become
/// a-z, every other byte stays as it is. Independent of the process locale.
constexpr char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}
/// Equal after ASCII case folding.
constexpr bool asciiEqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

/// Locale-independent full case mapping.
std::string upper(std::string_view s);
std::string lower(std::string_view s);

/// Trims Unicode space separators (Zs) and tab from both ends; line breaks stay.
std::string_view trimWhitespace(std::string_view s);
/// Trims white space and line breaks (Zs, tab, LF, VT, FF, CR, NEL, U+2028, U+2029) from both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view s);
/// Trims only U+0020 and U+0009 from both ends.
std::string_view trimSpacesAndTabs(std::string_view s);

/// Splits at any of the given ASCII separator bytes, dropping empty pieces.
std::vector<std::string_view> splitDroppingEmpty(std::string_view s, std::string_view separators);

bool startsWith(std::string_view s, std::string_view prefix);

/// True when the bytes form valid UTF-8.
bool isValidUtf8(std::string_view s);

}  // namespace wendlow::text
