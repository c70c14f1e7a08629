// Planning calls of WLClient: dreams, life list, tasks, the to-do board, its item state and badge,
// and decisions on the service root; destinations and the deck under the API base.

#include "WendlowKit/API/OkReply.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Planning/Decisions.h"
#include "WendlowKit/Planning/Destinations.h"
#include "WendlowKit/Planning/Dreams.h"
#include "WendlowKit/Planning/LifeList.h"
#include "WendlowKit/Planning/Task.h"
#include "WendlowKit/Planning/TaskUndo.h"
#include "WendlowKit/Planning/TodoBoard.h"
#include "WendlowKit/Planning/TodoVerdict.h"

namespace wendlow {

namespace {

// notes is always sent, even when empty; due_date and trip_uuid are left out when absent.
struct NewTaskBody {
  std::string title;
  std::string notes;
  std::optional<std::string> dueDate;
  std::optional<std::string> tripUUID;
  static constexpr auto wire = fields(req(&NewTaskBody::title, "title"), req(&NewTaskBody::notes, "notes"),
                                      opt(&NewTaskBody::dueDate, "due_date"), opt(&NewTaskBody::tripUUID, "trip_uuid"));
};
struct DoneBody {
  bool done{};
  static constexpr auto wire = fields(req(&DoneBody::done, "done"));
};
// Body of moveTaskForUndo, which uses the update endpoint with only a due date.
struct DueDateBody {
  std::string dueDate;
  static constexpr auto wire = fields(req(&DueDateBody::dueDate, "due_date"));
};
// Only the fields given are sent, so absent ones stay as they are on the server's side of the
// call.
struct EditBody {
  std::optional<std::string> title;
  std::optional<std::string> notes;
  std::optional<std::string> dueDate;
  static constexpr auto wire =
      fields(opt(&EditBody::title, "title"), opt(&EditBody::notes, "notes"), opt(&EditBody::dueDate, "due_date"));
};
// confirm is always true.
struct DeleteBody {
  bool confirm = true;
  static constexpr auto wire = fields(req(&DeleteBody::confirm, "confirm"));
};
// state carries the verdict's raw value; until_date and trip_uuid are left out when absent.
struct TodoStateBody {
  std::string state;
  std::optional<std::string> untilDate;
  std::optional<std::string> tripUUID;
  static constexpr auto wire = fields(req(&TodoStateBody::state, "state"), opt(&TodoStateBody::untilDate, "until_date"),
                                      opt(&TodoStateBody::tripUUID, "trip_uuid"));
};
struct VoteBody {
  std::int64_t value{};
  static constexpr auto wire = fields(req(&VoteBody::value, "value"));
};
// Both fields are optional; completeTask falls back to the requested value when done is missing.
struct TaskDoneReply {
  std::optional<bool> ok;
  std::optional<bool> done;
  static constexpr auto wire = fields(opt(&TaskDoneReply::ok, "ok"), opt(&TaskDoneReply::done, "done"));
};

// Base path api/tasks/<id> shared by every task call below.
ApiPath taskPath(std::string_view id) { return ApiPath("api/tasks").segment(id); }

}  // namespace

DreamsResponse WLClient::dreams(std::stop_token stop) const { return getAPI<DreamsResponse>("api/dreams", stop); }

LifeList WLClient::lifeList(std::stop_token stop) const { return getAPI<LifeList>("api/dreams/life", stop); }

std::vector<WLTask> WLClient::tasks(std::stop_token stop) const {
  return getAPI<TasksResponse>("api/tasks", stop).tasks;
}

DecisionsResponse WLClient::decisions(std::stop_token stop) const {
  return getAPI<DecisionsResponse>("api/decisions", stop);
}

WLTodoBadge WLClient::todoBadge(std::stop_token stop) const { return getAPI<WLTodoBadge>("api/todo/badge", stop); }

// Sends itself rather than through getAPI so it can add the query. done=1 is set only when
// includeDone is true; otherwise the query is left as apiURL made it.
WLTodoBoard WLClient::todoBoard(bool includeDone, std::stop_token stop) const {
  Url address = apiURL("api/todo");
  if (includeDone) address.query = "done=1";
  return decodeJson<WLTodoBoard>(send(address, "GET", std::nullopt, std::nullopt, {}, defaultTimeout, stop));
}

WLTask WLClient::createTask(const std::string& title, const std::string& notes,
                            const std::optional<std::string>& dueDate, const std::optional<std::string>& tripUUID,
                            std::stop_token stop) const {
  return postAPI<TaskCreated>("api/tasks", NewTaskBody{title, notes, dueDate, tripUUID}, stop).task;
}

bool WLClient::completeTask(std::string_view id, bool done, std::stop_token stop) const {
  // Returns the server's done state, or the requested one when the reply omits it.
  return postAPI<TaskDoneReply>(taskPath(id).then("done"), DoneBody{done}, stop).done.value_or(done);
}

std::pair<bool, std::optional<TaskUndoReceipt>> WLClient::setTaskDoneForUndo(std::string_view id, bool done,
                                                                             std::stop_token stop) const {
  // Same endpoint as completeTask, decoded with its undo receipt, which may be absent.
  auto reply = postAPI<TaskDoneWithUndo>(taskPath(id).then("done"), DoneBody{done}, stop);
  return {reply.done.value_or(done), std::move(reply.undo)};
}

std::pair<WLTask, std::optional<TaskUndoReceipt>> WLClient::moveTaskForUndo(std::string_view id,
                                                                            const std::string& dueDate,
                                                                            std::stop_token stop) const {
  // Only the due date is sent; returns the updated task and the receipt for undoing the move.
  auto reply = postAPI<TaskUpdatedWithUndo>(taskPath(id).then("update"), DueDateBody{dueDate}, stop);
  return {std::move(reply.task), std::move(reply.undo)};
}

TaskUpdatedWithUndo WLClient::updateTask(std::string_view id, const std::optional<std::string>& title,
                                         const std::optional<std::string>& notes,
                                         const std::optional<std::string>& dueDate, std::stop_token stop) const {
  // Returns the whole reply, task and undo receipt, for the caller to keep.
  return postAPI<TaskUpdatedWithUndo>(taskPath(id).then("update"), EditBody{title, notes, dueDate}, stop);
}

WLTask WLClient::undoTaskChange(std::string_view id, const TaskUndoReceipt& receipt, std::stop_token stop) const {
  // Posts the receipt itself as the body and returns the task as the server restored it.
  return postAPI<TaskCreated>(taskPath(id).then("undo"), receipt, stop).task;
}

std::optional<bool> WLClient::deleteTask(std::string_view id, std::stop_token stop) const {
  // Returns the reply's ok as decoded, which can be absent.
  return postAPI<LenientOkReply>(taskPath(id).then("delete"), DeleteBody{}, stop).ok;
}

std::optional<bool> WLClient::setTodoVerdict(std::string_view itemID, WLTodoVerdict verdict,
                                             const std::optional<std::string>& untilDate,
                                             const std::optional<std::string>& tripUUID, std::stop_token stop) const {
  return postAPI<LenientOkReply>(ApiPath("api/todo/item").segment(itemID).then("state"),
                                 TodoStateBody{std::string(rawValue(verdict)), untilDate, tripUUID}, stop)
      .ok;
}

VoteResult WLClient::vote(std::string_view decisionID, std::string_view optionID, std::int64_t value,
                          std::stop_token stop) const {
  // Path api/decisions/<decisionID>/vote/<optionID>.
  return postAPI<VoteResult>(ApiPath("api/decisions").segment(decisionID).then("vote").segment(optionID),
                             VoteBody{value}, stop);
}

WLDestinationsResponse WLClient::destinations(std::stop_token stop) const {
  return get<WLDestinationsResponse>("destinations", stop);
}

WLDeckPref WLClient::deck(std::stop_token stop) const { return get<WLDeckPref>("me/deck", stop); }

// setDeck and resetDeck both PUT me/deck; they differ only in the write body.
WLDeckPref WLClient::setDeck(const std::vector<std::string>& ids, std::stop_token stop) const {
  return put<WLDeckPref>("me/deck", WLDeckWrite::saving(ids), stop);
}

WLDeckPref WLClient::resetDeck(std::stop_token stop) const {
  return put<WLDeckPref>("me/deck", WLDeckWrite::resetting(true), stop);
}

}  // namespace wendlow
