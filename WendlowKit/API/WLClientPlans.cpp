// Trip plan and item endpoints of WLClient.

#include "WendlowKit/API/OkReply.h"
#include "WendlowKit/API/PlanRecords.h"
#include "WendlowKit/API/WLClient.h"

namespace wendlow {

namespace {

using OK = OkReply;
using LenientOK = LenientOkReply;
// Fields that are absent are left out of the body.
struct AssignBody {
  std::optional<std::string> name;
  std::optional<std::string> slug;
  static constexpr auto wire = fields(opt(&AssignBody::name, "name"), opt(&AssignBody::slug, "slug"));
};
// Left-out fields are not sent, so editTrip can change the name, the hidden flag or both.
struct TripEditBody {
  std::optional<std::string> name;
  std::optional<bool> hidden;
  static constexpr auto wire = fields(opt(&TripEditBody::name, "name"), opt(&TripEditBody::hidden, "hidden"));
};
struct BatchDeleteBody {
  std::vector<std::string> ids;
  static constexpr auto wire = fields(req(&BatchDeleteBody::ids, "ids"));
};
// deletePlans turns a missing removed into 0 and a missing undo into an empty list.
struct BatchDeleteOut {
  std::optional<bool> ok;
  std::optional<std::int64_t> removed;
  std::optional<std::vector<PlanUndo>> undo;
  static constexpr auto wire = fields(opt(&BatchDeleteOut::ok, "ok"), opt(&BatchDeleteOut::removed, "removed"),
                                      opt(&BatchDeleteOut::undo, "undo"));
};
// Takes the undo records that deletePlans returned.
struct RestoreBody {
  std::vector<PlanUndo> undo;
  static constexpr auto wire = fields(req(&RestoreBody::undo, "undo"));
};
struct RestoreOut {
  std::optional<bool> ok;
  std::optional<std::int64_t> restored;
  static constexpr auto wire = fields(opt(&RestoreOut::ok, "ok"), opt(&RestoreOut::restored, "restored"));
};

// Base path me/trip/<tripID> shared by every trip call below.
ApiPath tripPath(std::string_view tripID) { return ApiPath("me/trip").segment(tripID); }

}  // namespace

AddPlanResponse WLClient::addPlan(std::string_view tripID, const NewPlanInput& plan, std::stop_token stop) const {
  return post<AddPlanResponse>(tripPath(tripID).then("plan"), plan, stop);
}

bool WLClient::deletePlan(std::string_view tripID, std::string_view planID, std::stop_token stop) const {
  // Decoded with the strict OkReply, unlike the LenientOK calls below.
  return post<OK>(tripPath(tripID).then("plan").segment(planID).then("delete"), Empty{}, stop).ok;
}

std::pair<std::int64_t, std::vector<PlanUndo>> WLClient::deletePlans(std::string_view tripID,
                                                                     const std::vector<std::string>& ids,
                                                                     std::stop_token stop) const {
  auto out = post<BatchDeleteOut>(tripPath(tripID).then("plans/batch-delete"), BatchDeleteBody{ids}, stop);
  return {out.removed.value_or(0), out.undo ? std::move(*out.undo) : std::vector<PlanUndo>{}};
}

std::int64_t WLClient::restorePlans(std::string_view tripID, const std::vector<PlanUndo>& undo,
                                    std::stop_token stop) const {
  // Returns how many plans were restored, 0 when the reply omits the count.
  return post<RestoreOut>(tripPath(tripID).then("plans/restore"), RestoreBody{undo}, stop).restored.value_or(0);
}

void WLClient::editItem(const ItemEditBody& edit, std::stop_token stop) const {
  // The reply is decoded and then discarded.
  post<LenientOK>("me/item/edit", edit, stop);
}

void WLClient::editTrip(std::string_view tripID, const std::optional<std::string>& name, std::optional<bool> hidden,
                        std::stop_token stop) const {
  post<LenientOK>(tripPath(tripID).then("edit"), TripEditBody{name, hidden}, stop);
}

void WLClient::assignTrip(std::string_view tripID, const std::optional<std::string>& name,
                          const std::optional<std::string>& slug, std::stop_token stop) const {
  post<LenientOK>(tripPath(tripID).then("assign"), AssignBody{name, slug}, stop);
}

void WLClient::unassignTrip(std::string_view tripID, std::stop_token stop) const {
  // Posts an empty body; the reply is discarded.
  post<LenientOK>(tripPath(tripID).then("unassign"), Empty{}, stop);
}

}  // namespace wendlow
