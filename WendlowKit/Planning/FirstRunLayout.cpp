/*
 * Flattens the sharing circle's groups into pairs of sharer and trip. The pairs are offered up
 * front only when the traveler owns no trips; an absent circle or `shared` list gives nothing.
 */
#include "WendlowKit/Planning/FirstRunLayout.h"

namespace wendlow {

std::vector<SharedTripPair> FirstRunLayout::sharedTrips(const std::optional<CircleStatus>& circle) {
  std::vector<SharedTripPair> out;
  if (!circle || !circle->shared) return out;
  for (const SharedGroup& group : *circle->shared)
    for (const SharedTripRef& trip : group.trips) out.push_back({group.sharedBy, trip});
  return out;
}

std::vector<SharedTripPair> FirstRunLayout::leadingSharedTrips(std::int64_t ownTripCount,
                                                               const std::optional<CircleStatus>& circle) {
  // Any non-zero count returns before the circle is read.
  if (ownTripCount != 0) return {};
  return sharedTrips(circle);
}

}  // namespace wendlow
