/*
 * Tests the plan and item-edit records and the plan endpoints. It checks which fields each request
 * body carries, and that malformed replies fail with a DecodeError naming the offending key. Each
 * EndpointCase row gives the expected method, URL and body, a canned reply, and a check that calls
 * the client; runEndpointCases runs the whole table. Ids are percent-encoded into single path
 * segments, and unusable ids are refused before any request goes out.
 */
#include <gtest/gtest.h>

#include "EndpointTable.h"
#include "WendlowKit/API/PlanRecords.h"

namespace wendlow {
namespace {

using test::EndpointCase;
using test::kBase;
using test::Reply;

// Undo records carry the item itself as a JSON string; kUndoJson is the same two records in wire
// form, with itemJson as an escaped string rather than a nested object.
const PlanUndo kUndoA{"u1", "T1", R"({"title":"Dinner","seq":3})", "2026-03-01T10:00:00Z"};
const PlanUndo kUndoB{"u2", "T1", "{}", "2026-03-01T10:00:01Z"};
const char* kUndoJson =
    R"([{"id":"u1","tripUuid":"T1","itemJson":"{\"title\":\"Dinner\",\"seq\":3}","createdAt":"2026-03-01T10:00:00Z"},)"
    R"({"id":"u2","tripUuid":"T1","itemJson":"{}","createdAt":"2026-03-01T10:00:01Z"}])";

// Unset optional fields are left out of the body, so a two-field input sends just title and date.
TEST(PlanRecords, NewPlanInputSendsOnlyPresentFields) {
  WLClient::NewPlanInput minimal{.title = "Dinner", .date = "2026-03-01"};
  EXPECT_EQ(encodeValue(minimal), parseJson(R"({"title":"Dinner","date":"2026-03-01"})"));

  // The positional order follows the keys in the expected JSON, from title and date through to
  // destCode and destName.
  WLClient::NewPlanInput full{"T", "D",  "flight", "E",   "08:00",    "",    "L",          "N",
                              "C", "AA", "100",    "JFK", "New York", "LAX", "Los Angeles"};
  EXPECT_EQ(encodeValue(full), parseJson(R"({"title":"T","date":"D","kind":"flight","endDate":"E",)"
                                         R"("startTime":"08:00","endTime":"","location":"L","notes":"N",)"
                                         R"("confirmation":"C","airline":"AA","flightNumber":"100",)"
                                         R"("originCode":"JFK","originName":"New York","destCode":"LAX",)"
                                         R"("destName":"Los Angeles"})"))
      << "an empty string is present and sent as \"\"";
}

TEST(PlanRecords, ItemEditBodyMoveAndClear) {
  struct Case {
    const char* name;
    ItemEditBody body;
    const char* json;
  };
  // The four fields every edit body sends; each case appends the rest of its expected object after
  // these.
  const std::string head = R"("objUuid":"O","seq":2,"kind":"flight","fromTrip":"T")";
  // Only the four head fields are filled; everything else stays unset and so is not sent.
  auto base = [] {
    ItemEditBody b;
    b.objUuid = "O";
    b.seq = 2;
    b.kind = "flight";
    b.fromTrip = "T";
    return b;
  };
  ItemEditBody clear = base();
  // moveToTrip is set as well, to show that clearMove sends null regardless of it.
  clear.clearMove = true;
  clear.moveToTrip = "T2";
  ItemEditBody move = base();
  move.moveToTrip = "T2";
  ItemEditBody emptyTravelers = base();
  // An empty list that is present must still be sent, as [].
  emptyTravelers.travelers = std::vector<std::string>{};
  ItemEditBody all = base();
  all.hidden = false;
  all.travelers = std::vector<std::string>{"ann", "bo"};
  // An empty string and a false flag are present values and are sent like any other.
  all.notes = "";
  all.notesShared = true;
  all.startsAtLocal = "2026-03-01T08:00";
  all.endsAtLocal = "2026-03-01T09:00";
  all.room = "12";
  all.offCalendar = true;
  const Case cases[] = {
      {"nothing changed", base(), ""},
      {"clearMove writes null whatever moveToTrip holds", clear, R"(,"moveToTrip":null)"},
      {"a move", move, R"(,"moveToTrip":"T2")"},
      {"an empty travelers list is sent", emptyTravelers, R"(,"travelers":[])"},
      {"every change", all,
       R"(,"hidden":false,"travelers":["ann","bo"],"notes":"","notesShared":true,)"
       R"("startsAtLocal":"2026-03-01T08:00","endsAtLocal":"2026-03-01T09:00","room":"12","offCalendar":true)"},
  };
  for (const auto& c : cases) {
    // Comparing parsed values makes key order and whitespace irrelevant.
    json::value sent = parseJson(encodeJson(c.body));
    EXPECT_EQ(sent, parseJson("{" + head + c.json + "}")) << c.name;
    // clearMove only steers how moveToTrip is written and is never sent itself.
    EXPECT_FALSE(sent.as_object().contains("clearMove")) << c.name;
  }
}

TEST(PlanRecords, DecodeBrokenReplies) {
  // Encoding a record and decoding it again gives an equal record.
  EXPECT_EQ(decodeJson<PlanUndo>(encodeJson(kUndoA)), kUndoA);
  struct Broken {
    const char* json;
    const char* path;
  };
  // Each broken reply names the path DecodeError must report: a missing id, itemJson given as an
  // object where a string is needed, and a null createdAt.
  const Broken undo[] = {
      {R"({"tripUuid":"T","itemJson":"{}","createdAt":"c"})", "id"},
      {R"({"id":"u","tripUuid":"T","itemJson":{},"createdAt":"c"})", "itemJson"},
      {R"({"id":"u","tripUuid":"T","itemJson":"{}","createdAt":null})", "createdAt"},
  };
  for (const auto& b : undo) {
    try {
      decodeJson<PlanUndo>(b.json);
      // Reached only if a broken reply decoded.
      ADD_FAILURE() << b.json;
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), b.path) << b.json;
    }
  }
  // ok must be a real boolean, so both a missing ok and the string "true" fail at ok; planId must
  // be a string, so a number fails.
  const Broken added[] = {{"{}", "ok"}, {R"({"ok":"true"})", "ok"}, {R"({"ok":true,"planId":7})", "planId"}};
  for (const auto& b : added) {
    try {
      decodeJson<AddPlanResponse>(b.json);
      ADD_FAILURE() << b.json;
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), b.path) << b.json;
    }
  }
  // A null planId decodes as an absent one.
  EXPECT_FALSE(decodeJson<AddPlanResponse>(R"({"ok":true,"planId":null})").planId);
}

