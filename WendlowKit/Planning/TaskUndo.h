#pragma once
// Undo receipts for task changes: the server hands one back when it marks a task done or moves its
// due day, and the client later sends it back unchanged to revert that one change. Also the
// planner that decides how to undo the postponement of a to-do item.

#include <optional>
#include <string>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Planning/Task.h"

namespace wendlow {

/// Kept as received and sent back unchanged. "field" is required text; "expect" and "restore" are
/// absent when missing or null, and any other non-text value fails. All three keys are always
/// written, an absent one as null.
struct TaskUndoReceipt {
  std::string field;
  std::optional<std::string> expect;
  std::optional<std::string> restore;

  static constexpr auto wire = fields(req(&TaskUndoReceipt::field, "field"), opt(&TaskUndoReceipt::expect, "expect"),
                                      opt(&TaskUndoReceipt::restore, "restore"));
  json::value toJson(json::storage_ptr sp) const;

  WL_EQUALITY(TaskUndoReceipt)
  WL_HASHING(TaskUndoReceipt)
};

/// The reply of marking a task done. A malformed receipt fails the reply.
struct TaskDoneWithUndo {
  std::optional<bool> done;
  std::optional<TaskUndoReceipt> undo;

  static constexpr auto wire = fields(opt(&TaskDoneWithUndo::done, "done"), opt(&TaskDoneWithUndo::undo, "undo"));
  WL_EQUALITY(TaskDoneWithUndo)
};

/// The reply of changing a task. A missing task or a malformed receipt fails the reply.
struct TaskUpdatedWithUndo {
  WLTask task;
  std::optional<TaskUndoReceipt> undo;

  static constexpr auto wire = fields(req(&TaskUpdatedWithUndo::task, "task"), opt(&TaskUpdatedWithUndo::undo, "undo"));
  WL_EQUALITY(TaskUpdatedWithUndo)
};

/// How to undo the postponement of a to-do item.
struct TodoPostponeUndoPlan {
  enum class Case {
    server,        // send `receipt` back to the server
    writeBack,     // put `dueDate` back with an ordinary due-day change
    gone,          // the item is no longer there
    changedSince,  // the due day moved again after the postponement: leave it
    ignore,        // do nothing
  };
  Case kind = Case::ignore;
  std::optional<TaskUndoReceipt> receipt;  // present exactly for `server`
  std::optional<std::string> dueDate;      // present exactly for `writeBack`

  /// In this order: `ignore` while `inFlight`; `server` with a receipt; `gone` when the item has
  /// no current due day; `writeBack` of `previous` while the item is still due on `movedTo`
  /// (exact text); else `changedSince`.
  static TodoPostponeUndoPlan decide(const std::optional<TaskUndoReceipt>& receipt, const std::string& previous,
                                     const std::string& movedTo, const std::optional<std::string>& boardDue,
                                     bool inFlight);

  friend bool operator==(const TodoPostponeUndoPlan& a, const TodoPostponeUndoPlan& b) {
    return a.kind == b.kind && coding::fieldEqual(a.receipt, b.receipt) && coding::fieldEqual(a.dueDate, b.dueDate);
  }
};

}  // namespace wendlow
