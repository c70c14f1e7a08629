#include <gtest/gtest.h>

#include "EndpointTable.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Planning/Decisions.h"
#include "WendlowKit/Planning/Dreams.h"
#include "WendlowKit/Planning/LifeList.h"
#include "WendlowKit/Planning/Task.h"
#include "WendlowKit/Planning/TaskUndo.h"
#include "WendlowKit/Planning/TodoBoard.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::EndpointCase;
using test::Reply;

const std::string kRoot = "/wendlow/api/";
const char* kTask = R"({"task":{"id":"t1","title":"Visa","notes":"","due_date":"2025-06-01"}})";
const TaskUndoReceipt kReceipt{"due_date", "2025-06-08", std::nullopt};

void isVisa(const WLTask& task) {
  EXPECT_EQ(task.id, "t1");
  EXPECT_EQ(task.dueDate, std::optional<std::string>("2025-06-01"));
}

TEST(WLClientPlanning, ReadCalls) {
  std::vector<EndpointCase> cases = {
      {"dreams", "GET", kRoot + "dreams", std::nullopt,
       Reply::json(R"({"boards":[{"id":"b","title":"B"}],"dreams":[{"id":"d","title":"D","kind":"Villa"}]})"),
       [](const WLClient& c) {
         auto r = c.dreams();
         ASSERT_EQ(r.dreams.size(), 1u);
         EXPECT_EQ(r.dreams[0].kind, DreamKind::villa);
         EXPECT_EQ(r.boards[0].id, "b");
       }},
      {"life list", "GET", kRoot + "dreams/life", std::nullopt, Reply::json(R"({"hasHistory":true})"),
       [](const WLClient& c) { EXPECT_TRUE(c.lifeList().hasHistory); }},
      {"tasks, in the server's order", "GET", kRoot + "tasks", std::nullopt,
       Reply::json(R"({"tasks":[{"id":"b","title":"B"},{"id":"a","title":"A"}]})"),
       [](const WLClient& c) {
         auto tasks = c.tasks();
         ASSERT_EQ(tasks.size(), 2u);
         EXPECT_EQ(tasks[0].id, "b");
       }},
      {"decisions", "GET", kRoot + "decisions", std::nullopt,
       Reply::json(R"({"decisions":[{"id":"d","title":"T","method":"threshold"}]})"),
       [](const WLClient& c) {
         auto r = c.decisions();
         ASSERT_EQ(r.decisions.size(), 1u);
         EXPECT_EQ(r.decisions[0].method, DecisionMethod::threshold);
       }},
      {"to-do badge", "GET", kRoot + "todo/badge", std::nullopt, Reply::json(R"({"badge":3,"open":"x"})"),
       [](const WLClient& c) {
         EXPECT_EQ(c.todoBadge(), (WLTodoBadge{3, 0}));
       }},
  };
  test::runEndpointCases(cases);
}

