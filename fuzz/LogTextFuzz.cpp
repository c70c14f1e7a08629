// Feeds bytes to the log-line escaper and to its reading of kept lines (a log file that may be
// damaged). An escaped line must hold no raw control, line break or format character, must read back
// to exactly the text it came from (the escapes are unambiguous), and must come back unchanged when
// kept; a kept damaged line must be as clean and stay as it is when kept again; a cut of an escaped
// line must end between whole escapes and characters.

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Platform/LogText.h"

namespace {

using namespace wendlow;

[[noreturn]] void broken(const char* what) {
  (void)what;
  std::abort();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text a line stands for; none when a backslash opens no escape.
std::optional<std::string> unescaped(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      out += line[i];
      continue;
    }
    if (i + 1 < line.size() && line[i + 1] == '\\') {
      out += '\\';
      i += 1;
    } else if (i + 3 < line.size() && line[i + 1] == 'x' && hexValue(line[i + 2]) >= 0 && hexValue(line[i + 3]) >= 0) {
      out += static_cast<char>(hexValue(line[i + 2]) * 16 + hexValue(line[i + 3]));
      i += 3;
    } else if (i + 2 < line.size() && line[i + 1] == 'u' && line[i + 2] == '{') {
      std::size_t k = i + 3;
      UChar32 c = 0;
      while (k < line.size() && hexValue(line[k]) >= 0 && k - i < 9) c = c * 16 + hexValue(line[k++]);
      if (k == i + 3 || k >= line.size() || line[k] != '}' || c > 0x10ffff) return std::nullopt;
      char bytes[4];
      std::int32_t n = 0;
      UBool error = false;
      U8_APPEND(reinterpret_cast<std::uint8_t*>(bytes), n, 4, c, error);
      if (error) return std::nullopt;
      out.append(bytes, static_cast<std::size_t>(n));
      i = k;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// No byte or character that would break the line or change how it shows is left raw.
void checkClean(std::string_view line, const char* what) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
  const auto length = static_cast<std::int32_t>(line.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0) continue;  // a byte that is not UTF-8 stays as it is
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || u_charType(c) == U_FORMAT_CHAR)
      broken(what);
  }
  if (!unescaped(line)) broken(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string line = escapeLogControls(text);
  checkClean(line, "an escaped line holds something raw");
  if (unescaped(line) != std::string(text)) broken("an escaped line reads back to another text");
  if (escapeKeptLogLine(line) != line) broken("a line the log wrote changes when kept");
  for (std::size_t limit : {std::size_t{0}, size / 2, size, line.size() / 2, line.size() - (line.empty() ? 0 : 1)}) {
    const std::size_t cut = logTextCut(line, limit);
    if (cut > limit) broken("a cut past its limit");
    auto head = unescaped(std::string_view(line).substr(0, cut));
    if (!head || std::string_view(text).substr(0, head->size()) != *head) broken("a cut inside an escape");
  }

  const std::string kept = escapeKeptLogLine(text);
  checkClean(kept, "a kept line holds something raw");
  if (escapeKeptLogLine(kept) != kept) broken("a kept line changes when kept again");
  return 0;
}
