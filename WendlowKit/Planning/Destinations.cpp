/*
 * Turns the lenient wire forms of destinations and deck preferences into checked models, and
 * decides which destination ids fill a deck. `fromWire` rejects a missing or empty id, then chains
 * fallbacks so a later field can copy an earlier one. `resolve` takes the stored ids first and
 * then the catalogue, under one slot limit.
 */
#include "WendlowKit/Planning/Destinations.h"

#include <algorithm>

namespace wendlow {

WLDestination WLDestination::fromWire(WLDestinationWire&& w) {
  if (!w.id || w.id->empty()) throw DecodeError("destination has no id", "id");
  WLDestination d;
  d.id = std::move(*w.id);
  // The fallbacks chain in this order: `longLabel` reads `d.label` after it is set, so a record
  // with only an id carries that id in all three fields.
  d.label = w.label ? std::move(*w.label) : d.id;
  d.longLabel = w.longLabel ? std::move(*w.longLabel) : d.label;
  d.href = std::move(w.href).value_or("");
  d.group = std::move(w.group).value_or("");
  d.blurb = std::move(w.blurb).value_or("");
  d.sfSymbol = std::move(w.sfSymbol).value_or("");
  // An explicitly empty symbol also becomes "circle", not only a missing one.
  if (d.sfSymbol.empty()) d.sfSymbol = "circle";
  d.deckEligible = w.deckEligible.value_or(false);
  d.needs = std::move(w.needs);
  return d;
}

WLDeckPref WLDeckPref::fromWire(WLDeckPrefWire&& w) {
  WLDeckPref p;
  p.surface = std::move(w.surface);
  p.deck = std::move(w.deck);
  std::erase_if(p.deck, [](const std::string& id) { return id.empty(); });
  p.chosen = w.chosen;
  // The default counts ids after the empties are erased, so ["a", "", "b"] gives 2.
  p.choosableSlots = w.choosableSlots.value_or(static_cast<std::int64_t>(p.deck.size()));
  return p;
}

std::vector<std::string> WLDeck::resolve(const std::vector<std::string>& stored,
                                         const std::set<std::string>& renderable,
                                         const std::vector<WLDestination>& registry, std::int64_t slots) {
  // A `slots` of 0 or less falls back to the stored count: 3 stored ids give a limit of 3, and
  // none give 1.
  const std::size_t limit = slots >= 1 ? static_cast<std::size_t>(slots) : std::max<std::size_t>(stored.size(), 1);
  std::vector<std::string> result;
  // A linear search over `result`, shared by both passes, so an id is never added twice.
  auto taken = [&](const std::string& id) { return std::find(result.begin(), result.end(), id) != result.end(); };
  for (const std::string& id : stored) {
    if (!renderable.contains(id) || taken(id)) continue;
    result.push_back(id);
    if (result.size() >= limit) return result;
  }
  // The catalogue tops up whatever slots the stored ids left open.
  for (const WLDestination& destination : registry) {
    if (!destination.deckEligible || !renderable.contains(destination.id) || taken(destination.id)) continue;
    result.push_back(destination.id);
    if (result.size() >= limit) return result;
  }
  return result;
}

WL_CODING_INSTANCE(WLDestinationsResponse);
WL_CODING_INSTANCE(WLDeckPref);

}  // namespace wendlow
