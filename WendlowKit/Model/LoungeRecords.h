/*
 * Declares the decoded shapes of the lounge reply and the traveler's lounge profile, each tied to
 * JSON keys by its wire field list. A LoungeResponse holds airports, each airport holds verdicts,
 * and verdicts and airports give an id() for identity in lists. Every profile field is a
 * std::optional, so an unanswered question stays distinct from false or an empty status.
 */
#pragma once
// Lounge verdicts as the server words them, and the traveler's lounge profile.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// One lounge and whether the traveler gets in.
struct LoungeVerdict {
  std::string name;
  std::string terminal;
  std::string network;
  std::string access;
  std::string confidence;
  std::optional<std::string> note;
  std::optional<std::int64_t> quality;
  std::optional<std::string> why;
  std::optional<std::vector<std::string>> amenities;
  std::optional<double> rating;
  std::optional<std::int64_t> reviews;

  // The five req keys pair with plain fields and the six opt keys with std::optional fields.
  static constexpr auto wire = fields(req(&LoungeVerdict::name, "name"), req(&LoungeVerdict::terminal, "terminal"),
                                      req(&LoungeVerdict::network, "network"), req(&LoungeVerdict::access, "access"),
                                      req(&LoungeVerdict::confidence, "confidence"), opt(&LoungeVerdict::note, "note"),
                                      opt(&LoungeVerdict::quality, "quality"), opt(&LoungeVerdict::why, "why"),
                                      opt(&LoungeVerdict::amenities, "amenities"),
                                      opt(&LoungeVerdict::rating, "rating"), opt(&LoungeVerdict::reviews, "reviews"));
  WL_EQUALITY(LoungeVerdict)
  WL_HASHING(LoungeVerdict)

  /// `name` followed directly by `terminal`.
  std::string id() const { return name + terminal; }
  // Exact, case-sensitive match; any other confidence text counts as not in.
  bool isIn() const { return confidence == "in"; }
  // Comparing a std::optional with 1 is false when quality is absent, so a missing value never
  // reads as quality one.
  bool isQualityOne() const { return quality == 1; }
};

struct LoungeAirport {
  std::string iata;
  std::vector<LoungeVerdict> lounges;

  static constexpr auto wire = fields(req(&LoungeAirport::iata, "iata"), req(&LoungeAirport::lounges, "lounges"));
  // The IATA code alone is the airport's identity.
  const std::string& id() const { return iata; }
};

/// The reply of the lounge call; decodes whole or not at all.
struct LoungeResponse {
  std::vector<LoungeAirport> airports;

  static constexpr auto wire = fields(req(&LoungeResponse::airports, "airports"));
};

/// The traveler's memberships, elite statuses and cards. Every field has three states:
/// absent, and for the switches false and true.
struct LoungeProfile {
  std::optional<std::string> deltaStatus;
  std::optional<bool> amexPlatinum;
  std::optional<bool> centurionUnverified;
  std::optional<bool> priorityPass;
  std::optional<std::string> unitedStatus;
  std::optional<std::string> aaStatus;
  std::optional<std::string> alaskaStatus;
  std::optional<bool> unitedClubMember;
  std::optional<bool> admiralsClubMember;
  std::optional<bool> skyClubMember;
  std::optional<bool> chaseSapphireReserve;
  std::optional<bool> capitalOne;
  std::optional<std::string> hyattStatus;
  std::optional<std::string> hiltonStatus;
  std::optional<std::string> marriottStatus;

  // All fifteen keys are opt, matching the optional fields: statuses as strings, switches as
  // booleans.
  static constexpr auto wire =
      fields(opt(&LoungeProfile::deltaStatus, "deltaStatus"), opt(&LoungeProfile::amexPlatinum, "amexPlatinum"),
             opt(&LoungeProfile::centurionUnverified, "centurionUnverified"),
             opt(&LoungeProfile::priorityPass, "priorityPass"), opt(&LoungeProfile::unitedStatus, "unitedStatus"),
             opt(&LoungeProfile::aaStatus, "aaStatus"), opt(&LoungeProfile::alaskaStatus, "alaskaStatus"),
             opt(&LoungeProfile::unitedClubMember, "unitedClubMember"),
             opt(&LoungeProfile::admiralsClubMember, "admiralsClubMember"),
             opt(&LoungeProfile::skyClubMember, "skyClubMember"),
             opt(&LoungeProfile::chaseSapphireReserve, "chaseSapphireReserve"),
             opt(&LoungeProfile::capitalOne, "capitalOne"), opt(&LoungeProfile::hyattStatus, "hyattStatus"),
             opt(&LoungeProfile::hiltonStatus, "hiltonStatus"), opt(&LoungeProfile::marriottStatus, "marriottStatus"));
  // Equality only; unlike LoungeVerdict, the profile declares no hashing.
  WL_EQUALITY(LoungeProfile)
};

}  // namespace wendlow