TEST(PlanEndpoints, RequestsAndReplies) {
  const std::string trip = kBase + "me/trip/T1";
  // In the segment-encoding row, "a/b c" becomes a%2Fb%20c and "p?q#r" becomes p%3Fq%23r, so
  // neither id can add path segments, a query or a fragment.
  std::vector<EndpointCase> cases = {
      {"add a plan", "POST", trip + "/plan", R"({"title":"Dinner","date":"2026-03-01"})",
       Reply::json(R"({"ok":true,"planId":"p9"})"),
       [](const WLClient& c) {
         // The designated initializers leave every other field unset, which keeps the body to
         // title and date.
         auto out = c.addPlan("T1", {.title = "Dinner", .date = "2026-03-01"});
         EXPECT_TRUE(out.ok);
         EXPECT_EQ(out.planId, "p9");
       }},
      {"add a plan: ok false is handed on", "POST", trip + "/plan", R"({"title":"x","date":"y"})",
       Reply::json(R"({"ok":false})"),
       [](const WLClient& c) {
         auto out = c.addPlan("T1", {.title = "x", .date = "y"});
         // ok false is returned to the caller rather than thrown, and planId stays absent.
         EXPECT_FALSE(out.ok);
         EXPECT_FALSE(out.planId);
       }},
      {"add a plan: a reply without ok fails", "POST", trip + "/plan", R"({"title":"x","date":"y"})",
       Reply::json(R"({"planId":"p"})"),
       [](const WLClient& c) { EXPECT_THROW(c.addPlan("T1", {.title = "x", .date = "y"}), DecodeError); }},
      {"delete a plan", "POST", trip + "/plan/p9/delete", "{}", Reply::json(R"({"ok":true})"),
       [](const WLClient& c) { EXPECT_TRUE(c.deletePlan("T1", "p9")); }},
      {"delete a plan: ok false is no error", "POST", trip + "/plan/p9/delete", "{}", Reply::json(R"({"ok":false})"),
       [](const WLClient& c) { EXPECT_FALSE(c.deletePlan("T1", "p9")); }},
      {"delete a plan: a reply without ok fails", "POST", trip + "/plan/p9/delete", "{}", Reply::json("{}"),
       [](const WLClient& c) { EXPECT_THROW(c.deletePlan("T1", "p9"), DecodeError); }},
      {"batch delete: empty reply", "POST", trip + "/plans/batch-delete", R"({"ids":[]})", Reply::json("{}"),
       [](const WLClient& c) {
         // A reply lacking removed and undo gives zero and an empty list, while ok is not required
         // here, unlike for a single delete.
         auto [removed, undo] = c.deletePlans("T1", {});
         EXPECT_EQ(removed, 0);
         EXPECT_TRUE(undo.empty());
       }},
      {"batch delete: undo records", "POST", trip + "/plans/batch-delete", R"({"ids":["p1","p2"]})",
       Reply::json(std::string(R"({"ok":true,"removed":2,"undo":)") + kUndoJson + "}"),
       [](const WLClient& c) {
         // Undo records come back in reply order, ready to be passed to restorePlans.
         auto [removed, undo] = c.deletePlans("T1", {"p1", "p2"});
         EXPECT_EQ(removed, 2);
         EXPECT_EQ(undo, (std::vector<PlanUndo>{kUndoA, kUndoB}));
       }},
      {"restore sends the records back unchanged", "POST", trip + "/plans/restore",
       std::string(R"({"undo":)") + kUndoJson + "}", Reply::json(R"({"ok":true,"restored":2})"),
       [](const WLClient& c) {
         // The restore body must match kUndoJson exactly, itemJson strings included, and restored
         // gives the count.
         EXPECT_EQ(c.restorePlans("T1", {kUndoA, kUndoB}), 2);
       }},
      {"restore: a reply without restored gives 0", "POST", trip + "/plans/restore", R"({"undo":[]})",
       Reply::json(R"({"ok":true})"), [](const WLClient& c) { EXPECT_EQ(c.restorePlans("T1", {}), 0); }},
      {"edit an item", "POST", kBase + "me/item/edit",
       R"({"objUuid":"O","seq":0,"kind":"note","fromTrip":"T1","moveToTrip":null})", Reply::json(R"({"ok":false})"),
       [](const WLClient& c) {
         // seq is left at its default and is sent as 0; clearMove makes moveToTrip null; the
         // reply's ok false is not checked here.
         ItemEditBody b;
         b.objUuid = "O";
         b.kind = "note";
         b.fromTrip = "T1";
         b.clearMove = true;
         c.editItem(b);
       }},
      {"edit a trip with nothing sends {}", "POST", trip + "/edit", "{}", Reply::json("{}"),
       [](const WLClient& c) { c.editTrip("T1", std::nullopt, std::nullopt); }},
      {"edit a trip", "POST", trip + "/edit", R"({"name":"Rome","hidden":true})", Reply::json("{}"),
       [](const WLClient& c) { c.editTrip("T1", "Rome", true); }},
      {"assign by slug", "POST", trip + "/assign", R"({"slug":"ann"})", Reply::json(R"({"ok":true})"),
       [](const WLClient& c) { c.assignTrip("T1", std::nullopt, "ann"); }},
      {"assign by name", "POST", trip + "/assign", R"({"name":"Ann Lee"})", Reply::json("{}"),
       [](const WLClient& c) { c.assignTrip("T1", "Ann Lee", std::nullopt); }},
      {"unassign", "POST", trip + "/unassign", "{}", Reply::json("{}"),
       [](const WLClient& c) { c.unassignTrip("T1"); }},
      {"a lenient reply must still be an object", "POST", trip + "/unassign", "{}", Reply::json("true"),
       [](const WLClient& c) { EXPECT_THROW(c.unassignTrip("T1"), DecodeError); }},
      {"ids are single path segments", "POST", kBase + "me/trip/a%2Fb%20c/plan/p%3Fq%23r/delete", "{}",
       Reply::json(R"({"ok":true})"), [](const WLClient& c) { EXPECT_TRUE(c.deletePlan("a/b c", "p?q#r")); }},
      {"server errors pass through", "POST", trip + "/plans/restore", R"({"undo":[]})",
       Reply::error(409, "Already restored"),
       [](const WLClient& c) {
         // The server's status and message come back as WLError::server with the same text and
         // code.
         EXPECT_EQ(test::wlErrorOf([&] { c.restorePlans("T1", {}); }), WLError::server("Already restored", 409));
       }},
  };
  test::runEndpointCases(cases);
}

TEST(PlanEndpoints, UnusableIdsAreRefusedBeforeSending) {
  test::FakeServer server;
  WLClient client(server.apiBase(), std::string(test::kToken));
  // An empty id and the dot segments "." and ".." would change which path is hit, so they are
  // refused with RequestRefused.
  EXPECT_THROW(client.deletePlan("", "p"), RequestRefused);
  EXPECT_THROW(client.deletePlan("T", ".."), RequestRefused);
  EXPECT_THROW(client.unassignTrip("."), RequestRefused);
  // Zero requests proves the refusals happened before anything was sent.
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace wendlow