TEST(WLClientPlanning, TaskAndVoteCalls) {
  const std::string t1 = kRoot + "tasks/t1";
  std::vector<EndpointCase> cases = {
      {"create with title and notes only", "POST", kRoot + "tasks", R"({"title":"Visa","notes":""})",
       Reply::json(kTask), [](const WLClient& c) { isVisa(c.createTask("Visa", "", std::nullopt, std::nullopt)); }},
      {"create with all four", "POST", kRoot + "tasks",
       R"({"title":"Visa","notes":"n","due_date":"2025-06-01","trip_uuid":"T"})", Reply::json(kTask),
       [](const WLClient& c) { isVisa(c.createTask("Visa", "n", "2025-06-01", "T")); }},
      {"complete: no done in the reply gives the asked value", "POST", t1 + "/done", R"({"done":true})",
       Reply::json(R"({"ok":true})"), [](const WLClient& c) { EXPECT_TRUE(c.completeTask("t1", true)); }},
      {"complete: the reply's done wins", "POST", t1 + "/done", R"({"done":true})",
       Reply::json(R"({"ok":true,"done":false})"), [](const WLClient& c) { EXPECT_FALSE(c.completeTask("t1", true)); }},
      {"complete with undo: no receipt", "POST", t1 + "/done", R"({"done":true})", Reply::json("{}"),
       [](const WLClient& c) {
         auto [done, undo] = c.completeTaskWithUndo("t1", true);
         EXPECT_TRUE(done);
         EXPECT_FALSE(undo);
       }},
      {"complete with undo: done false and a receipt", "POST", t1 + "/done", R"({"done":false})",
       Reply::json(R"({"done":false,"undo":{"field":"done_at","expect":null,"restore":"2025-06-01T10:00:00Z"}})"),
       [](const WLClient& c) {
         auto [done, undo] = c.completeTaskWithUndo("t1", false);
         EXPECT_FALSE(done);
         EXPECT_EQ(undo, (TaskUndoReceipt{"done_at", std::nullopt, "2025-06-01T10:00:00Z"}));
       }},
      {"due-date change", "POST", t1 + "/update", R"({"due_date":"2025-06-08"})",
       Reply::json(R"({"task":{"id":"t1","title":"Visa","due_date":"2025-06-01"},)"
                   R"("undo":{"field":"due_date","expect":"2025-06-08"}})"),
       [](const WLClient& c) {
         auto [task, undo] = c.updateTaskDueDate("t1", "2025-06-08");
         isVisa(task);
         EXPECT_EQ(undo, kReceipt);
       }},
      {"edit with every field", "POST", t1 + "/update", R"({"title":"Visa","notes":"n","due_date":""})",
       Reply::json(kTask), [](const WLClient& c) { isVisa(c.editTask("t1", "Visa", "n", "")); }},
      {"undo sends the receipt unchanged", "POST", t1 + "/undo",
       R"({"field":"due_date","expect":"2025-06-08","restore":null})", Reply::json(kTask),
       [](const WLClient& c) { isVisa(c.undoTask("t1", kReceipt)); }},
      {"delete", "POST", t1 + "/delete", R"({"confirm":true})", Reply::json(R"({"ok":false})"),
       [](const WLClient& c) { EXPECT_EQ(c.deleteTask("t1"), std::optional<bool>(false)); }},
      {"delete: a reply without ok", "POST", t1 + "/delete", R"({"confirm":true})", Reply::json("{}"),
       [](const WLClient& c) { EXPECT_EQ(c.deleteTask("t1"), std::nullopt); }},
      {"to-do state", "POST", kRoot + "todo/item/i%2F1/state", R"({"state":"done"})", Reply::json(R"({"ok":true})"),
       [](const WLClient& c) { EXPECT_EQ(c.setTodoState("i/1", "done", std::nullopt, std::nullopt), true); }},
      {"to-do snooze with day and trip", "POST", kRoot + "todo/item/i1/state",
       R"({"state":"snoozed","until_date":"2025-06-02","trip_uuid":"T"})", Reply::json("{}"),
       [](const WLClient& c) { EXPECT_EQ(c.setTodoState("i1", "snoozed", "2025-06-02", "T"), std::nullopt); }},
      {"vote", "POST", kRoot + "decisions/d1/vote/o%201", R"({"value":-1})",
       Reply::json(R"({"ok":true,"tallies":[{"optionId":"o 1","score":-1}]})"),
       [](const WLClient& c) {
         auto r = c.vote("d1", "o 1", -1);
         EXPECT_TRUE(r.ok);
         ASSERT_EQ(r.tallies.size(), 1u);
         EXPECT_EQ(r.tallies[0].score, -1);
         EXPECT_FALSE(r.state);
       }},
  };
  test::runEndpointCases(cases);
}

class WLClientPlanningServer : public ::testing::Test {
 protected:
  test::FakeServer server;
  WLClient client{server.apiBase(), std::string("tok-planning")};
};

TEST_F(WLClientPlanningServer, BodiesAreExact) {
  server.setFallback([](const test::RecordedRequest&) { return Reply::json(kTask); });
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* body;
  };
  const Case cases[] = {
      {"edit with only a title", [&] { client.editTask("t1", "New", std::nullopt, std::nullopt); },
       R"({"title":"New"})"},
      {"edit with nothing", [&] { client.editTask("t1", std::nullopt, std::nullopt, std::nullopt); }, "{}"},
      {"edit with notes and day", [&] { client.editTask("t1", std::nullopt, "n", "2025-06-01"); },
       R"({"notes":"n","due_date":"2025-06-01"})"},
      {"create", [&] { client.createTask("Visa", "n", std::nullopt, "T"); },
       R"({"title":"Visa","notes":"n","trip_uuid":"T"})"},
      {"undo with both texts absent",
       [&] {
         client.undoTask("t1", TaskUndoReceipt{"done_at", {}, {}});
       },
       R"({"field":"done_at","expect":null,"restore":null})"},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(server.lastRequest().body, c.body) << c.name;
  }
}

