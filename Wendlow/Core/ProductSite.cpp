/*
 * Builds site addresses from the API origin, and turns an https feed address into a webcal one,
 * refusing other schemes, space or control bytes, an empty host and user info.
 */
#include "Wendlow/Core/ProductSite.h"

#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {
std::string ProductSite::origin() { return ServiceOrigins::api().text(); }

std::string ProductSite::page(std::string_view path) { return origin() + std::string(path); }

std::optional<std::string> ProductSite::calendarSubscription(std::string_view feedUrl) {
  constexpr std::string_view https = "https://";
  if (text::asciiLower(feedUrl.substr(0, https.size())) != https) return std::nullopt;
  for (unsigned char c : feedUrl)
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  std::string_view rest = feedUrl.substr(https.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // A host is needed, and no user name or password.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  return "webcal://" + std::string(rest);
}

}  // namespace wendlow
