#pragma once
// The person's own tasks: the task record, the replies that carry tasks, and the urgency rule
// that sorts an open task into overdue, soon, later or undated against today's day.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// One task. Identity: `id`. "id" and "title" are required text; "notes" falls back to "" and the
/// four optional keys to absent when missing, null or not text. Absent values are not written.
struct WLTask {
  std::string id;
  std::string title;
  std::string notes;
  std::optional<std::string> dueDate;  // "yyyy-MM-dd"; not checked on decoding
  std::optional<std::string> doneAt;   // kept exactly as sent
  std::optional<std::string> tripUUID;
  std::optional<std::string> dreamID;

  static constexpr auto wire =
      fields(req(&WLTask::id, "id"), req(&WLTask::title, "title"), keep(&WLTask::notes, "notes"),
             lenient(&WLTask::dueDate, "due_date"), lenient(&WLTask::doneAt, "done_at"),
             lenient(&WLTask::tripUUID, "trip_uuid"), lenient(&WLTask::dreamID, "dream_id"));

  /// Done once it carries a done stamp, whatever its text (an empty one included).
  bool isDone() const { return doneAt.has_value(); }

  WL_EQUALITY(WLTask)
  WL_HASHING(WLTask)
};

/// The task list: {"tasks": [...]}; one task that fails fails the whole reply.
struct TasksResponse {
  std::vector<WLTask> tasks;
  static constexpr auto wire = fields(req(&TasksResponse::tasks, "tasks"));
  WL_EQUALITY(TasksResponse)
};

/// A reply carrying one task: {"task": {...}}.
struct TaskCreated {
  WLTask task;
  static constexpr auto wire = fields(req(&TaskCreated::task, "task"));
  WL_EQUALITY(TaskCreated)
};

/// How pressing an open task is. Not part of any JSON record.
enum class TaskUrgency { overdue, soon, later, undated };

constexpr EnumTable<TaskUrgency, 4> wireTexts(TaskUrgency) {
  return {{{{TaskUrgency::overdue, "overdue"},
            {TaskUrgency::soon, "soon"},
            {TaskUrgency::later, "later"},
            {TaskUrgency::undated, "undated"}}},
          "task urgency"};
}

struct WLTaskRules {
  WLTaskRules() = delete;

  /// A done task, or one without a due day, is `undated`. A due text that sorts before today's
  /// text is `overdue` without being read as a day. Otherwise the first ten characters of both are
  /// read as "yyyy-MM-dd" days (`later` when either does not read): up to 7 days ahead is `soon`,
  /// 8 or more is `later`.
  static TaskUrgency urgency(const WLTask& task, std::string_view todayISO);
};

}  // namespace wendlow
