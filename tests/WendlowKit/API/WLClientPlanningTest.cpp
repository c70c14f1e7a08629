/*
 * Checks WLClient's planning calls: dreams, tasks, decisions, the to-do board, destinations and
 * the deck. Most request and reply pairs run through `test::runEndpointCases`, where each
 * `EndpointCase` gives a name, method, path, an optional expected body, a canned reply and a check
 * on the decoded result, plus an expected query where one is listed. The `WLClientPlanningServer`
 * fixture instead installs a fallback that answers any path. It is used for exact bodies, the
 * escaping of ids into path segments, ids refused before any request is sent, replies that fail to
 * decode, and how HTTP errors map to `WLError`.
 */
#include <gtest/gtest.h>

#include "EndpointTable.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Planning/Decisions.h"
#include "WendlowKit/Planning/Destinations.h"
#include "WendlowKit/Planning/Dreams.h"
#include "WendlowKit/Planning/LifeList.h"
#include "WendlowKit/Planning/Task.h"
#include "WendlowKit/Planning/TaskUndo.h"
#include "WendlowKit/Planning/TodoBoard.h"
#include "WendlowKit/Planning/TodoVerdict.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::EndpointCase;
using test::Reply;

// Most planning paths are built from this root; the destinations and deck paths use `test::kBase`
// instead.
const std::string kRoot = "/wendlow/api/";
// Reply decoded by `isVisa`; its empty notes show an empty text decodes without error.
const char* kTask = R"({"task":{"id":"t1","title":"Visa","notes":"","due_date":"2025-06-01"}})";
// A receipt with no restore value; the undo body writes that absence as null.
const TaskUndoReceipt kReceipt{"due_date", "2025-06-08", std::nullopt};

// Only the id and due date are checked, which is enough to tell that kTask was decoded into the
// returned task.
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
         // The reply spells the kind with a capital letter, and it still decodes to
         // `DreamKind::villa`.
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
         // Tasks keep the reply's order; the client does not sort them.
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
         // The expected value is {3, 0}: a text value under "open" does not fail the badge decode.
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
         // With an empty reply the asked value comes back and there is no undo receipt.
         auto [done, undo] = c.setTaskDoneForUndo("t1", true);
         EXPECT_TRUE(done);
         EXPECT_FALSE(undo);
       }},
      {"complete with undo: done false and a receipt", "POST", t1 + "/done", R"({"done":false})",
       Reply::json(R"({"done":false,"undo":{"field":"done_at","expect":null,"restore":"2025-06-01T10:00:00Z"}})"),
       [](const WLClient& c) {
         auto [done, undo] = c.setTaskDoneForUndo("t1", false);
         EXPECT_FALSE(done);
         // A null "expect" in the reply decodes to an absent value in the receipt.
         EXPECT_EQ(undo, (TaskUndoReceipt{"done_at", std::nullopt, "2025-06-01T10:00:00Z"}));
       }},
      {"due-date change", "POST", t1 + "/update", R"({"due_date":"2025-06-08"})",
       Reply::json(R"({"task":{"id":"t1","title":"Visa","due_date":"2025-06-01"},)"
                   R"("undo":{"field":"due_date","expect":"2025-06-08"}})"),
       [](const WLClient& c) {
         // The reply's receipt lacks "restore", so it equals `kReceipt`, whose restore is absent.
         auto [task, undo] = c.moveTaskForUndo("t1", "2025-06-08");
         isVisa(task);
         EXPECT_EQ(undo, kReceipt);
       }},
      {"edit with every field", "POST", t1 + "/update", R"({"title":"Visa","notes":"n","due_date":""})",
       Reply::json(kTask), [](const WLClient& c) { isVisa(c.updateTask("t1", "Visa", "n", "").task); }},
      {"undo sends the receipt unchanged", "POST", t1 + "/undo",
       R"({"field":"due_date","expect":"2025-06-08","restore":null})", Reply::json(kTask),
       [](const WLClient& c) { isVisa(c.undoTaskChange("t1", kReceipt)); }},
      {"delete", "POST", t1 + "/delete", R"({"confirm":true})", Reply::json(R"({"ok":false})"),
       [](const WLClient& c) { EXPECT_EQ(c.deleteTask("t1"), std::optional<bool>(false)); }},
      {"delete: a reply without ok", "POST", t1 + "/delete", R"({"confirm":true})", Reply::json("{}"),
       [](const WLClient& c) { EXPECT_EQ(c.deleteTask("t1"), std::nullopt); }},
      {"to-do state", "POST", kRoot + "todo/item/i%2F1/state", R"({"state":"done"})", Reply::json(R"({"ok":true})"),
       [](const WLClient& c) {
         EXPECT_EQ(c.setTodoVerdict("i/1", WLTodoVerdict::done, std::nullopt, std::nullopt), true);
       }},
      {"to-do snooze with day and trip", "POST", kRoot + "todo/item/i1/state",
       R"({"state":"snoozed","until_date":"2025-06-02","trip_uuid":"T"})", Reply::json("{}"),
       [](const WLClient& c) {
         EXPECT_EQ(c.setTodoVerdict("i1", WLTodoVerdict::snoozed, "2025-06-02", "T"), std::nullopt);
       }},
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

