#include "WendlowKit/Platform/LogText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace wendlow {

namespace {

constexpr std::string_view hexDigits = "0123456789abcdef";

bool isHexDigit(char c) { return hexDigits.find(c) != std::string_view::npos; }

// The bytes of a UTF-8 sequence that is a control or a line break of its own: a C1 control
// (U+0080-U+009F: C2 80-C2 9F) or the line and paragraph separators (U+2028, U+2029: E2 80 A8, E2 80 A9).
std::size_t controlSequenceAt(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  if (i + 1 < text.size() && byte(i) == 0xc2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9f) return 2;
  if (i + 2 < text.size() && byte(i) == 0xe2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xa8 || byte(i + 2) == 0xa9))
    return 3;
  return 0;
}

// The length of the well-formed UTF-8 sequence at `i` when it is a format character (general
// category Cf), with its code point in `c`; 0 for anything else.
std::size_t formatCharacterAt(std::string_view text, std::size_t i, UChar32& c) {
  if (static_cast<unsigned char>(text[i]) < 0x80) return 0;
  const std::string_view sequence = text.substr(i, 4);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(sequence.data());
  std::int32_t at = 0;
  U8_NEXT(bytes, at, static_cast<std::int32_t>(sequence.size()), c);
  if (c < 0 || u_charType(c) != U_FORMAT_CHAR) return 0;
  return static_cast<std::size_t>(at);
}

// "\u{hhhh}" for a format character.
std::string formatEscape(UChar32 c) {
  char code[16];
  std::snprintf(code, sizeof code, "\\u{%04x}", static_cast<unsigned>(c));
  return code;
}

// The length of the escape at `i` as `escapeLogControls` writes one ("\\", "\xHH", "\u{…}"); 0 when
// the backslash there opens none.
std::size_t escapeAt(std::string_view text, std::size_t i) {
  std::string_view rest = text.substr(i);
  if (rest.size() >= 2 && rest[1] == '\\') return 2;
  if (rest.size() >= 4 && rest[1] == 'x' && isHexDigit(rest[2]) && isHexDigit(rest[3])) return 4;
  if (rest.size() >= 8 && rest[1] == 'u' && rest[2] == '{') {
    // Only the form written for a format character: its code point, at least four digits, no other zeros.
    std::size_t k = 3;
    UChar32 c = 0;
    while (k < rest.size() && k < 9 && isHexDigit(rest[k]))
      c = c * 16 + static_cast<UChar32>(hexDigits.find(rest[k++]));
    if (k < rest.size() && rest[k] == '}' && u_charType(c) == U_FORMAT_CHAR && rest.substr(0, k + 1) == formatEscape(c))
      return k + 1;
  }
  return 0;
}

std::string escape(std::string_view text, bool keepEscapes) {
  std::string out;
  out.reserve(text.size());
  auto escapeByte = [&](unsigned char byte) {
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    UChar32 c = 0;
    if (byte == '\\') {
      if (std::size_t n = keepEscapes ? escapeAt(text, i) : 0) {
        out.append(text.substr(i, n));
        i += n;
      } else {
        out += "\\\\";
        ++i;
      }
    } else if (byte < 0x20 || byte == 0x7f) {
      escapeByte(byte);
      ++i;
    } else if (std::size_t n = controlSequenceAt(text, i)) {
      for (std::size_t k = 0; k < n; ++k) escapeByte(static_cast<unsigned char>(text[i + k]));
      i += n;
    } else if (std::size_t m = formatCharacterAt(text, i, c)) {
      out += formatEscape(c);
      i += m;
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string escapeLogControls(std::string_view text) { return escape(text, false); }

std::string escapeKeptLogLine(std::string_view line) { return escape(line, true); }

std::size_t logTextCut(std::string_view line, std::size_t limit) {
  if (line.size() <= limit) return line.size();
  std::size_t at = 0;
  while (at < line.size()) {
    const auto byte = static_cast<unsigned char>(line[at]);
    std::size_t n = 1;
    if (byte == '\\') {
      n = std::max<std::size_t>(escapeAt(line, at), 1);
    } else if (byte >= 0xc0) {
      // A lead byte with the continuation bytes after it (never a backslash or other ASCII).
      while (n < 4 && at + n < line.size() && (static_cast<unsigned char>(line[at + n]) & 0xc0) == 0x80) ++n;
    }
    if (at + n > limit) break;
    at += n;
  }
  return at;
}

}  // namespace wendlow
