/*
 * Rewrites free-text confirmation numbers for display. The input is split on separator and each
 * piece is trimmed. A trailing word that looks like a code is marked as " (Conf# CODE)", and the
 * pieces are joined with kJoiner. label adds a leading "Conf# " only when no piece was marked.
 * looksLikeCode decides what counts as a code, and splitTrailingCode applies it to the last word
 * of a piece.
 */
#include "WendlowKit/Enrichment/ConfirmationFormat.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include "WendlowKit/Coding/EnrichText.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow::ConfirmationFormat {
namespace {

constexpr std::string_view kLabelPrefix = "Conf# ";
constexpr std::string_view kMarkOpen = " (Conf# ";
constexpr std::string_view kMarker = "(Conf# ";
constexpr std::string_view kJoiner = " \xC2\xB7 ";

bool isTrimmedPunctuation(char c) { return c == '.' || c == ',' || c == ';' || c == ':' || c == '(' || c == ')'; }

// Trimming stops at the first character outside ".,;:()" on each side, so inner punctuation stays.
std::string_view trimPunctuation(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && isTrimmedPunctuation(s[b])) ++b;
  std::size_t e = s.size();
  while (e > b && isTrimmedPunctuation(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool isUppercaseLetter(std::string_view character) {
  return enrichtext::isLetter(character) && enrichtext::isUppercase(character);
}

bool isUppercaseLetterOrNumber(std::string_view character) {
  return isUppercaseLetter(character) || enrichtext::isNumber(character);
}

}  // namespace

bool looksLikeCode(std::string_view word) {
  std::string_view t = trimPunctuation(word);
  auto characters = text::graphemes(t);
  // The bounds count graphemes after trimming, not bytes.
  if (characters.size() < 5 || characters.size() > 10) return false;

  auto dash = std::find(characters.begin(), characters.end(), std::string_view("-"));
  if (dash != characters.end()) {
    // A dash is accepted only as a single uppercase letter followed by "-" as the second
    // character. "A-12345" passes, and its letter and dash are removed before the rest is checked;
    // "AB-123" fails.
    if (dash - characters.begin() != 1 || !isUppercaseLetter(characters.front())) return false;
    characters.erase(characters.begin(), dash + 1);
  }
  if (characters.size() < 4) return false;

  bool hasNumber = false;
  for (std::string_view c : characters) {
    if (!isUppercaseLetterOrNumber(c)) return false;
    if (enrichtext::isNumber(c)) hasNumber = true;
  }
  // A code needs a digit, unless it has exactly six characters. "ABC123" and "ABCDEF" pass, but
  // "ABCDE" fails; a second dash fails the character test.
  return hasNumber || characters.size() == 6;
}

std::optional<std::string> splitTrailingCode(std::string_view segment) {
  std::vector<std::string_view> words = enrichtext::splitCharacters(segment, " ", false);
  // A single word is never marked here, so a lone code is left to label's prefix.
  if (words.size() < 2) return std::nullopt;
  std::string_view last = words.back();
  if (!looksLikeCode(last)) return std::nullopt;
  std::string rest;
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (i > 0) rest += ' ';
    rest += words[i];
  }
  // When the words before the code also look like a code, nothing is marked. For example, "XYZ789
  // ABC123" stays as it is.
  if (looksLikeCode(rest)) return std::nullopt;
  rest += kMarkOpen;
  rest += last;
  rest += ')';
  // For example, "Hotel Astoria ABC123" becomes "Hotel Astoria (Conf# ABC123)".
  return rest;
}

std::string format(std::string_view input) {
  std::string_view trimmed = text::trimWhitespaceAndNewlines(input);
  // Input that is blank after trimming is returned unchanged, whitespace included.
  if (trimmed.empty()) return std::string(input);
  std::string out;
  bool first = true;
  for (std::string_view piece : enrichtext::splitCharacters(trimmed, separator, true)) {
    if (!first) out += kJoiner;
    first = false;
    std::string_view segment = text::trimWhitespace(piece);
    if (auto marked = splitTrailingCode(segment)) {
      out += *marked;
    } else {
      out += segment;
    }
  }
  return out;
}

std::string label(std::string_view input) {
  std::string f = format(input);
  if (f.find(kMarker) != std::string::npos) return f;
  // For example, "ABC123" on its own gives "Conf# ABC123". "Hotel ABC123" already holds the marker
  // and gets no prefix.
  return std::string(kLabelPrefix) + f;
}

}  // namespace wendlow::ConfirmationFormat
