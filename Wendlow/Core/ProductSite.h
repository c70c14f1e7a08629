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
  /// Any https address qualifies (the opener's scheme allow-list is the safety); other text gives none.
  static std::optional<std::string> calendarSubscription(std::string_view feedUrl);
};

}  // namespace wendlow
