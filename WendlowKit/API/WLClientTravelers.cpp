// Traveler calls of WLClient under the API base: the cards, a new traveler, free text read as
// traveler fields, home airports and the three per-traveler switches.

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Planning/Travelers.h"

namespace wendlow {

namespace {

// Traveler calls of WLClient. Each builds a path under "me/travelers" and decodes the reply into a
// small wrapper struct, from which the method returns one field. Home-airport edits return the
// traveler's whole airport list after the change, so callers replace their list instead of editing
// it. The three switches post an empty body to a path ending in "on" or "off".
struct ParseBody {
  std::string text;
  static constexpr auto wire = fields(req(&ParseBody::text, "text"));
};
struct MoveBody {
  std::int64_t dir{};
  static constexpr auto wire = fields(req(&MoveBody::dir, "dir"));
};
struct PreferredBody {
  std::string preferred;  // "1" or "0"
  static constexpr auto wire = fields(req(&PreferredBody::preferred, "preferred"));
};

// Replies decode strictly: every listed key is required.
struct TravelersOut {
  std::vector<TravelerCard> travelers;
  static constexpr auto wire = fields(req(&TravelersOut::travelers, "travelers"));
};
struct DraftOut {
  TravelerDraft fields;
  // Qualified as wendlow::fields because, inside this struct, the member named fields hides the
  // namespace function of the same name.
  static constexpr auto wire = wendlow::fields(req(&DraftOut::fields, "fields"));
};
struct AirportsOut {
  std::vector<HomeAirport> airports;
  static constexpr auto wire = fields(req(&AirportsOut::airports, "airports"));
};
struct LegacyOut {
  bool ok{};
  static constexpr auto wire = fields(req(&LegacyOut::ok, "ok"));
};
struct CompanionOut {
  bool ok{};
  bool companion{};
  static constexpr auto wire = fields(req(&CompanionOut::ok, "ok"), req(&CompanionOut::companion, "companion"));
};
struct LapInfantOut {
  bool ok{};
  bool lapInfant{};
  static constexpr auto wire = fields(req(&LapInfantOut::ok, "ok"), req(&LapInfantOut::lapInfant, "lapInfant"));
};

// Slug "ann" gives "me/travelers/ann", and airportPath("ann", "LHR") gives
// "me/travelers/ann/airports/LHR", each value added as its own segment.
ApiPath travelerPath(std::string_view slug) { return ApiPath("me/travelers").segment(slug); }
ApiPath airportPath(std::string_view slug, std::string_view iata) {
  return travelerPath(slug).then("airports").segment(iata);
}
// Appends "on" for true and "off" for false; path is taken by value, so the caller's path is left
// as it was.
ApiPath switchPath(ApiPath path, bool on) { return on ? path.then("on") : path.then("off"); }

}  // namespace

std::vector<TravelerCard> WLClient::travelers(std::stop_token stop) const {
  // Only the travelers array is returned; the wrapper is discarded.
  return get<TravelersOut>("me/travelers", stop).travelers;
}

TravelerCard WLClient::traveler(std::string_view slug, std::stop_token stop) const {
  return get<TravelerCard>(travelerPath(slug), stop);
}

TravelerCard WLClient::createTraveler(const NewTraveler& traveler, std::stop_token stop) const {
  return post<TravelerCard>("me/travelers", traveler, stop);
}

TravelerDraft WLClient::parseTraveler(const std::string& text, std::stop_token stop) const {
  return post<DraftOut>("me/travelers/parse", ParseBody{text}, stop).fields;
}

std::vector<HomeAirport> WLClient::moveHomeAirport(std::string_view slug, std::string_view iata, std::int64_t dir,
                                                   std::stop_token stop) const {
  return post<AirportsOut>(airportPath(slug, iata).then("move"), MoveBody{dir}, stop).airports;
}

std::vector<HomeAirport> WLClient::setHomeAirportPreferred(std::string_view slug, std::string_view iata, bool preferred,
                                                           std::stop_token stop) const {
  // Posts to the airport path itself with no action word, and sends preferred as the string "1" or
  // "0" rather than a JSON boolean.
  return post<AirportsOut>(airportPath(slug, iata), PreferredBody{preferred ? "1" : "0"}, stop).airports;
}

std::vector<HomeAirport> WLClient::deleteHomeAirport(std::string_view slug, std::string_view iata,
                                                     std::stop_token stop) const {
  // Deletion is a POST to ".../delete" with an empty body, not an HTTP DELETE.
  return post<AirportsOut>(airportPath(slug, iata).then("delete"), Empty{}, stop).airports;
}

bool WLClient::setLegacyHandle(std::string_view slug, bool active, std::stop_token stop) const {
  // Returns the reply's ok flag, while the other two switches return the state the server reports.
  return post<LegacyOut>(switchPath(travelerPath(slug).then("legacy"), active), Empty{}, stop).ok;
}

bool WLClient::setCompanion(std::string_view slug, bool on, std::stop_token stop) const {
  // Returns the decoded companion value, which reflects the server's answer and can differ from
  // on; ok is decoded but not returned.
  return post<CompanionOut>(switchPath(travelerPath(slug).then("companion"), on), Empty{}, stop).companion;
}

bool WLClient::setLapInfant(std::string_view slug, bool on, std::stop_token stop) const {
  // Like setCompanion, returns the server's lapInfant value rather than the flag that was sent.
  return post<LapInfantOut>(switchPath(travelerPath(slug).then("lap-infant"), on), Empty{}, stop).lapInfant;
}

}  // namespace wendlow
