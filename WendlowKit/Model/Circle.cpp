/*
 * Derives display text for circle records and instantiates the JSON coding of three reply records
 * once, matching the header's extern declarations.
 */
#include "WendlowKit/Model/Circle.h"

#include <algorithm>

namespace wendlow {

std::string InviteCandidate::firstName() const {
  auto words = text::splitDroppingEmpty(name, " ");
  if (words.empty()) return name;
  return std::string(words.front());
}

std::string WLScope::label(const std::vector<std::string>& keys) {
  auto has = [&](std::string_view key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
  if (has("all")) return "Everything";
  std::string out;
  if (has("traveler_auto")) out = "Trips they're on";
  // Key order does not matter: {"my_trips", "traveler_auto"} gives "Trips they're on + My trips".
  if (has("my_trips")) out += out.empty() ? "My trips" : " + My trips";
  if (out.empty()) return "Trips they're on";
  return out;
}

WL_CODING_INSTANCE(CircleStatus);
WL_CODING_INSTANCE(InviteCandidates);
WL_CODING_INSTANCE(InviteSent);

}  // namespace wendlow
