#pragma once
// Links of the app's own scheme: "wendlow://open", lane links ("wendlow://today"), trip links
// ("wendlow://trip/<id>?day=yyyy-MM-dd") and the web address of a magic sign-in link. Parsing
// never fails: anything unusable becomes a refusal with a short reason. The sign-in callback
// "wendlow://auth" is handled by the sign-in code, not here.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "WendlowKit/Coding/Url.h"

namespace wendlow {

class WLDeepLink {
 public:
  WLDeepLink() = delete;

  static constexpr std::string_view scheme = "wendlow";
  /// The longest link read, in bytes; longer links are refused before they are read.
  static constexpr std::size_t maxLinkBytes = 8192;
  static constexpr std::string_view openLink = "wendlow://open";
  static constexpr std::array<std::string_view, 5> lanes{"travel", "others", "dreams", "today", "past"};
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> laneAliases{{
      {"trips", "travel"},
      {"mytravel", "travel"},
      {"travel", "travel"},
      {"others", "others"},
      {"forothers", "others"},
      {"dreams", "dreams"},
      {"today", "today"},
      {"plan", "today"},
      {"past", "past"},
  }};
  /// Paths of a magic sign-in link on the product's web site.
  static constexpr std::array<std::string_view, 2> magicLinkPaths{"/auth/magic", "/wendlow/auth/magic"};

  struct Route {
    enum class Kind { lane, trip, refused, magicLink, open };
    Kind kind = Kind::open;
    std::string text;  // lane: the lane name; trip: the trip id; refused: the reason
    std::optional<std::string> day;

    static Route lane(std::string name) { return {Kind::lane, std::move(name), std::nullopt}; }
    static Route trip(std::string uuid, std::optional<std::string> day = std::nullopt) {
      return {Kind::trip, std::move(uuid), std::move(day)};
    }
    static Route refused(std::string reason) { return {Kind::refused, std::move(reason), std::nullopt}; }
    static Route magicLink() { return {Kind::magicLink, {}, std::nullopt}; }
    static Route open() { return {Kind::open, {}, std::nullopt}; }
    friend bool operator==(const Route&, const Route&) = default;
  };

  /// Parses a link. A magic sign-in link counts only from the "wendlow" scheme or from https on
  /// `site` (the product's web origin; the compiled-in one when absent) at one of `magicLinkPaths`.
  static Route parse(std::string_view url, const std::optional<Url>& site = std::nullopt);

  /// "wendlow://trip/<id>", with "?day=<day>" when the day is valid; nothing for an invalid id.
  static std::optional<std::string> tripURL(std::string_view uuid,
                                            const std::optional<std::string>& day = std::nullopt);
  /// "wendlow://" followed by the path.
  static std::string link(std::string_view path);

  /// 1 to 64 characters of ASCII letters, digits, "-", "." and "_"; not "." or "..".
  static bool isValidTripID(std::string_view id);
  /// "yyyy-MM-dd" by shape, month 1...12, day 1...31 (no calendar check).
  static bool isValidDay(std::string_view day);

  /// Part of a link as quoted in a refusal: control characters removed, at most 32 characters
  /// followed by "…".
  static std::string shown(std::string_view text);
};

}  // namespace wendlow
