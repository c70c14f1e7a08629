/*
 * Builds the lounge question of a flight item from its parsed route and its Class row, and sends
 * that question to the server's lounge call.
 */
#include "WendlowKit/Enrichment/LoungeAccess.h"

#include "WendlowKit/Enrichment/AuthorizedGet.h"
#include "WendlowKit/Enrichment/Enrich.h"

namespace wendlow {

std::optional<LoungeQuery> loungeQuery(const TripItem& item) {
  auto route = Enrich::flightRoute(item);
  if (!route) return std::nullopt;
  LoungeQuery q;
  for (const std::string* code : {&route->origin, &route->dest})
    if (!code->empty()) q.airports.push_back(*code);
  q.airline = route->airline;
  q.cabin = Enrich::detailValue(item, "Class");
  return q;
}

LoungeResponse lounges(const WLClient& client, const std::vector<std::string>& airports, const std::string& airline,
                       const std::string& cabin, std::stop_token stop) {
  // Airports go as one comma-joined value, so {"SFO", "EWR"} gives "SFO,EWR" and an empty list
  // sends "".
  std::string joined;
  for (const std::string& a : airports) {
    if (!joined.empty()) joined += ',';
    joined += a;
  }
  return getAuthorized<LoungeResponse>(client, "lounge", {{"airport", joined}, {"airline", airline}, {"cabin", cabin}},
                                       stop);
}

}  // namespace wendlow
