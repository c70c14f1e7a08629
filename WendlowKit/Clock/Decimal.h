#pragma once
// Reading whole numbers out of day and clock texts.

#include <cstdint>
#include <optional>
#include <string_view>

namespace wendlow {

/// A decimal integer: an optional "+" or "-" followed by one or more ASCII digits and nothing
/// else. Absent for any other text and for values beyond the signed 64-bit range.
std::optional<std::int64_t> parseDecimal(std::string_view text);

}  // namespace wendlow
