#pragma once
// Trips that other accounts share with the traveler, grouped by the sharing account.

#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// One trip another account shares with the traveler.
struct SharedTripRef {
  std::string uuid;
  std::string name;
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::optional<std::string> location;
  /// The address at which the shared trip opens.
  std::string url;

  static constexpr auto wire = fields(req(&SharedTripRef::uuid, "uuid"), req(&SharedTripRef::name, "name"),
                                      opt(&SharedTripRef::start, "start"), opt(&SharedTripRef::end, "end"),
                                      opt(&SharedTripRef::location, "location"), req(&SharedTripRef::url, "url"));

  const std::string& id() const { return uuid; }

  WL_EQUALITY(SharedTripRef)
  WL_HASHING(SharedTripRef)
};

/// The trips one account shares with the traveler.
struct SharedGroup {
  /// The sharing account's key.
  std::string account;
  /// Who shares, as the text to show.
  std::string sharedBy;
  std::vector<SharedTripRef> trips;

  static constexpr auto wire = fields(req(&SharedGroup::account, "account"), req(&SharedGroup::sharedBy, "sharedBy"),
                                      req(&SharedGroup::trips, "trips"));

  const std::string& id() const { return account; }

  WL_EQUALITY(SharedGroup)
  WL_HASHING(SharedGroup)
};

}  // namespace wendlow