// No clock is passed here, unlike the endpoints fixture.
class WLClientPlanningServer : public ::testing::Test {
 protected:
  test::FakeServer server;
  WLClient client{server.apiBase(), std::string("tok-planning")};
};

TEST_F(WLClientPlanningServer, BodiesAreExact) {
  // The fallback answers every path with kTask, so only the request bodies matter in this test.
  server.setFallback([](const test::RecordedRequest&) { return Reply::json(kTask); });
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* body;
  };
  // updateTask writes only the fields that are present; with none present the body is an empty
  // object.
  const Case cases[] = {
      {"edit with only a title", [&] { client.updateTask("t1", "New", std::nullopt, std::nullopt); },
       R"({"title":"New"})"},
      {"edit with nothing", [&] { client.updateTask("t1", std::nullopt, std::nullopt, std::nullopt); }, "{}"},
      {"edit with notes and day", [&] { client.updateTask("t1", std::nullopt, "n", "2025-06-01"); },
       R"({"notes":"n","due_date":"2025-06-01"})"},
      {"create", [&] { client.createTask("Visa", "n", std::nullopt, "T"); },
       R"({"title":"Visa","notes":"n","trip_uuid":"T"})"},
      {"undo with both texts absent",
       [&] {
         // Both texts absent still yields the "expect" and "restore" keys, each set to null.
         client.undoTaskChange("t1", TaskUndoReceipt{"done_at", {}, {}});
       },
       R"({"field":"done_at","expect":null,"restore":null})"},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(server.lastRequest().body, c.body) << c.name;
  }
}

// Ids are percent-escaped into a single path segment, so "/", "?" and "#" cannot add components, a
// query or a fragment. An id that is only "..", however, is refused outright.
TEST_F(WLClientPlanningServer, IdsAreOneSegmentAndUnusableIdsAreRefused) {
  server.setFallback([](const test::RecordedRequest&) { return Reply::json(R"({"ok":true})"); });
  client.completeTask("a/b", true);
  EXPECT_EQ(server.lastRequest().path, "/wendlow/api/tasks/a%2Fb/done") << "a slash cannot add a component";
  // "../x" is accepted because it is not exactly ".." once the slash is escaped.
  client.vote("../x", "y?z#w", 1);
  EXPECT_EQ(server.lastRequest().path, "/wendlow/api/decisions/..%2Fx/vote/y%3Fz%23w");
  EXPECT_EQ(server.lastRequest().query, "");

  // Clearing first makes the zero count below prove that every refusal happens before a request is
  // sent.
  server.clearRequests();
  const std::function<void()> refused[] = {
      [&] { client.completeTask("", true); },
      [&] { client.setTaskDoneForUndo("..", true); },
      [&] { client.moveTaskForUndo(".", "2025-06-01"); },
      [&] { client.updateTask("", "T", std::nullopt, std::nullopt); },
      [&] { client.undoTaskChange("..", kReceipt); },
      [&] { client.deleteTask(""); },
      [&] { client.setTodoVerdict("..", WLTodoVerdict::done, std::nullopt, std::nullopt); },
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
      {"a receipt without field", R"({"done":true,"undo":{}})", [&] { client.setTaskDoneForUndo("t", true); }},
      {"an update without a task", R"({"undo":null})", [&] { client.moveTaskForUndo("t", "2025-06-01"); }},
      {"an edit reply with a broken task", R"({"task":{"title":"T"}})",
       [&] { client.updateTask("t", "T", std::nullopt, std::nullopt); }},
      {"an undo reply that is not JSON", "<html>", [&] { client.undoTaskChange("t", kReceipt); }},
      {"a delete reply whose ok is text", R"({"ok":"yes"})", [&] { client.deleteTask("t"); }},
      {"a vote reply that is an array", "[]", [&] { client.vote("d", "o", 1); }},
  };
  for (const Case& c : cases) {
    // The reply is captured as an owned string so the fallback does not depend on the row it came
    // from.
    server.setFallback([reply = std::string(c.reply)](const test::RecordedRequest&) { return Reply::json(reply); });
    EXPECT_THROW(c.call(), DecodeError) << c.name;
  }
}

