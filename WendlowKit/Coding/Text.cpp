/*
 * Text rules for UTF-8 strings: NFC-based equality, hashing and ordering, user-perceived character
 * splitting, the shown prefix, case mapping, trimming and splitting. Most functions first check
 * for all-ASCII input and handle it with plain byte code, using ICU only otherwise. Two ICU
 * objects are shared: one process-wide NFC normalizer and one character break iterator per thread.
 * Each caller points the iterator at its own UText with setText before reading boundaries, then
 * closes that UText.
 */
#include "WendlowKit/Coding/Text.h"

#include "WendlowKit/Coding/ShownPrefix.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace wendlow::text {
namespace {

// Built once, under the language's guarded static initialization. The process aborts if ICU cannot
// supply NFC data, so callers never see a null normalizer.
const icu::Normalizer2& nfc() {
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || n == nullptr) std::abort();
    return n;
  }();
  return *instance;
}

/// The thread's character-boundary iterator, made once: making one costs far more than the
/// splitting itself, and the splitters run once per word. Null when the data cannot be loaded.
icu::BreakIterator* characterIterator() {
  thread_local const std::unique_ptr<icu::BreakIterator> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // A failed creation stays null for that thread's whole life. Callers check for null and fall
    // back: graphemes returns the whole string as one piece, and shownPrefix cuts at whole code
    // points.
    return U_FAILURE(status) ? nullptr : std::move(it);
  }();
  return instance.get();
}

// Final bit mix: each xor-shift and multiply spreads high bits into low ones, so strings that
// differ only slightly hash far apart.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Xors then multiplies in every byte. The length is folded in before the final mix.
std::uint64_t bytesHash(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return mix(h ^ s.size());
}

// Decodes one code point at i, advancing i; invalid sequences give U+FFFD.
UChar32 nextCodePoint(std::string_view s, std::size_t& i) {
  UChar32 c;
  auto len = static_cast<int32_t>(s.size());
  auto pos = static_cast<int32_t>(i);
  U8_NEXT_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), pos, len, c);
  i = static_cast<std::size_t>(pos);
  return c;
}

// Decodes the code point that ends at `end` and moves `end` back to its first byte. Invalid
// sequences give U+FFFD.
UChar32 previousCodePoint(std::string_view s, std::size_t& end) {
  UChar32 c;
  auto pos = static_cast<int32_t>(end);
  U8_PREV_OR_FFFD(reinterpret_cast<const uint8_t*>(s.data()), 0, pos, c);
  end = static_cast<std::size_t>(pos);
  return c;
}

// Zs covers U+0020, U+00A0 and U+3000, among others. Newlines are not Zs, so they survive here.
bool isSpaceOrTab(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

bool isNewline(UChar32 c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

template <class Pred>
std::string_view trimBy(std::string_view s, Pred pred) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!pred(nextCodePoint(s, next))) break;
    begin = next;
  }
  std::size_t end = s.size();
  while (end > begin) {
    std::size_t prev = end;
    if (!pred(previousCodePoint(s, prev))) break;
    end = prev;
  }
  return s.substr(begin, end - begin);
}

std::string toUtf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

bool isAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// U8_NEXT yields a negative code point for any ill-formed sequence, so the first bad one ends the
// scan.
bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    UChar32 c;
    auto len = static_cast<int32_t>(s.size());
    auto pos = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), pos, len, c);
    if (c < 0) return false;
    i = static_cast<std::size_t>(pos);
  }
  return true;
}

// ASCII is already in NFC, so it is copied as is. Other input goes through UTF-16. It is returned
// re-encoded when already normalized, and also when normalization fails.
std::string canonical(std::string_view s) {
  if (isAscii(s)) return std::string(s);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  if (nfc().isNormalized(u, status) && U_SUCCESS(status)) return toUtf8(u);
  status = U_ZERO_ERROR;
  icu::UnicodeString n = nfc().normalize(u, status);
  if (U_FAILURE(status)) return toUtf8(u);
  return toUtf8(n);
}

// Two ASCII strings are their own canonical forms, so differing bytes settle it without
// normalizing.
bool canonicalEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (isAscii(a) && isAscii(b)) return false;
  return canonical(a) == canonical(b);
}

// Agrees with canonicalEqual: ASCII hashes its own bytes, which are its canonical form, so equal
// canonical strings always hash alike.
std::uint64_t canonicalHash(std::string_view s) {
  if (isAscii(s)) return bytesHash(s);
  return bytesHash(canonical(s));
}

int canonicalCompare(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code point order.
  if (isAscii(a) && isAscii(b)) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  // Both sides are normalized before comparing, so "é" as one code point sorts equal to "e" plus
  // U+0301.
  std::string ca = canonical(a), cb = canonical(b);
  int r = ca.compare(cb);
  return r < 0 ? -1 : (r == 0 ? 0 : 1);
}

