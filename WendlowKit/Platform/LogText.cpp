#include "WendlowKit/Platform/LogText.h"

namespace wendlow {

namespace {

// The bytes of a UTF-8 sequence that is a control or a line break of its own: a C1 control
// (U+0080-U+009F: C2 80-C2 9F) or the line and paragraph separators (U+2028, U+2029: E2 80 A8, E2 80 A9).
std::size_t controlSequenceAt(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  if (i + 1 < text.size() && byte(i) == 0xc2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9f) return 2;
  if (i + 2 < text.size() && byte(i) == 0xe2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xa8 || byte(i + 2) == 0xa9))
    return 3;
  return 0;
}

}  // namespace

std::string escapeLogControls(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  auto escape = [&](unsigned char byte) {
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 15];
  };
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) {
      escape(byte);
      ++i;
    } else if (std::size_t n = controlSequenceAt(text, i)) {
      for (std::size_t k = 0; k < n; ++k) escape(static_cast<unsigned char>(text[i + k]));
      i += n;
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

}  // namespace wendlow
