#pragma once
// The six lounge access switches bound to the traveler's lounge profile, and the lounge call of a
// flight item.

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Model/LoungeRecords.h"
#include "WendlowKit/Model/TripItem.h"

namespace wendlow {

/// One way into lounges, bound to one switch of the profile.
struct LoungeAccessOption {
  std::string_view id;
  std::string_view label;
  std::string_view via;
  std::optional<bool> LoungeProfile::*field;

  void on(LoungeProfile& profile) const { profile.*field = true; }
  /// Sets the switch to false (not absent).
  void off(LoungeProfile& profile) const { profile.*field = false; }
  /// True only when the switch holds true.
  bool active(const LoungeProfile& profile) const { return profile.*field == true; }

  bool isOn(const LoungeProfile& profile) const { return active(profile); }
  void set(bool value, LoungeProfile& profile) const { value ? on(profile) : off(profile); }
};

namespace LoungeAccess {

/// The six access options, in display order.
inline constexpr std::array<LoungeAccessOption, 6> options{{
    {"delta", "Delta Sky Club", "Delta SkyMiles Reserve, or a Sky Club membership", &LoungeProfile::skyClubMember},
    {"amex", "Amex Centurion", "The Platinum Card from American Express", &LoungeProfile::amexPlatinum},
    {"sapphire", "Chase Sapphire Lounge", "Chase Sapphire Reserve", &LoungeProfile::chaseSapphireReserve},
    {"capitalone", "Capital One Lounge", "Capital One Venture X", &LoungeProfile::capitalOne},
    {"american", "American Admirals Club", "An Admirals Club membership or the Citi / AA Admirals card",
     &LoungeProfile::admiralsClubMember},
    {"prioritypass", "Priority Pass", "Included with many premium travel cards", &LoungeProfile::priorityPass},
}};

}  // namespace LoungeAccess

/// What the lounge call asks about one flight.
struct LoungeQuery {
  std::vector<std::string> airports;  // origin, then destination
  std::string airline;                // the carrier code
  std::string cabin;                  // the "Class" row; "" without one
};

/// The question of a flight item whose title is a flight line; none otherwise.
std::optional<LoungeQuery> loungeQuery(const TripItem& item);

/// The lounges at the airports and the server's verdicts ("lounge?airport=…&airline=…&cabin=…").
LoungeResponse lounges(const WLClient& client, const std::vector<std::string>& airports, const std::string& airline,
                       const std::string& cabin, std::stop_token stop = {});

}  // namespace wendlow