std::vector<std::string_view> graphemes(std::string_view s) {
  std::vector<std::string_view> out;
  if (s.empty()) return out;
  if (isAscii(s)) {
    // CR LF is the one ASCII pair that forms a single cluster.
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
        out.push_back(s.substr(i, 2));
        ++i;
      } else {
        out.push_back(s.substr(i, 1));
      }
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::BreakIterator* it = characterIterator();
  // Without break rules, the whole string counts as one cluster.
  if (!it) return {s};
  UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
  if (U_FAILURE(status)) return {s};
  it->setText(ut, status);
  if (U_FAILURE(status)) {
    utext_close(ut);
    return {s};
  }
  // With a UTF-8 UText, boundaries are byte offsets.
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    out.push_back(s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  utext_close(ut);
  return out;
}

// Builds the full list of clusters just to count them.
std::size_t graphemeCount(std::string_view s) { return graphemes(s).size(); }

// Example: "abcdefg" with maxBytes 4 gives "abcd…". The ellipsis adds 3 UTF-8 bytes, so the result
// can be maxBytes + 3 bytes long.
std::string shownPrefix(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return std::string(s);
  auto isContinuation = [&](std::size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  // Whether a character ends at `maxBytes` depends only on what comes before it and on the one code
  // point that starts there: the window holds all of those, and nothing after them.
  std::size_t windowEnd = maxBytes + 1;
  while (windowEnd < s.size() && isContinuation(windowEnd)) ++windowEnd;
  const std::string_view window = s.substr(0, windowEnd);
  std::size_t cut = 0;
  if (isAscii(window)) {
    cut = maxBytes;
    // Example: "abc\r\nx" with maxBytes 4 has CR at index 3 and LF at 4, so the cut moves back to
    // 3, giving "abc…".
    if (s[cut - 1] == '\r' && s[cut] == '\n') --cut;  // CR LF is one character
  } else if (icu::BreakIterator* it = characterIterator()) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, window.data(), static_cast<int64_t>(window.size()), &status);
    if (U_SUCCESS(status)) {
      it->setText(ut, status);
      // With a UTF-8 UText, boundaries are byte offsets: the last one at or before `maxBytes`, which
      // can only be the start of a code point.
      if (U_SUCCESS(status)) {
        std::size_t last = maxBytes;
        while (last > 0 && isContinuation(last)) --last;
        const auto at = static_cast<int32_t>(last);
        const int32_t boundary = it->isBoundary(at) ? at : it->preceding(at);
        if (boundary != icu::BreakIterator::DONE) cut = static_cast<std::size_t>(boundary);
      }
      utext_close(ut);
    }
  }
  // A boundary of 0 means the first character alone passes maxBytes. Cutting at a code point start
  // still keeps the output valid UTF-8.
  if (cut == 0) {
    // One character longer than the whole allowance (or no break rules): whole code points.
    cut = maxBytes;
    while (cut > 0 && isContinuation(cut)) --cut;
  }
  std::string out(s.substr(0, cut));
  out += "\u2026";
  return out;
}

std::string_view firstGrapheme(std::string_view s) {
  if (s.empty()) return {};
  // The fast path needs the second byte to be ASCII as well, since a non-ASCII byte there could
  // begin a combining mark that belongs to the first character.
  if (static_cast<unsigned char>(s[0]) < 0x80 && (s.size() == 1 || static_cast<unsigned char>(s[1]) < 0x80)) {
    if (s[0] == '\r' && s.size() > 1 && s[1] == '\n') return s.substr(0, 2);
    return s.substr(0, 1);
  }
  auto all = graphemes(s);
  return all.empty() ? std::string_view{} : all.front();
}

std::string upper(std::string_view s) {
  if (isAscii(s)) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // Root locale: no language-specific mappings. Full case mapping can change the length, so the
  // output may be longer than the input.
  u.toUpper(icu::Locale::getRoot());
  return toUtf8(u);
}

std::string lower(std::string_view s) {
  if (isAscii(s)) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  return toUtf8(u);
}

std::string_view trimWhitespace(std::string_view s) { return trimBy(s, isSpaceOrTab); }

std::string_view trimWhitespaceAndNewlines(std::string_view s) {
  return trimBy(s, [](UChar32 c) { return isSpaceOrTab(c) || isNewline(c); });
}

std::string_view trimSpacesAndTabs(std::string_view s) {
  // Only ASCII space and tab count here. A string made only of them gives an empty view.
  auto b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

std::vector<std::string_view> splitDroppingEmpty(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // The pass at i == size flushes the last piece. Each separator is a single byte, and runs of
  // them yield nothing, so "a,,b," with "," gives {"a", "b"}.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
      if (i > start) out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// substr clamps to the length of s, so a prefix longer than s just compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace wendlow::text
