#pragma once
// The service's addresses. They are compiled in; for local runs and tests the environment
// variables WL_API_ORIGIN and WL_ACCOUNT_ORIGIN may point them at a loopback server
// (127.0.0.0/8 or [::1], http or https). Any other override is ignored.

#include <optional>
#include <string_view>

#include "WendlowKit/Coding/Url.h"

namespace wendlow::ServiceOrigins {

inline constexpr std::string_view apiOriginDefault = "https://wendlow.app";
inline constexpr std::string_view accountOriginDefault = "https://account.halvornstudios.com";
inline constexpr std::string_view apiBasePath = "/wendlow/api/v1";

/// The app API's origin (also the web site's: the web app lives under "/app" on the same host).
Url api();
/// The shared account server's origin.
Url account();
/// api() followed by the base path "/wendlow/api/v1".
Url apiBase();

/// The override an environment value asks for, when it is an http(s) origin on a loopback
/// address without user, path, query or fragment; otherwise nothing.
std::optional<Url> loopbackOverride(const char* value);

}  // namespace wendlow::ServiceOrigins
