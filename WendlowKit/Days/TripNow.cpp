/*
 * Walks a trip's dated day buckets in order and returns the first item that isOver does not rule
 * out; when that item is the very first dated item, the trip counts as not started.
 */
#include "WendlowKit/Days/TripNow.h"

namespace wendlow {

namespace {

bool isOver(const TripItem& item, double nowMillis, std::string_view today) {
  // Check-ins and items with no end are judged by their start. Items with neither time compare
  // their day string with today, and an empty day counts as over.
  if (item.kind == "lodging-checkin" || !item.endEpoch) {
    // A check-in is done once it has started, whatever its end says.
    if (item.startEpoch) return !(nowMillis <= *item.startEpoch);
    return item.dayISO.empty() || std::string_view(item.dayISO) < today;
  }
  return !(nowMillis <= *item.endEpoch);
}

}  // namespace

std::optional<std::string> TripNow::currentItemID(const DayBuckets& days, Instant now, std::string_view today) {
  const double nowMillis = epochSecondsDouble(now) * 1000;
  const TripItem* first = nullptr;
  for (const auto& [day, items] : days) {
    if (day == kUndatedDay) continue;
    for (const TripItem& item : items) {
      if (!first) first = &item;
      if (isOver(item, nowMillis, today)) continue;
      const std::string id = item.id();
      if (id == first->id()) return std::nullopt;  // the trip has not started yet
      return id;
    }
  }
  return std::nullopt;
}

std::optional<std::string> TripNow::currentItemID(const Trip& trip, Instant now, std::string_view today) {
  return currentItemID(trip.itemsByDay(), now, today);
}

}  // namespace wendlow
