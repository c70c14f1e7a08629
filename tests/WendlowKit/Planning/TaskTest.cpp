#include "WendlowKit/Planning/Task.h"

#include <gtest/gtest.h>

#include "WendlowKit/Model/RecordChecks.h"
#include "WendlowKit/Planning/TaskUndo.h"

namespace wendlow {
namespace {

using testing::decodeFailure;
using testing::roundTrip;

// Checked at compile time, so a task can be compared in tests and used where a hashable record is
// required.
static_assert(std::equality_comparable<WLTask> && HashableRecord<WLTask>);

// Builds a task with a fixed id and title and empty notes, leaving trip and dream unset; only the
// due and done stamps vary between urgency cases.
WLTask dueOn(std::optional<std::string> due, std::optional<std::string> doneAt = std::nullopt) {
  return WLTask{"t", "T", "", std::move(due), std::move(doneAt), std::nullopt, std::nullopt};
}

TEST(WLTask, DecodesLenientlyAndWritesOnlyPresentKeys) {
  // A numeric due date, a null for notes, a boolean for done_at and an unknown key each fall back
  // to empty or absent instead of failing the decode.
  auto t = decodeJson<WLTask>(R"({"id":"t1","title":"Visa","due_date":20240501,"notes":null,"done_at":false,"x":1})");
  EXPECT_EQ(t, (WLTask{"t1", "Visa", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  // Notes are always written, even when empty, while absent optionals write no key at all.
  EXPECT_EQ(encodeJson(t), R"({"id":"t1","title":"Visa","notes":""})");
  EXPECT_FALSE(t.isDone());

  // Fields follow the order id, title, notes, due date, done stamp, trip, dream, the same order
  // the encoded keys come out in.
  WLTask full{"t2", "Pack", "bags", "2024-05-01", "", "T", "D"};
  EXPECT_TRUE(full.isDone()) << "an empty done stamp still counts";
  EXPECT_EQ(encodeJson(full),
            R"({"id":"t2","title":"Pack","notes":"bags","due_date":"2024-05-01","done_at":"","trip_uuid":"T",)"
            R"("dream_id":"D"})");
  EXPECT_EQ(roundTrip(full), full);

  // decodeFailure returns the path of the key that broke the decode: a missing id or a title that
  // is not text fails, and inside an array the index is part of the path.
  EXPECT_EQ(decodeFailure<WLTask>(R"({"title":"T"})"), "id");
  EXPECT_EQ(decodeFailure<WLTask>(R"({"id":"t","title":7})"), "title");
  EXPECT_EQ(decodeFailure<TasksResponse>(R"({"tasks":[{"id":"a","title":"A"},{"title":"B"}]})"), "tasks[1].id");
  EXPECT_EQ(decodeFailure<TasksResponse>("{}"), "tasks");
  EXPECT_EQ(decodeFailure<TaskCreated>(R"({"task":null})"), "task");
  EXPECT_EQ(encodeJson(TaskCreated{t}), R"({"task":{"id":"t1","title":"Visa","notes":""}})");
}

// Each case is checked against today's date given as text.
TEST(WLTaskRules, Urgency) {
  struct Case {
    std::optional<std::string> due;
    std::optional<std::string> doneAt;
    const char* today;
    TaskUrgency expected;
  };
  // With today 2024-05-01, the 1st and the 8th are soon and the 9th is later, so the soon window
  // ends seven days ahead. A done task is undated whatever its due date. Dates with a time part,
  // text that is no date, and a malformed today ("2024-05-00") each get a fixed answer here rather
  // than an error.
  const Case cases[] = {
      {"2024-05-01", std::nullopt, "2024-05-01", TaskUrgency::soon},
      {"2024-05-08", std::nullopt, "2024-05-01", TaskUrgency::soon},
      {"2024-05-09", std::nullopt, "2024-05-01", TaskUrgency::later},
      {"2024-04-30", std::nullopt, "2024-05-01", TaskUrgency::overdue},
      {"2023-05-01", "2023-05-02T10:00:00Z", "2024-05-01", TaskUrgency::undated},
      {"", std::nullopt, "2024-05-01", TaskUrgency::undated},
      {std::nullopt, std::nullopt, "2024-05-01", TaskUrgency::undated},
      {"2024-05-10T09:00", std::nullopt, "2024-05-01", TaskUrgency::later},
      {"2024-05-03T09:00", std::nullopt, "2024-05-01", TaskUrgency::soon},
      {"next week", std::nullopt, "2024-05-01", TaskUrgency::later},
      {"1999", std::nullopt, "2024-05-01", TaskUrgency::overdue},
      {"2024-05-03", std::nullopt, "2024-05-00", TaskUrgency::later},
      {"2024-05-01T08:00", std::nullopt, "2024-05-01", TaskUrgency::soon},
      {"2024-12-31", std::nullopt, "2024-12-30T23:00", TaskUrgency::soon},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WLTaskRules::urgency(dueOn(c.due, c.doneAt), c.today), c.expected)
        << c.due.value_or("<none>") << " / " << c.today;
}

// Every urgency survives a trip through its raw text, and the raw text is case-sensitive: "Soon"
// is not accepted.
TEST(TaskUrgency, RawValues) {
  for (TaskUrgency u : {TaskUrgency::overdue, TaskUrgency::soon, TaskUrgency::later, TaskUrgency::undated})
    EXPECT_EQ(enumFromRaw<TaskUrgency>(rawValue(u)), u);
  EXPECT_EQ(rawValue(TaskUrgency::overdue), "overdue");
  EXPECT_EQ(enumFromRaw<TaskUrgency>("Soon"), std::nullopt);
}

TEST(TaskUndoReceipt, WritesNullsAndRefusesNonText) {
  // Unlike a task, a receipt writes an absent expect as an explicit null. A receipt with only a
  // field decodes with both values absent.
  TaskUndoReceipt receipt{"due_date", std::nullopt, "2024-06-01"};
  EXPECT_EQ(encodeJson(receipt), R"({"field":"due_date","expect":null,"restore":"2024-06-01"})");
  EXPECT_EQ(roundTrip(receipt), receipt);
  EXPECT_EQ(decodeJson<TaskUndoReceipt>(R"({"field":"done_at"})"),
            (TaskUndoReceipt{"done_at", std::nullopt, std::nullopt}));

  // The field is required and the values must be text or null, so a number for expect fails.
  EXPECT_EQ(decodeFailure<TaskUndoReceipt>(R"({"expect":"a"})"), "field");
  EXPECT_EQ(decodeFailure<TaskUndoReceipt>(R"({"field":"f","expect":3})"), "expect");
  // Failures inside a nested receipt carry the parent key, giving "undo.field".
  EXPECT_EQ(decodeFailure<TaskDoneWithUndo>(R"({"done":true,"undo":{"expect":"a"}})"), "undo.field");
  EXPECT_EQ(decodeFailure<TaskDoneWithUndo>(R"({"done":"yes"})"), "done");
  EXPECT_EQ(decodeFailure<TaskUpdatedWithUndo>(R"({"task":{"id":"t","title":"T"},"undo":{}})"), "undo.field");
  EXPECT_EQ(decodeFailure<TaskUpdatedWithUndo>(R"({"undo":null})"), "task");
  EXPECT_EQ(decodeFailure<TaskUpdatedWithUndo>(R"({"task":{"id":"t"}})"), "task.title");

  // The done flag and the undo receipt may both be missing: done reads as false and there is no
  // receipt.
  auto done = decodeJson<TaskDoneWithUndo>(R"({"ok":true})");
  EXPECT_FALSE(done.done);
  EXPECT_FALSE(done.undo);
  auto updated = decodeJson<TaskUpdatedWithUndo>(
      R"({"task":{"id":"t","title":"T","due_date":"2024-06-08"},"undo":{"field":"due_date","expect":"2024-06-08",)"
      R"("restore":null}})");
  EXPECT_EQ(updated.task.dueDate, std::optional<std::string>("2024-06-08"));
  EXPECT_EQ(updated.undo, (TaskUndoReceipt{"due_date", "2024-06-08", std::nullopt}));
}

// decide takes the receipt, the day before postponing, the day it was postponed to (2024-06-08),
// the due date now on the board, and whether a change is in flight. The cases fix the order of
// checks: in flight ignores everything; a receipt goes to the server even when the item is gone;
// otherwise a board still on 2024-06-08 writes back the previous day; any other board date means
// it changed since; and no board date means gone.
TEST(TodoPostponeUndoPlan, DecidesInOrder) {
  using Plan = TodoPostponeUndoPlan;
  const TaskUndoReceipt receipt{"due_date", "2024-06-08", "2024-06-01"};
  struct Case {
    const char* name;
    std::optional<TaskUndoReceipt> receipt;
    std::string previous;
    std::optional<std::string> boardDue;
    bool inFlight;
    Plan expected;
  };
  const Case cases[] = {
      {"in flight wins over a receipt", receipt, "2024-06-01", "2024-06-08", true, {Plan::Case::ignore, {}, {}}},
      {"a receipt goes to the server", receipt, "2024-06-01", std::nullopt, false, {Plan::Case::server, receipt, {}}},
      {"still on the postponed day",
       std::nullopt,
       "2024-06-01",
       "2024-06-08",
       false,
       {Plan::Case::writeBack, {}, "2024-06-01"}},
      {"moved again", std::nullopt, "2024-06-01", "2024-06-09", false, {Plan::Case::changedSince, {}, {}}},
      {"gone", std::nullopt, "2024-06-01", std::nullopt, false, {Plan::Case::gone, {}, {}}},
      {"an empty previous day is carried", std::nullopt, "", "2024-06-08", false, {Plan::Case::writeBack, {}, ""}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Plan::decide(c.receipt, c.previous, "2024-06-08", c.boardDue, c.inFlight) == c.expected) << c.name;
}

}  // namespace
}  // namespace wendlow
