#pragma once
// Where a Today hub entry leads: a trip or a lane inside the client, a page of the product's own
// site, or nowhere. Only "https" pages under "/app/" on the product's host ever become web routes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Model/TodayHubFeed.h"

namespace wendlow {

struct TodayRoute {
  enum class Kind { trip, lane, web, none };

  /// The product's web host: the host of the app API.
  static constexpr std::string_view webHost = "wendlow.app";

  Kind kind = Kind::none;
  /// The trip id, the lane name or the absolute https address; empty for `none`.
  std::string value;

  static TodayRoute trip(std::string id) { return {Kind::trip, std::move(id)}; }
  static TodayRoute lane(std::string name) { return {Kind::lane, std::move(name)}; }
  static TodayRoute web(std::string url) { return {Kind::web, std::move(url)}; }
  static TodayRoute none() { return {}; }

  /// The route of an entry for a client that offers `lanes` ("mine", "tasks", "decisions", "deals").
  static TodayRoute forEntry(const TodayHubEntry& entry, const std::vector<std::string>& lanes);
  /// The absolute address of an entry's link when it is a "/app/" page of the product's site
  /// (relative, or https on the product's host without port, user or password); otherwise none.
  static std::optional<std::string> appURL(std::string_view href);

  bool isInApp() const { return kind == Kind::trip || kind == Kind::lane; }
  // Payloads are ASCII by construction (ids match [A-Za-z0-9_-], lanes are fixed names, addresses
  // passed the URL check), so byte equality is the right comparison here.
  friend bool operator==(const TodayRoute&, const TodayRoute&) = default;
};

}  // namespace wendlow
