#include "WendlowKit/Coding/EnrichText.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <map>
#include <memory>

#include "WendlowKit/Coding/Text.h"

namespace wendlow::enrichtext {
namespace {

UChar32 firstScalar(std::string_view s) {
  if (s.empty()) return -1;
  UChar32 c;
  int32_t i = 0;
  U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  return c;
}

bool isSingleScalar(std::string_view s) {
  if (s.empty()) return false;
  UChar32 c;
  int32_t i = 0;
  U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
  (void)c;
  return static_cast<std::size_t>(i) == s.size();
}

icu::UnicodeString fromUtf8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Compiling a pattern costs far more than matching with it, and the kit uses a few fixed patterns
// over and over: each thread keeps what it compiled (none for a pattern that does not compile).
const icu::RegexPattern* compile(std::string_view pattern, bool caseInsensitive) {
  thread_local std::map<std::pair<std::string, bool>, std::unique_ptr<icu::RegexPattern>> cache;
  std::pair<std::string, bool> key(pattern, caseInsensitive);
  if (auto it = cache.find(key); it != cache.end()) return it->second.get();
  if (cache.size() >= 128) cache.clear();
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> p(
      icu::RegexPattern::compile(fromUtf8(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
  if (U_FAILURE(status)) p.reset();
  return cache.emplace(std::move(key), std::move(p)).first->second.get();
}

void appendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

bool isAsciiAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool isLetter(std::string_view character) {
  UChar32 c = firstScalar(character);
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

bool isUppercase(std::string_view character) {
  if (character.empty()) return false;
  if (isSingleScalar(character)) return u_hasBinaryProperty(firstScalar(character), UCHAR_UPPERCASE);
  // A cluster of several scalars: cased, and unchanged by upper-casing.
  return text::upper(character) == character && text::lower(character) != character;
}

bool isNumber(std::string_view character) {
  UChar32 c = firstScalar(character);
  return c >= 0 && u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

std::vector<std::string_view> splitCharacters(std::string_view s, std::string_view separator, bool keepEmpty) {
  std::vector<std::string_view> out;
  const char* pieceStart = s.data();
  const char* end = s.data() + s.size();
  // The separator is normalised once. An ASCII character is its own normal form, so it matches only
  // a separator whose normal form is that same character.
  const std::string wanted = text::canonical(separator);
  const bool wantedAscii = text::isAscii(wanted);
  for (std::string_view g : text::graphemes(s)) {
    const bool matches =
        g == separator || (text::isAscii(g) ? wantedAscii && g == wanted : text::canonical(g) == wanted);
    if (matches) {
      std::string_view piece(pieceStart, static_cast<std::size_t>(g.data() - pieceStart));
      if (keepEmpty || !piece.empty()) out.push_back(piece);
      pieceStart = g.data() + g.size();
    }
  }
  std::string_view tail(pieceStart, static_cast<std::size_t>(end - pieceStart));
  if (keepEmpty || !tail.empty()) out.push_back(tail);
  return out;
}

std::optional<std::vector<std::string>> firstMatch(std::string_view pattern, std::string_view s, bool caseInsensitive) {
  const icu::RegexPattern* p = compile(pattern, caseInsensitive);
  if (!p) return std::nullopt;
  icu::UnicodeString input = fromUtf8(s);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(p->matcher(input, status));
  if (U_FAILURE(status) || !m) return std::nullopt;
  if (!m->find(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<std::string> groups;
  for (int32_t g = 0; g <= m->groupCount(); ++g) {
    UErrorCode gs = U_ZERO_ERROR;
    icu::UnicodeString value = m->group(g, gs);
    groups.push_back(U_SUCCESS(gs) ? toUtf8(value) : std::string());
  }
  return groups;
}

std::string removeMatches(std::string_view pattern, std::string_view s, bool caseInsensitive) {
  const icu::RegexPattern* p = compile(pattern, caseInsensitive);
  if (!p) return std::string(s);
  icu::UnicodeString input = fromUtf8(s);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(p->matcher(input, status));
  if (U_FAILURE(status) || !m) return std::string(s);
  icu::UnicodeString result = m->replaceAll(icu::UnicodeString(), status);
  if (U_FAILURE(status)) return std::string(s);
  return toUtf8(result);
}

std::string escapeQueryValue(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if (isAsciiAlnum(c)) {
      out += static_cast<char>(c);
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

bool hasHttpScheme(std::string_view s) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      if (text::asciiLower(s[i]) != prefix[i]) return false;
    }
    return true;
  };
  return startsWithNoCase("http://") || startsWithNoCase("https://");
}

}  // namespace wendlow::enrichtext
