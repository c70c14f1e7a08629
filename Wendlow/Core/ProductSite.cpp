#include "Wendlow/Core/ProductSite.h"

#include <cstdlib>

#include "WendlowBuildConfig.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool allDigits(std::string_view s) {
  if (s.empty() || s.size() > 5) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::optional<std::string> ProductSite::loopbackOrigin(std::string_view text) {
  for (std::string_view prefix : {"http://127.0.0.1:", "http://[::1]:"}) {
    if (text.substr(0, prefix.size()) == prefix && allDigits(text.substr(prefix.size()))) return std::string(text);
  }
  return std::nullopt;
}

std::string ProductSite::origin() {
  if (const char* v = std::getenv("WL_PRODUCT_ORIGIN"))
    if (auto loopback = loopbackOrigin(v)) return *loopback;
  return WENDLOW_PRODUCT_ORIGIN;
}

std::string ProductSite::host() {
  std::string o = origin();
  auto start = o.find("://");
  std::string rest = start == std::string::npos ? o : o.substr(start + 3);
  return lower(rest);
}

std::string ProductSite::apiBase() { return origin() + "/wendlow/api/v1"; }

std::string ProductSite::page(std::string_view path) { return origin() + std::string(path); }

std::optional<std::string> ProductSite::calendarSubscription(std::string_view feedUrl) {
  constexpr std::string_view https = "https://";
  if (lower(feedUrl.substr(0, https.size())) != https) return std::nullopt;
  std::string_view rest = feedUrl.substr(https.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::string productHost = host();
  // Only the product's own host, with no user name, password or other port.
  if (lower(authority) != productHost || productHost.find(':') != std::string::npos) return std::nullopt;
  for (unsigned char c : feedUrl)
    if (c <= 0x20 || c == 0x7f) return std::nullopt;
  return "webcal://" + std::string(rest);
}

}  // namespace wendlow
