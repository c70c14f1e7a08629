#include "WendlowKit/Planning/Destinations.h"

#include <algorithm>

namespace wendlow {

namespace {

/// The value under `key` decoded as T, or nothing when it is missing, null or does not decode.
template <class T>
std::optional<T> usable(const json::object& o, std::string_view key) {
  const json::value* v = coding::present(o, key);
  if (!v) return std::nullopt;
  try {
    return decodeValue<T>(*v);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

}  // namespace

WLDestination WLDestination::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  WLDestination d;
  auto id = usable<std::string>(o, "id");
  if (!id || id->empty()) throw DecodeError("destination has no id", "id");
  d.id = std::move(*id);
  d.label = usable<std::string>(o, "label").value_or(d.id);
  d.longLabel = usable<std::string>(o, "longLabel").value_or(d.label);
  d.href = usable<std::string>(o, "href").value_or("");
  d.group = usable<std::string>(o, "group").value_or("");
  d.blurb = usable<std::string>(o, "blurb").value_or("");
  d.sfSymbol = usable<std::string>(o, "sfSymbol").value_or("");
  if (d.sfSymbol.empty()) d.sfSymbol = "circle";
  d.deckEligible = usable<bool>(o, "deckEligible").value_or(false);
  d.needs = usable<std::string>(o, "needs");
  return d;
}

WLDeckSlots WLDeckSlots::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  return {usable<std::int64_t>(o, "totalSlots").value_or(0), usable<std::int64_t>(o, "fixedSlots").value_or(0),
          usable<std::int64_t>(o, "choosableSlots").value_or(0)};
}

WLDestinationsResponse WLDestinationsResponse::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  WLDestinationsResponse r;
  r.version = usable<std::int64_t>(o, "version").value_or(1);
  r.deck = usable<WLDeckSlots>(o, "deck").value_or(WLDeckSlots{});
  if (const json::value* list = coding::present(o, "destinations"); list && list->is_array())
    r.destinations = Coder<std::vector<WLDestination>>::decodeLossy(*list);
  return r;
}

WLDeckPref WLDeckPref::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  WLDeckPref p;
  p.surface = usable<std::string>(o, "surface").value_or("ios");
  p.deck = usable<std::vector<std::string>>(o, "deck").value_or(std::vector<std::string>{});
  std::erase_if(p.deck, [](const std::string& id) { return id.empty(); });
  p.chosen = usable<bool>(o, "chosen").value_or(false);
  p.choosableSlots = usable<std::int64_t>(o, "choosableSlots").value_or(static_cast<std::int64_t>(p.deck.size()));
  return p;
}

std::vector<std::string> WLDeck::resolve(const std::vector<std::string>& stored,
                                         const std::set<std::string>& renderable,
                                         const std::vector<WLDestination>& registry, std::int64_t slots) {
  const std::size_t limit = slots >= 1 ? static_cast<std::size_t>(slots) : std::max<std::size_t>(stored.size(), 1);
  std::vector<std::string> result;
  auto taken = [&](const std::string& id) { return std::find(result.begin(), result.end(), id) != result.end(); };
  for (const std::string& id : stored) {
    if (!renderable.contains(id) || taken(id)) continue;
    result.push_back(id);
    if (result.size() >= limit) return result;
  }
  for (const WLDestination& destination : registry) {
    if (!destination.deckEligible || !renderable.contains(destination.id) || taken(destination.id)) continue;
    result.push_back(destination.id);
    if (result.size() >= limit) return result;
  }
  return result;
}

}  // namespace wendlow
