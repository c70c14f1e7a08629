#pragma once
// The catalogue of destinations (places of the apps a person can open) and a person's deck of
// them. Decoding is tolerant: a key that is missing, null or of the wrong type takes its default.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// A destination as the server sends it: a value that is missing, null or of another kind is absent.
struct WLDestinationWire {
  std::optional<std::string> id;
  std::optional<std::string> label;
  std::optional<std::string> longLabel;
  std::optional<std::string> href;
  std::optional<std::string> group;
  std::optional<std::string> blurb;
  std::optional<std::string> sfSymbol;
  std::optional<bool> deckEligible;
  std::optional<std::string> needs;

  static constexpr auto wire =
      fields(lenient(&WLDestinationWire::id, "id"), lenient(&WLDestinationWire::label, "label"),
             lenient(&WLDestinationWire::longLabel, "longLabel"), lenient(&WLDestinationWire::href, "href"),
             lenient(&WLDestinationWire::group, "group"), lenient(&WLDestinationWire::blurb, "blurb"),
             lenient(&WLDestinationWire::sfSymbol, "sfSymbol"),
             lenient(&WLDestinationWire::deckEligible, "deckEligible"), lenient(&WLDestinationWire::needs, "needs"));
};

/// One destination of the catalogue. Identity: `id` (never empty).
struct WLDestination {
  std::string id;
  std::string label;
  std::string longLabel;
  std::string href;
  std::string group;
  std::string blurb;
  std::string sfSymbol = "circle";
  bool deckEligible = false;
  std::optional<std::string> needs;

  static constexpr auto wire = fields(
      req(&WLDestination::id, "id"), req(&WLDestination::label, "label"), req(&WLDestination::longLabel, "longLabel"),
      req(&WLDestination::href, "href"), req(&WLDestination::group, "group"), req(&WLDestination::blurb, "blurb"),
      req(&WLDestination::sfSymbol, "sfSymbol"), req(&WLDestination::deckEligible, "deckEligible"),
      opt(&WLDestination::needs, "needs"));
  /// An unusable or empty "id" fails ("destination has no id"); an unusable label is the id, an
  /// unusable long label the label; a missing or empty symbol is "circle".
  using WireForm = WLDestinationWire;
  static WLDestination fromWire(WLDestinationWire&& w);
  WL_EQUALITY(WLDestination)
  WL_HASHING(WLDestination)
};

/// The slot counts of the deck; each 0 when missing or unusable.
struct WLDeckSlots {
  std::int64_t totalSlots{};
  std::int64_t fixedSlots{};
  std::int64_t choosableSlots{};

  static constexpr auto wire =
      fields(keep(&WLDeckSlots::totalSlots, "totalSlots"), keep(&WLDeckSlots::fixedSlots, "fixedSlots"),
             keep(&WLDeckSlots::choosableSlots, "choosableSlots"));
  WL_EQUALITY(WLDeckSlots)
};

/// The reply of GET "destinations". Only a value that is not an object fails; destinations that
/// do not decode are dropped, the others kept in order.
struct WLDestinationsResponse {
  std::int64_t version = 1;
  WLDeckSlots deck;
  std::vector<WLDestination> destinations;

  static constexpr auto wire =
      fields(keep(&WLDestinationsResponse::version, "version"), keep(&WLDestinationsResponse::deck, "deck"),
             salvage(&WLDestinationsResponse::destinations, "destinations"));
  WL_EQUALITY(WLDestinationsResponse)
};

/// A deck as the server sends it: a value that is missing, null or of another kind keeps its
/// initial value (the slot count is absent then).
struct WLDeckPrefWire {
  std::string surface = "ios";
  std::vector<std::string> deck;
  bool chosen = false;
  std::optional<std::int64_t> choosableSlots;

  static constexpr auto wire =
      fields(keep(&WLDeckPrefWire::surface, "surface"), keep(&WLDeckPrefWire::deck, "deck"),
             keep(&WLDeckPrefWire::chosen, "chosen"), lenient(&WLDeckPrefWire::choosableSlots, "choosableSlots"));
};

/// A person's deck for one surface, the reply of GET and PUT "me/deck".
struct WLDeckPref {
  std::string surface = "ios";
  std::vector<std::string> deck;  // destination ids in deck order; empty ids removed on decoding
  bool chosen = false;
  std::int64_t choosableSlots{};  // defaults to the number of ids in `deck`

  static constexpr auto wire =
      fields(req(&WLDeckPref::surface, "surface"), req(&WLDeckPref::deck, "deck"), req(&WLDeckPref::chosen, "chosen"),
             req(&WLDeckPref::choosableSlots, "choosableSlots"));
  using WireForm = WLDeckPrefWire;
  static WLDeckPref fromWire(WLDeckPrefWire&& w);
  WL_EQUALITY(WLDeckPref)
};

/// The body of PUT "me/deck": the chosen deck, or a reset; each key only when present.
struct WLDeckWrite {
  std::optional<std::vector<std::string>> deck;
  std::optional<bool> reset;

  static WLDeckWrite saving(std::vector<std::string> ids) { return {std::move(ids), std::nullopt}; }
  static WLDeckWrite resetting(bool reset = true) { return {std::nullopt, reset}; }

  static constexpr auto wire = fields(opt(&WLDeckWrite::deck, "deck"), opt(&WLDeckWrite::reset, "reset"));
};

/// The deck rule.
struct WLDeck {
  WLDeck() = delete;

  /// The ordered deck: first the chosen ids that are allowed (`renderable`), each once, in their
  /// order; then the deck-eligible allowed destinations of the catalogue in its order; at most
  /// `slots` ids (when `slots` is 1 or more; otherwise the number of chosen ids, but at least 1).
  /// A chosen id needs only to be allowed, not deck-eligible. Ids compare exactly.
  static std::vector<std::string> resolve(const std::vector<std::string>& stored,
                                          const std::set<std::string>& renderable,
                                          const std::vector<WLDestination>& registry, std::int64_t slots);
};

// Coded once, in Destinations.cpp.
WL_CODING_EXTERN(WLDestinationsResponse);
WL_CODING_EXTERN(WLDeckPref);

}  // namespace wendlow
