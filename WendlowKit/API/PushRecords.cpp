/*
 * Turns device-token bytes into lower-case hex and reads the trip route out of a notification's
 * user info.
 */
#include "WendlowKit/API/PushRecords.h"

namespace wendlow {

std::string PushToken::hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High nibble first: byte 0x3a gives "3a".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

std::string PushToken::hex(std::string_view bytes) {
  // Each char is read as an unsigned byte, so '\xff' gives "ff", not a negative index.
  return hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<WLDeepLink::Route> PushPayload::route(const json::object& userInfo) {
  auto it = userInfo.find("trip_uuid");
  // A missing key, or a value that is not a string, gives no route.
  if (it == userInfo.end() || !it->value().is_string()) return std::nullopt;
  std::string_view id = it->value().get_string();
  if (!WLDeepLink::isValidTripID(id)) return std::nullopt;
  return WLDeepLink::Route::trip(std::string(id));
}

}  // namespace wendlow