TEST_F(WLClientPlanningServer, IdsAreOneSegmentAndUnusableIdsAreRefused) {
  server.setFallback([](const test::RecordedRequest&) { return Reply::json(R"({"ok":true})"); });
  client.completeTask("a/b", true);
  EXPECT_EQ(server.lastRequest().path, "/wendlow/api/tasks/a%2Fb/done") << "a slash cannot add a component";
  client.vote("../x", "y?z#w", 1);
  EXPECT_EQ(server.lastRequest().path, "/wendlow/api/decisions/..%2Fx/vote/y%3Fz%23w");
  EXPECT_EQ(server.lastRequest().query, "");

  server.clearRequests();
  const std::function<void()> refused[] = {
      [&] { client.completeTask("", true); },
      [&] { client.completeTaskWithUndo("..", true); },
      [&] { client.updateTaskDueDate(".", "2025-06-01"); },
      [&] { client.editTask("", "T", std::nullopt, std::nullopt); },
      [&] { client.undoTask("..", kReceipt); },
      [&] { client.deleteTask(""); },
      [&] { client.setTodoState("..", "done", std::nullopt, std::nullopt); },
      [&] { client.vote("d", "", 1); },
      [&] { client.vote(".", "o", 1); },
      [&] { client.completeTask("\xff", true); },
  };
  for (const auto& call : refused) EXPECT_THROW(call(), RequestRefused);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WLClientPlanningServer, RepliesThatDoNotDecodeFail) {
  struct Case {
    const char* name;
    const char* reply;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"dreams without boards", R"({"dreams":[]})", [&] { client.dreams(); }},
      {"life list that is not an object", "[]", [&] { client.lifeList(); }},
      {"a task without a title", R"({"tasks":[{"id":"a"}]})", [&] { client.tasks(); }},
      {"decisions with a bad decision", R"({"decisions":[{"id":"d"}]})", [&] { client.decisions(); }},
      {"badge that is an array", "[1]", [&] { client.todoBadge(); }},
      {"created without a task", "{}", [&] { client.createTask("T", "", std::nullopt, std::nullopt); }},
      {"done that is not a flag", R"({"done":"yes"})", [&] { client.completeTask("t", true); }},
      {"a receipt without field", R"({"done":true,"undo":{}})", [&] { client.completeTaskWithUndo("t", true); }},
      {"an update without a task", R"({"undo":null})", [&] { client.updateTaskDueDate("t", "2025-06-01"); }},
      {"an edit reply with a broken task", R"({"task":{"title":"T"}})",
       [&] { client.editTask("t", "T", std::nullopt, std::nullopt); }},
      {"an undo reply that is not JSON", "<html>", [&] { client.undoTask("t", kReceipt); }},
      {"a delete reply whose ok is text", R"({"ok":"yes"})", [&] { client.deleteTask("t"); }},
      {"a vote reply that is an array", "[]", [&] { client.vote("d", "o", 1); }},
  };
  for (const Case& c : cases) {
    server.setFallback([reply = std::string(c.reply)](const test::RecordedRequest&) { return Reply::json(reply); });
    EXPECT_THROW(c.call(), DecodeError) << c.name;
  }
}

TEST_F(WLClientPlanningServer, UnauthorizedOnRootCalls) {
  server.setFallback([](const test::RecordedRequest&) { return Reply::error(401, "expired"); });
  WLClient expired{server.apiBase(), std::string("tok-planning-401")};
  EXPECT_EQ(test::wlErrorOf([&] { expired.todoBadge(); }), WLError::unauthorized());
  EXPECT_TRUE(WLAuthSignal::isRejected("tok-planning-401"));
  EXPECT_EQ(test::wlErrorOf([&] { expired.completeTaskWithUndo("t1", true); }), WLError::unauthorized());
  EXPECT_EQ(test::wlErrorOf([&] { expired.vote("d", "o", 1); }), WLError::unauthorized());

  server.setFallback([](const test::RecordedRequest&) { return Reply::error(500, "boom"); });
  EXPECT_EQ(test::wlErrorOf([&] { client.dreams(); }), WLError::server("boom", 500));
}

}  // namespace
}  // namespace wendlow
