#pragma once
// Push-notification registration of a device with the app API: the token's environment, the hex
// form of a device token, the registration and removal bodies, and the route a received
// notification opens.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "WendlowKit/API/WLDeepLink.h"
#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// Which push environment issued a device token.
enum class PushEnvironment { production, sandbox };

/// Coded as its raw value; any other text fails.
constexpr EnumTable<PushEnvironment, 2> wireTexts(PushEnvironment) {
  return {{{{PushEnvironment::production, "production"}, {PushEnvironment::sandbox, "sandbox"}}}, "push environment"};
}

/// The body of POST "push/devices". All keys are required when decoding.
struct PushDeviceRegistration {
  std::string token;  // hex form, see PushToken::hex
  PushEnvironment env = PushEnvironment::production;
  std::string platform;
  std::string bundleId;

  PushDeviceRegistration() = default;
  /// A registration of this platform ("ios", the platform name the service knows device tokens by).
  PushDeviceRegistration(std::string token, PushEnvironment env, std::string bundleId)
      : token(std::move(token)), env(env), platform("ios"), bundleId(std::move(bundleId)) {}

  static constexpr auto wire =
      fields(req(&PushDeviceRegistration::token, "token"), req(&PushDeviceRegistration::env, "env"),
             req(&PushDeviceRegistration::platform, "platform"), req(&PushDeviceRegistration::bundleId, "bundle_id"));
  WL_EQUALITY(PushDeviceRegistration)
};

/// The body of DELETE "push/devices".
struct PushDeviceRemoval {
  std::string token;
  static constexpr auto wire = fields(req(&PushDeviceRemoval::token, "token"));
};

struct PushToken {
  PushToken() = delete;
  /// Two lower-case hex digits per byte, in byte order; empty for no bytes.
  static std::string hex(std::span<const std::uint8_t> bytes);
  static std::string hex(std::string_view bytes);
};

struct PushPayload {
  PushPayload() = delete;
  /// The trip route of a notification whose user info holds a valid trip id under "trip_uuid";
  /// nothing for any other payload.
  static std::optional<WLDeepLink::Route> route(const json::object& userInfo);
};

}  // namespace wendlow
