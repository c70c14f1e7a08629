/*
 * Derives labels and an order for action items, and applies the international-trip filter to trip
 * summaries. The watch items of one trip are kept and ranked by severity. The filter narrows a
 * list only when it is switched on and the list mixes international trips with others.
 */
#include "WendlowKit/Model/TripList.h"

#include <algorithm>

#include "WendlowKit/Coding/Text.h"

namespace wendlow {

bool ActionItem::isCritical() const { return text::canonicalEqual(severity, "critical"); }

bool ActionItem::isWatch() const { return text::startsWith(id, "watch:"); }

// An item counts as all clear only when it is also a watch item.
bool ActionItem::isAllClear() const { return isWatch() && text::startsWith(title, "All clear"); }

std::string ActionItem::dayLabel() const {
  if (daysUntilTrip < 0) return "underway";
  if (daysUntilTrip == 0) return "today";
  // A daysUntilTrip of 1 gives "in 1 day"; 5 gives "in 5 days".
  return "in " + std::to_string(daysUntilTrip) + (daysUntilTrip == 1 ? " day" : " days");
}

std::vector<ActionItem> ActionItem::watchItems(const std::vector<ActionItem>& items, std::string_view tripUuid) {
  struct Ranked {
    int rank;
    const ActionItem* item;
  };
  std::vector<Ranked> kept;
  for (const ActionItem& item : items) {
    if (!item.isWatch() || !text::canonicalEqual(item.tripUuid, tripUuid)) continue;
    // Rank 0 is critical, 1 other and 2 all clear. All clear is tested first, so an all-clear item
    // marked critical still goes last.
    int rank = item.isAllClear() ? 2 : item.isCritical() ? 0 : 1;
    // The pointers stay valid because `items` is not changed during the call. Only the kept items
    // are copied, once, after sorting.
    kept.push_back({rank, &item});
  }
  // Stable: equal ranks keep the input order.
  std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
  std::vector<ActionItem> out;
  out.reserve(kept.size());
  for (const Ranked& r : kept) out.push_back(*r.item);
  return out;
}

namespace IntlFilter {

bool isMixed(const std::vector<TripSummary>& trips) {
  bool anyIntl = false, anyOther = false;
  for (const TripSummary& t : trips) {
    (t.isIntl() ? anyIntl : anyOther) = true;
    // Returns as soon as both kinds have been seen.
    if (anyIntl && anyOther) return true;
  }
  return false;
}

bool isActive(bool enabled, const std::vector<TripSummary>& trips) { return enabled && isMixed(trips); }

std::vector<TripSummary> apply(const std::vector<TripSummary>& trips, bool enabled) {
  // When inactive, the result is a full copy of the input.
  if (!isActive(enabled, trips)) return trips;
  std::vector<TripSummary> out;
  std::copy_if(trips.begin(), trips.end(), std::back_inserter(out), [](const TripSummary& t) { return t.isIntl(); });
  return out;
}

}  // namespace IntlFilter

WL_CODING_INSTANCE(TripSummary);
WL_CODING_INSTANCE(ActionItem);
WL_CODING_INSTANCE(TripsResponse);

}  // namespace wendlow
