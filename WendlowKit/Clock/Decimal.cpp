/*
 * Reads the magnitude as an unsigned 64-bit value and then applies the sign, checking each signed
 * limit.
 */
#include "WendlowKit/Clock/Decimal.h"

#include <charconv>

namespace wendlow {

std::optional<std::int64_t> parseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Checking every digit here means from_chars never sees a sign or a stray character; it still
  // reports magnitudes past the unsigned range.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > maxPositive + 1) return std::nullopt;
    // 2^63 fits only as INT64_MIN, so "-9223372036854775808" returns it directly, because negating
    // that magnitude as a signed value would overflow.
    return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > maxPositive) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

}  // namespace wendlow
