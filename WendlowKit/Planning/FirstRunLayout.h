#pragma once
// The shared trips shown first to a traveler who has no trips of their own: every trip of the
// sharing circle, paired with who shares it, in the server's order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Model/Circle.h"
#include "WendlowKit/Model/SharedTrips.h"

namespace wendlow {

/// One shared trip with the text that says who shares it.
struct SharedTripPair {
  std::string sharedBy;
  SharedTripRef trip;

  friend bool operator==(const SharedTripPair& a, const SharedTripPair& b) {
    return coding::fieldEqual(a.sharedBy, b.sharedBy) && a.trip == b.trip;
  }
};

struct FirstRunLayout {
  FirstRunLayout() = delete;

  /// For each group of the circle's `shared` list in order, each of its trips in order, paired
  /// with the group's `sharedBy`. Neither sorted nor de-duplicated: a trip two accounts share is
  /// listed once for each. Empty without a circle or without a `shared` list.
  static std::vector<SharedTripPair> sharedTrips(const std::optional<CircleStatus>& circle);
  /// `sharedTrips(circle)` when the traveler has no trips of their own (`ownTripCount` 0); empty
  /// for any other count, negative ones included, without looking at the circle.
  static std::vector<SharedTripPair> leadingSharedTrips(std::int64_t ownTripCount,
                                                        const std::optional<CircleStatus>& circle);
};

}  // namespace wendlow