TEST_F(WLClientPlanningServer, UnauthorizedOnRootCalls) {
  server.setFallback([](const test::RecordedRequest&) { return Reply::error(401, "expired"); });
  // A separate client with its own token keeps the rejection flag from touching the fixture's
  // token.
  WLClient expired{server.apiBase(), std::string("tok-planning-401")};
  // A 401 becomes `WLError::unauthorized()` with the server's message dropped, and it flags the
  // token.
  EXPECT_EQ(test::wlErrorOf([&] { expired.todoBadge(); }), WLError::unauthorized());
  EXPECT_TRUE(WLAuthSignal::isRejected("tok-planning-401"));
  EXPECT_EQ(test::wlErrorOf([&] { expired.setTaskDoneForUndo("t1", true); }), WLError::unauthorized());
  EXPECT_EQ(test::wlErrorOf([&] { expired.vote("d", "o", 1); }), WLError::unauthorized());

  server.setFallback([](const test::RecordedRequest&) { return Reply::error(500, "boom"); });
  // Other failures keep the server's message and status.
  EXPECT_EQ(test::wlErrorOf([&] { client.dreams(); }), WLError::server("boom", 500));
}

TEST(WLClientPlanning, TodoBoardAndVerdicts) {
  const char* board = R"({"mine":{"slug":"mine","name":"Mine","items":[{"id":"i1","kind":"task"}]},"totalOpen":4})";
  std::vector<EndpointCase> cases = {
      {"board without done items: no query at all", "GET", kRoot + "todo", std::nullopt, Reply::json(board),
       [](const WLClient& c) {
         // Without done items no query is sent; the next row expects "done=1".
         const WLTodoBoard b = c.todoBoard(false);
         EXPECT_EQ(b.totalOpen, 4);
         ASSERT_EQ(b.mine.items.size(), 1u);
         EXPECT_EQ(b.mine.items[0].kind, WLTodoKind::task);
       }},
      {"board with done items", "GET", kRoot + "todo", std::nullopt, Reply::json(board),
       [](const WLClient& c) { EXPECT_EQ(c.todoBoard(true).totalOpen, 4); }, "done=1"},
      {"snoozed alone: one key", "POST", kRoot + "todo/item/i1/state", R"({"state":"snoozed"})",
       Reply::json(R"({"ok":true})"),
       [](const WLClient& c) {
         EXPECT_EQ(c.setTodoVerdict("i1", WLTodoVerdict::snoozed, std::nullopt, std::nullopt), true);
       }},
      {"dismissed with a trip only", "POST", kRoot + "todo/item/i1/state", R"({"state":"dismissed","trip_uuid":"T"})",
       Reply::json(R"({"ok":false})"),
       [](const WLClient& c) {
         // A false "ok" is returned as false rather than thrown.
         EXPECT_EQ(c.setTodoVerdict("i1", WLTodoVerdict::dismissed, std::nullopt, "T"), false)
             << "a refusal reaches the caller as the flag";
       }},
      {"open again with an empty day", "POST", kRoot + "todo/item/i1/state", R"({"state":"open","until_date":""})",
       Reply::json("{}"),
       [](const WLClient& c) {
         // An empty day is sent as "" rather than dropped, and a reply without "ok" gives nullopt.
         EXPECT_EQ(c.setTodoVerdict("i1", WLTodoVerdict::open, "", std::nullopt), std::nullopt);
       }},
      {"task update with its undo receipt", "POST", kRoot + "tasks/t1/update", R"({"due_date":"2025-06-08"})",
       Reply::json(
           R"({"task":{"id":"t1","title":"Visa","due_date":"2025-06-01"},"undo":{"field":"due_date","expect":"2025-06-08"}})"),
       [](const WLClient& c) {
         const TaskUpdatedWithUndo r = c.updateTask("t1", std::nullopt, std::nullopt, "2025-06-08");
         isVisa(r.task);
         EXPECT_EQ(r.undo, kReceipt);
       }},
      {"task update with an empty notes text", "POST", kRoot + "tasks/t1/update", R"({"notes":""})", Reply::json(kTask),
       [](const WLClient& c) { EXPECT_FALSE(c.updateTask("t1", std::nullopt, "", std::nullopt).undo); }},
  };
  test::runEndpointCases(cases);
}

