#pragma once
// Text bound for a line-based log file: whatever it holds, it stays one line.

#include <string>
#include <string_view>

namespace wendlow {

/// `text` with every control character (bytes 0x00-0x1f and 0x7f) written as "\xHH" (lower-case
/// hex), so that a name or path holding a line break cannot start a line of its own. Other bytes
/// stay as they are.
std::string escapeLogControls(std::string_view text);

}  // namespace wendlow
