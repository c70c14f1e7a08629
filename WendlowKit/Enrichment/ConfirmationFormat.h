#pragma once
// Marks booking confirmation codes in a line such as "Delta ABC123 · Hilton K7XQ2P":
// each segment between middle dots whose last word reads as a code gets "(Conf# …)" around it.

#include <optional>
#include <string>
#include <string_view>

namespace wendlow::ConfirmationFormat {

/// The segment separator, U+00B7 MIDDLE DOT.
inline constexpr std::string_view separator = "\xC2\xB7";

/// The line with every segment's trailing code marked and the segments rejoined with " · ".
std::string format(std::string_view text);

/// format(text), prefixed with "Conf# " unless the formatted text already holds a marked code.
std::string label(std::string_view text);

/// One segment with its trailing code marked, or none when it does not end in a code.
std::optional<std::string> splitTrailingCode(std::string_view segment);

/// Whether one word reads as a confirmation code.
bool looksLikeCode(std::string_view word);

}  // namespace wendlow::ConfirmationFormat
