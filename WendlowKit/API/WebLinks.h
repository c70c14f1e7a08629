#pragma once
// Addresses of the product's web app pages (under "/app" on the product's web origin).

#include <string_view>

#include "WendlowKit/Coding/Url.h"

namespace wendlow {

class WLWebLinks {
 public:
  WLWebLinks() = delete;

  /// The product's web origin (the API's host).
  static const Url& site();
  static const Url& watches();
  static const Url& wallet();
  static const Url& changes();
  static const Url& briefings();
  static const Url& plans();

  /// The page's address under "/app": leading "/" removed, then one "wendlow/" and one "app/"
  /// prefix (in that order, case-sensitive), each remaining component percent-encoded.
  static Url url(std::string_view page);
  static Url url(const Url& site, std::string_view page);
  /// The page "deals/<id>", the id as one segment.
  static Url deal(std::string_view id);
};

}  // namespace wendlow
