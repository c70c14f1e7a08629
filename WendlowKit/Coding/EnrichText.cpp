#include "WendlowKit/Coding/EnrichText.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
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

// A bound on one match, in the matcher's steps (roughly milliseconds): the kit's patterns are
// linear and finish far below it at any title's length; a pattern that backtracks gives up.
constexpr int32_t kMatchStepLimit = 200;

// The scalars of a UTF-8 text with the byte offset each starts at, for scanning from the end.
struct Scalars {
  std::vector<UChar32> c;
  std::vector<std::size_t> at;  // one more than c: the end of the text

  explicit Scalars(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int64_t>(s.size());
    c.reserve(s.size());
    at.reserve(s.size() + 1);
    for (int64_t i = 0; i < length;) {
      at.push_back(static_cast<std::size_t>(i));
      UChar32 scalar;
      // U8_NEXT_OR_FFFD takes 32-bit lengths: decode within a window that always holds one sequence.
      int32_t j = 0;
      const int32_t window = static_cast<int32_t>(std::min<int64_t>(length - i, 4));
      U8_NEXT_OR_FFFD(bytes + i, j, window, scalar);
      c.push_back(scalar);
      i += j;
    }
    at.push_back(s.size());
  }
  std::size_t size() const { return c.size(); }
};

bool isSpace(UChar32 c) { return u_isUWhiteSpace(c); }
bool isDigit(UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

// Moves `i` back over white space; the number of scalars passed.
std::size_t skipSpaceBack(const Scalars& s, std::size_t& i) {
  std::size_t from = i;
  while (i > 0 && isSpace(s.c[i - 1])) --i;
  return from - i;
}

// Whether the scalars ending at `i` spell `word` (lower-case ASCII) under full case folding, as a
// case-insensitive pattern compares a literal; on a match `i` moves to the word's first scalar.
bool foldedWordBack(const Scalars& s, std::size_t& i, std::string_view word) {
  std::size_t j = i;
  std::size_t left = word.size();
  while (left > 0) {
    if (j == 0) return false;
    UChar src[2];
    int32_t n = 0;
    UBool bad = false;
    U16_APPEND(src, n, 2, s.c[j - 1], bad);
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    int32_t m = u_strFoldCase(folded, 8, src, n, U_FOLD_CASE_DEFAULT, &status);
    if (bad || U_FAILURE(status) || m <= 0 || static_cast<std::size_t>(m) > left) return false;
    for (int32_t k = 0; k < m; ++k)
      if (folded[k] != static_cast<UChar>(word[left - static_cast<std::size_t>(m) + static_cast<std::size_t>(k)]))
        return false;
    left -= static_cast<std::size_t>(m);
    --j;
  }
  i = j;
  return true;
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
  m->setTimeLimit(kMatchStepLimit, status);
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
  m->setTimeLimit(kMatchStepLimit, status);
  icu::UnicodeString result = m->replaceAll(icu::UnicodeString(), status);
  if (U_FAILURE(status)) return std::string(s);
  return toUtf8(result);
}

std::string_view beforeRoomCount(std::string_view text) {
  const Scalars s(text);
  std::size_t i = s.size();
  skipSpaceBack(s, i);
  if (i == 0 || s.c[i - 1] != ')') return text;
  --i;
  skipSpaceBack(s, i);
  // "room" or "rooms": the "s" is taken whenever it is there, as nothing else may follow "room".
  if (i > 0 && s.c[i - 1] == 's') --i;
  if (i < 4 || (s.c[i - 4] != 'R' && s.c[i - 4] != 'r') || s.c[i - 3] != 'o' || s.c[i - 2] != 'o' || s.c[i - 1] != 'm')
    return text;
  i -= 4;
  if (skipSpaceBack(s, i) == 0) return text;
  std::size_t digitsEnd = i;
  while (i > 0 && isDigit(s.c[i - 1])) --i;
  if (i == digitsEnd) return text;
  skipSpaceBack(s, i);
  if (i == 0 || s.c[i - 1] != '(') return text;
  --i;
  skipSpaceBack(s, i);
  return text.substr(0, s.at[i]);
}

std::string_view beforeToDoNote(std::string_view text) {
  const Scalars s(text);
  std::size_t i = s.size();
  skipSpaceBack(s, i);
  bool word = false;
  for (std::string_view w : {"book", "do", "register"}) {
    std::size_t j = i;
    if (foldedWordBack(s, j, w)) {
      i = j;
      word = true;
      break;
    }
  }
  if (!word || skipSpaceBack(s, i) == 0 || !foldedWordBack(s, i, "to")) return text;
  skipSpaceBack(s, i);
  if (i == 0 || (s.c[i - 1] != ':' && s.c[i - 1] != '-' && s.c[i - 1] != 0x2014)) return text;
  --i;
  skipSpaceBack(s, i);
  return text.substr(0, s.at[i]);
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
