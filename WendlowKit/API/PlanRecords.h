#pragma once
// Bodies and replies of the calls that change a trip's own contents: a hand-made plan, the undo
// records of deleted plans, and the edit of one trip item.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// The body of a new plan. Strings go out exactly as set; an absent field is left out of the
/// object (never null), an empty string is sent as "".
struct NewPlanInput {
  std::string title;
  std::string date;
  std::optional<std::string> kind;
  std::optional<std::string> endDate;
  std::optional<std::string> startTime;
  std::optional<std::string> endTime;
  std::optional<std::string> location;
  std::optional<std::string> notes;
  std::optional<std::string> confirmation;
  std::optional<std::string> airline;
  std::optional<std::string> flightNumber;
  std::optional<std::string> originCode;
  std::optional<std::string> originName;
  std::optional<std::string> destCode;
  std::optional<std::string> destName;

  static constexpr auto wire =
      fields(req(&NewPlanInput::title, "title"), req(&NewPlanInput::date, "date"), opt(&NewPlanInput::kind, "kind"),
             opt(&NewPlanInput::endDate, "endDate"), opt(&NewPlanInput::startTime, "startTime"),
             opt(&NewPlanInput::endTime, "endTime"), opt(&NewPlanInput::location, "location"),
             opt(&NewPlanInput::notes, "notes"), opt(&NewPlanInput::confirmation, "confirmation"),
             opt(&NewPlanInput::airline, "airline"), opt(&NewPlanInput::flightNumber, "flightNumber"),
             opt(&NewPlanInput::originCode, "originCode"), opt(&NewPlanInput::originName, "originName"),
             opt(&NewPlanInput::destCode, "destCode"), opt(&NewPlanInput::destName, "destName"));
};

/// The reply of adding a plan: "ok" required, "planId" may be missing or null.
struct AddPlanResponse {
  bool ok{};
  std::optional<std::string> planId;
  static constexpr auto wire = fields(req(&AddPlanResponse::ok, "ok"), opt(&AddPlanResponse::planId, "planId"));
};

/// One undo record the server issues for a deleted plan. The client keeps it as decoded and sends
/// it back unchanged to restore the plan.
struct PlanUndo {
  std::string id;
  std::string tripUuid;
  std::string itemJson;  // the deleted plan as JSON text, opaque here
  std::string createdAt;

  static constexpr auto wire = fields(req(&PlanUndo::id, "id"), req(&PlanUndo::tripUuid, "tripUuid"),
                                      req(&PlanUndo::itemJson, "itemJson"), req(&PlanUndo::createdAt, "createdAt"));
  WL_EQUALITY(PlanUndo)
  WL_HASHING(PlanUndo)
};

/// The body of an item edit. The item is named by `objUuid`, `seq`, `kind` and the trip it is on
/// now; every change that is absent is left out and leaves that property as it is on the server.
struct ItemEditBody {
  std::string objUuid;
  std::int64_t seq{};
  std::string kind;
  std::string fromTrip;
  std::optional<bool> hidden;
  std::optional<std::string> moveToTrip;
  std::optional<std::vector<std::string>> travelers;  // an empty list is sent as []
  std::optional<std::string> notes;
  std::optional<bool> notesShared;
  std::optional<std::string> startsAtLocal;
  std::optional<std::string> endsAtLocal;
  std::optional<std::string> room;
  /// Not sent itself: true writes "moveToTrip": null (undo an earlier move) whatever `moveToTrip`
  /// holds; false writes "moveToTrip" only when it is present.
  bool clearMove = false;
  std::optional<bool> offCalendar;

  json::value toJson(json::storage_ptr sp) const;
};

}  // namespace wendlow
