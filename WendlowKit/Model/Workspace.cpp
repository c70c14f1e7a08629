/*
 * Picks the trip heads a principal's summary line shows, and builds a board segment's identity
 * string.
 */
#include "WendlowKit/Model/Workspace.h"

namespace wendlow {

std::vector<BoardTripHead> PrincipalRack::upcomingTrips() const {
  // An empty `upcoming` falls back to nextTrip.
  if (upcoming && !upcoming->empty()) return *upcoming;
  if (nextTrip) return {*nextTrip};
  return {};
}

std::string BoardSegment::id() const {
  // Kind "flight", title "T", start "S" and confirmations {"A","B"} give "flight|T|S|A,B". With no
  // confirmations, the id ends in "|".
  std::string out = kind + "|" + title + "|" + start + "|";
  for (std::size_t i = 0; i < confirmations.size(); ++i) {
    if (i) out += ',';
    out += confirmations[i];
  }
  return out;
}

WL_CODING_INSTANCE(WorkspaceResponse);
WL_CODING_INSTANCE(PrincipalBoard);

}  // namespace wendlow
