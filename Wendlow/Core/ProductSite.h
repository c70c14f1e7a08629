#pragma once
// Addresses on the product's web site, and the calendar subscription address of a feed.

#include <optional>
#include <string>
#include <string_view>

namespace wendlow {

struct ProductSite {
  /// The web origin ("https://host"; a loopback origin in test runs).
  static std::string origin();
  /// An address on the product's site: origin + path.
  static std::string page(std::string_view path);
  /// The calendar subscription address of a feed: its leading "https://" becomes "webcal://".
  /// Only feeds on the product's own host qualify; any other address gives none.
  static std::optional<std::string> calendarSubscription(std::string_view feedUrl);
};

}  // namespace wendlow
