#pragma once
// The planner workspace: the principals an account plans trips for, and each principal's board.

#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// The head of one trip in the workspace summary.
struct BoardTripHead {
  std::string id;
  std::string name;
  std::string destination;
  std::string status;
  std::string start;
  std::string end;
  std::vector<std::string> travelers;

  static constexpr auto wire = fields(req(&BoardTripHead::id, "id"), req(&BoardTripHead::name, "name"),
                                      req(&BoardTripHead::destination, "destination"),
                                      req(&BoardTripHead::status, "status"), req(&BoardTripHead::start, "start"),
                                      req(&BoardTripHead::end, "end"), req(&BoardTripHead::travelers, "travelers"));
  WL_EQUALITY(BoardTripHead)
  WL_HASHING(BoardTripHead)
};

/// One principal's line in the workspace summary.
struct PrincipalRack {
  std::string slug;
  std::string name;
  std::string forwardAddr;
  /// A count of trips (the board carries the trips themselves).
  std::int64_t trips = 0;
  /// A count of warnings (the board carries the texts).
  std::int64_t warnings = 0;
  std::int64_t pending = 0;
  std::optional<BoardTripHead> nextTrip;
  std::optional<std::vector<BoardTripHead>> upcoming;

  static constexpr auto wire =
      fields(req(&PrincipalRack::slug, "slug"), req(&PrincipalRack::name, "name"),
             req(&PrincipalRack::forwardAddr, "forwardAddr"), req(&PrincipalRack::trips, "trips"),
             req(&PrincipalRack::warnings, "warnings"), req(&PrincipalRack::pending, "pending"),
             opt(&PrincipalRack::nextTrip, "nextTrip"), opt(&PrincipalRack::upcoming, "upcoming"));

  const std::string& id() const { return slug; }
  /// `upcoming` when it holds a head; else the next trip alone; else nothing.
  std::vector<BoardTripHead> upcomingTrips() const;

  WL_EQUALITY(PrincipalRack)
  WL_HASHING(PrincipalRack)
};

/// The reply of "me/workspace" (neither compares nor hashes; the launch snapshot stores it).
struct WorkspaceResponse {
  std::vector<PrincipalRack> principals;
  std::int64_t pending = 0;

  static constexpr auto wire =
      fields(req(&WorkspaceResponse::principals, "principals"), req(&WorkspaceResponse::pending, "pending"));
};

/// One booking segment on a board.
struct BoardSegment {
  std::string kind;
  std::string status;
  std::string provider;
  std::string title;
  std::string sub;
  std::string start;
  std::string end;
  std::vector<std::string> travelers;
  std::vector<std::string> confirmations;

  static constexpr auto wire =
      fields(req(&BoardSegment::kind, "kind"), req(&BoardSegment::status, "status"),
             req(&BoardSegment::provider, "provider"), req(&BoardSegment::title, "title"),
             req(&BoardSegment::sub, "sub"), req(&BoardSegment::start, "start"), req(&BoardSegment::end, "end"),
             req(&BoardSegment::travelers, "travelers"), req(&BoardSegment::confirmations, "confirmations"));

  /// kind|title|start|confirmations joined with ",": two segments that agree on these share one identity.
  std::string id() const;

  WL_EQUALITY(BoardSegment)
  WL_HASHING(BoardSegment)
};

/// One trip on a principal's board.
struct BoardTrip {
  std::string id;
  std::string name;
  std::string destination;
  std::string status;
  std::string start;
  std::string end;
  std::vector<std::string> travelers;
  std::vector<BoardSegment> segments;

  static constexpr auto wire =
      fields(req(&BoardTrip::id, "id"), req(&BoardTrip::name, "name"), req(&BoardTrip::destination, "destination"),
             req(&BoardTrip::status, "status"), req(&BoardTrip::start, "start"), req(&BoardTrip::end, "end"),
             req(&BoardTrip::travelers, "travelers"), req(&BoardTrip::segments, "segments"));
  WL_EQUALITY(BoardTrip)
  WL_HASHING(BoardTrip)
};

/// The full board of one principal, the reply of "me/principals/{slug}/board".
struct PrincipalBoard {
  std::string slug;
  std::string name;
  std::string homeMetro;
  std::string generatedAt;
  /// Warning texts (the workspace summary carries a count).
  std::vector<std::string> warnings;
  std::vector<BoardTrip> trips;
  std::vector<BoardSegment> aroundTown;
  std::vector<BoardSegment> cancelled;

  static constexpr auto wire =
      fields(req(&PrincipalBoard::slug, "slug"), req(&PrincipalBoard::name, "name"),
             req(&PrincipalBoard::homeMetro, "homeMetro"), req(&PrincipalBoard::generatedAt, "generatedAt"),
             req(&PrincipalBoard::warnings, "warnings"), req(&PrincipalBoard::trips, "trips"),
             req(&PrincipalBoard::aroundTown, "aroundTown"), req(&PrincipalBoard::cancelled, "cancelled"));
};

// Coded once, in Workspace.cpp.
WL_CODING_EXTERN(WorkspaceResponse);
WL_CODING_EXTERN(PrincipalBoard);

}  // namespace wendlow
