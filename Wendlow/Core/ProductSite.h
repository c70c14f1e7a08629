#pragma once
// The product's web origin, a build setting. Test runs may point it at a loopback server through
// WL_PRODUCT_ORIGIN; any other value of that variable is ignored.

#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

struct ProductSite {
  /// "https://host" (or the loopback test origin).
  static std::string origin();
  /// The host of `origin()`.
  static std::string host();
  /// The API base: origin + "/wendlow/api/v1".
  static std::string apiBase();
  /// An address on the product's site: origin + path.
  static std::string page(std::string_view path);
  /// An "http://127.0.0.1:port" or "http://[::1]:port" origin, else none.
  static std::optional<std::string> loopbackOrigin(std::string_view text);

  /// The calendar subscription address for a feed: "https://" on the product's host becomes
  /// "webcal://"; any other address gives none.
  static std::optional<std::string> calendarSubscription(std::string_view feedUrl);
};

}  // namespace wendlow
