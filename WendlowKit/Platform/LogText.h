#pragma once
// Text bound for a line-based log file: whatever it holds, it stays one line, and the line reads one
// way only.

#include <cstddef>
#include <string>
#include <string_view>

namespace wendlow {

/// `text` as one log line. A backslash is written as "\\"; every control character as "\xHH"
/// (lower-case hex) per byte, so that a name or path holding a line break cannot start a line of its
/// own: the bytes 0x00-0x1f and 0x7f, and the UTF-8 sequences of the C1 controls (U+0080-U+009F,
/// among them the next-line U+0085) and of the line and paragraph separators U+2028 and U+2029; and
/// every format character (Unicode's general category Cf: the direction controls U+202A-U+202E and
/// U+2066-U+2069, the zero-width characters U+200B-U+200F, U+FEFF, the soft hyphen, the tags…),
/// which would turn or hide what follows, as "\u{hhhh}" (its code point in lower-case hex, at least
/// four digits). Other bytes stay as they are. Since a backslash only ever opens one of these three
/// escapes, a line reads back to exactly one text: a message holding "\x0a" is written "\\x0a".
std::string escapeLogControls(std::string_view text);

/// A line that a log wrote earlier, read back to be written again: escaped as `escapeLogControls`
/// escapes, except that the escapes it already holds ("\\", "\xHH", "\u{…}") stay as they are. A
/// line the log wrote comes back unchanged, however often; in a damaged one, what is raw is escaped
/// (a backslash that opens no escape among it).
std::string escapeKeptLogLine(std::string_view line);

/// The length of the longest head of an escaped `line` that is at most `limit` bytes long and ends
/// between whole escapes and whole UTF-8 sequences: where such a line may be cut.
std::size_t logTextCut(std::string_view line, std::size_t limit);

}  // namespace wendlow