// A non-object or non-JSON board fails, but a malformed lane does not fail the whole board.
TEST_F(WLClientPlanningServer, BoardRepliesThatFailAndBoardsThatFallBack) {
  server.setFallback([](const test::RecordedRequest&) { return Reply::json("[]"); });
  EXPECT_THROW(client.todoBoard(false), DecodeError) << "a board that is not an object";
  server.setFallback([](const test::RecordedRequest&) { return Reply::text("oops", 200, "text/plain"); });
  EXPECT_THROW(client.todoBoard(true), DecodeError);
  server.setFallback([](const test::RecordedRequest&) {
    // The null entry makes the "others" lane list unusable, and "mine" is missing.
    return Reply::json(R"({"others":[{"slug":"ann","items":[{"id":"a"}]},null]})");
  });
  const WLTodoBoard board = client.todoBoard(false);
  // A single bad entry empties the whole others list, and a missing mine lane is replaced by
  // `fallbackMine()`.
  EXPECT_TRUE(board.others.empty()) << "one bad lane empties others";
  EXPECT_EQ(board.mine, WLTodoLane::fallbackMine());

  server.setFallback([](const test::RecordedRequest&) { return Reply::json(R"({"ok":"yes"})"); });
  EXPECT_THROW(client.setTodoVerdict("i", WLTodoVerdict::done, std::nullopt, std::nullopt), DecodeError);
  // An empty body fails even when it is labelled JSON.
  server.setFallback([](const test::RecordedRequest&) { return Reply::text("", 200, "application/json"); });
  EXPECT_THROW(client.setTodoVerdict("i", WLTodoVerdict::done, std::nullopt, std::nullopt), DecodeError)
      << "an empty reply is not an object";
  server.setFallback([](const test::RecordedRequest&) {
    // A receipt without "field" fails the whole update, although the task itself decodes.
    return Reply::json(R"({"task":{"id":"t1","title":"T"},"undo":{"expect":"x"}})");
  });
  EXPECT_THROW(client.updateTask("t1", "T", std::nullopt, std::nullopt), DecodeError) << "a malformed receipt";

  // Clearing first lets the count show exactly one request per call, with no retry after a 401.
  server.clearRequests();
  server.setFallback([](const test::RecordedRequest&) { return Reply::error(401, "expired"); });
  WLClient expired{server.apiBase(), std::string("tok-board-401")};
  EXPECT_EQ(test::wlErrorOf([&] { expired.todoBoard(true); }), WLError::unauthorized());
  EXPECT_EQ(test::wlErrorOf([&] { expired.setTodoVerdict("i", WLTodoVerdict::done, std::nullopt, std::nullopt); }),
            WLError::unauthorized());
  EXPECT_EQ(server.requestCount(), 2u) << "nothing is retried";
}

TEST(WLClientPlanning, DestinationsAndDeck) {
  // The empty deck entry is expected to be dropped, leaving a deck of a and b with 2 choosable
  // slots.
  const char* deck = R"({"surface":"mac","deck":["a","","b"],"chosen":true})";
  auto isDeck = [](const WLDeckPref& p) {
    EXPECT_EQ(p.surface, "mac");
    EXPECT_EQ(p.deck, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p.choosableSlots, 2);
  };
  std::vector<EndpointCase> cases = {
      {"catalogue", "GET", test::kBase + "destinations", std::nullopt,
       Reply::json(R"({"deck":{"totalSlots":5},"destinations":[{"id":"a"},{"label":"no id"},{"id":"b"}]})"),
       [](const WLClient& c) {
         const WLDestinationsResponse r = c.destinations();
         EXPECT_EQ(r.version, 1);
         EXPECT_EQ(r.deck.totalSlots, 5);
         ASSERT_EQ(r.destinations.size(), 2u);
         EXPECT_EQ(r.destinations[1].id, "b");
       }},
      {"deck", "GET", test::kBase + "me/deck", std::nullopt, Reply::json(deck),
       [&](const WLClient& c) { isDeck(c.deck()); }},
      {"save: only the deck", "PUT", test::kBase + "me/deck", R"({"deck":["a","b"]})", Reply::json(deck),
       [&](const WLClient& c) {
         isDeck(c.setDeck({"a", "b"}));
       }},
      {"reset: only the flag", "PUT", test::kBase + "me/deck", R"({"reset":true})", Reply::json(deck),
       [&](const WLClient& c) { isDeck(c.resetDeck()); }},
  };
  test::runEndpointCases(cases);
}

TEST_F(WLClientPlanningServer, DeckBodiesAreExactAndFailuresPass) {
  server.setFallback([](const test::RecordedRequest&) { return Reply::json("{}"); });
  // An empty deck still sends the "deck" key with an empty array.
  client.setDeck({});
  EXPECT_EQ(server.lastRequest().body, R"({"deck":[]})");
  client.resetDeck();
  EXPECT_EQ(server.lastRequest().body, R"({"reset":true})");
  // An empty deck reply decodes with "ios" as its surface.
  EXPECT_EQ(client.deck().surface, "ios");

  server.setFallback([](const test::RecordedRequest&) { return Reply::json("[]"); });
  EXPECT_THROW(client.destinations(), DecodeError);
  EXPECT_THROW(client.deck(), DecodeError);
  server.setFallback([](const test::RecordedRequest&) { return Reply::error(503, "later"); });
  // A 503 on save passes through as a server error with its message and status.
  EXPECT_EQ(test::wlErrorOf([&] { client.setDeck({"a"}); }), WLError::server("later", 503));
}

}  // namespace
}  // namespace wendlow
