/*
 * Writes an undo receipt back to JSON and picks how to undo a postponement from the receipt, the
 * due texts and whether a request is still running.
 */
#include "WendlowKit/Planning/TaskUndo.h"

namespace wendlow {

json::value TaskUndoReceipt::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  o.emplace("field", json::string(field, sp));
  // Absent values are written as JSON null rather than left out, so all three keys always appear.
  o.emplace("expect", expect ? json::value(json::string(*expect, sp)) : json::value(nullptr, sp));
  o.emplace("restore", restore ? json::value(json::string(*restore, sp)) : json::value(nullptr, sp));
  return json::value(std::move(o));
}

TodoPostponeUndoPlan TodoPostponeUndoPlan::decide(const std::optional<TaskUndoReceipt>& receipt,
                                                  const std::string& previous, const std::string& movedTo,
                                                  const std::optional<std::string>& boardDue, bool inFlight) {
  // The order matters: a running request wins even over a server receipt.
  if (inFlight) return {Case::ignore, std::nullopt, std::nullopt};
  if (receipt) return {Case::server, receipt, std::nullopt};
  if (!boardDue) return {Case::gone, std::nullopt, std::nullopt};
  // Exact text equality is used, so any change to the due text, even extra trailing text, falls to
  // changedSince.
  if (*boardDue == movedTo) return {Case::writeBack, std::nullopt, previous};
  return {Case::changedSince, std::nullopt, std::nullopt};
}

}  // namespace wendlow
