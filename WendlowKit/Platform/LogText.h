#pragma once
// Text bound for a line-based log file: whatever it holds, it stays one line.

#include <string>
#include <string_view>

namespace wendlow {

/// `text` with every control character written as "\xHH" (lower-case hex) per byte, so that a name
/// or path holding a line break cannot start a line of its own: the bytes 0x00-0x1f and 0x7f, and the
/// UTF-8 sequences of the C1 controls (U+0080-U+009F, among them the next-line U+0085) and of the line
/// and paragraph separators U+2028 and U+2029. Other bytes stay as they are.
std::string escapeLogControls(std::string_view text);

}  // namespace wendlow
