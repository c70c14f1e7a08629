/*
 * Tests the preference, deals, review and related endpoints with a table. Each row gives a name, a
 * call that returns a string, the expected method, the path under the API base, the body (or none
 * for GET), the canned reply, and the string the call must return. Calls that return records
 * encode them back to JSON, so a reply must survive decoding and encoding; calls that return
 * nothing give done(). The second test routes bad replies on a fake server. It checks which calls
 * require ok, how non-object and non-JSON replies fail, that a 401 marks the token as rejected,
 * and that unusable ids are refused before sending.
 */
#include <gtest/gtest.h>

#include "EndpointCases.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/Enrichment/LoungeAccess.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/LeaveByPrefs.h"
#include "WendlowKit/Model/Prefs.h"
#include "WendlowKit/Model/ReviewQueue.h"
#include "WendlowKit/Model/Workspace.h"
#include "WendlowKit/Planning/DailySummaryPrefs.h"
#include "WendlowKit/Settings/ViewPrefs.h"

namespace wendlow {
namespace {

using testing::EndpointCase;
using testing::thrown;

const char* viewPrefsJson =
    R"({"showEmptyMonths":true,"actionItemsCollapsed":false,"hideActionItems":false,"rememberTripView":true,
        "tripCalendarDays":4,"tripActionLabels":false,"hourFormat":"24","weightUnit":"kg","currency":"EUR"})";
const char* summaryJson =
    R"({"enabled":true,"hour":7,"when":"day_before","weather":true,"plans":false,"travel":true,"stay":true})";

// The result used for calls with no return value, so their rows expect "".
std::string done() { return {}; }

TEST(PrefsEndpoints, RequestsAndResults) {
  // The three patch kinds send their keys as JSON booleans, integers or strings, and an empty
  // patch sends {}. The review file calls return ok as a bool, turned into "0" or "1" by
  // std::to_string, and the review id "r 1" goes out percent-encoded as r%201. The ingest row
  // sends all three keys even when empty.
  const std::vector<EndpointCase> cases = {
      {"lounge profile", [](const WLClient& c) { return encodeJson(c.loungeProfile()); }, "GET", "me/lounge-profile",
       std::nullopt, R"({"priorityPass":true,"deltaStatus":"gold"})", R"({"priorityPass":true,"deltaStatus":"gold"})"},
      {"save lounge profile sends it whole; ok may be missing",
       [](const WLClient& c) {
         // Only the fields set on the profile are sent; the {} reply without ok is accepted for
         // this call.
         LoungeProfile p;
         p.priorityPass = false;
         p.unitedStatus = "1k";
         c.saveLoungeProfile(p);
         return done();
       },
       "PUT", "me/lounge-profile", R"({"priorityPass":false,"unitedStatus":"1k"})", "{}", ""},
      {"view prefs", [](const WLClient& c) { return encodeJson(c.viewPrefs()); }, "GET", "me/view-prefs", std::nullopt,
       viewPrefsJson, viewPrefsJson},
      {"view prefs, empty patch",
       [](const WLClient& c) { return encodeJson(c.updateViewPrefs(WLClient::BoolPatch{})); }, "PUT", "me/view-prefs",
       "{}", viewPrefsJson, viewPrefsJson},
      {"view prefs, flags",
       [](const WLClient& c) {
         // A bool patch sends just its key, and the call returns the full prefs from the reply.
         return encodeJson(c.updateViewPrefs(WLClient::BoolPatch{{"showEmptyMonths", true}}));
       },
       "PUT", "me/view-prefs", R"({"showEmptyMonths":true})", viewPrefsJson, viewPrefsJson},
      {"view prefs, numbers",
       [](const WLClient& c) {
         // An integer patch sends its value as a JSON number.
         return encodeJson(c.updateViewPrefs(WLClient::IntPatch{{"tripCalendarDays", 4}}));
       },
       "PUT", "me/view-prefs", R"({"tripCalendarDays":4})", viewPrefsJson, viewPrefsJson},
      {"view prefs, texts",
       [](const WLClient& c) {
         // Two text entries in one patch go out in a single body.
         return encodeJson(c.updateViewPrefs(WLClient::TextPatch{{"currency", "EUR"}, {"hourFormat", "24"}}));
       },
       "PUT", "me/view-prefs", R"({"currency":"EUR","hourFormat":"24"})", viewPrefsJson, viewPrefsJson},
      {"leave-by prefs", [](const WLClient& c) { return encodeJson(c.fetchLeaveByPrefs()); }, "GET", "me/leaveby-prefs",
       std::nullopt, R"({"loungeMin":30,"driveMin":20,"cushionMin":90})",
       R"({"loungeMin":30,"driveMin":20,"cushionMin":90})"},
      {"leave-by patch",
       [](const WLClient& c) {
         // The result is the whole leave-by record from the reply, not just the patched key.
         return encodeJson(c.updateLeaveByPrefs(WLClient::IntPatch{{"driveMin", 20}}));
       },
       "PUT", "me/leaveby-prefs", R"({"driveMin":20})", R"({"loungeMin":45,"driveMin":20,"cushionMin":150})",
       R"({"loungeMin":45,"driveMin":20,"cushionMin":150})"},
      {"daily summary", [](const WLClient& c) { return encodeJson(c.dailySummaryPrefs()); }, "GET",
       "me/daily-summary-prefs", std::nullopt, summaryJson, summaryJson},
      {"daily summary, flags",
       [](const WLClient& c) {
         return encodeJson(c.updateDailySummaryPrefs(WLClient::BoolPatch{{"enabled", true}, {"plans", false}}));
       },
       "PUT", "me/daily-summary-prefs", R"({"enabled":true,"plans":false})", summaryJson, summaryJson},
      {"daily summary, numbers",
       [](const WLClient& c) {
         return encodeJson(c.updateDailySummaryPrefs(WLClient::IntPatch{{"hour", 7}}));
       },
       "PUT", "me/daily-summary-prefs", R"({"hour":7})", summaryJson, summaryJson},
      {"daily summary, texts",
       [](const WLClient& c) {
         return encodeJson(c.updateDailySummaryPrefs(WLClient::TextPatch{{"when", "day_before"}}));
       },
       "PUT", "me/daily-summary-prefs", R"({"when":"day_before"})", summaryJson, summaryJson},
      {"daily summary preview", [](const WLClient& c) { return encodeJson(c.dailySummaryPreview()); }, "GET",
       "me/daily-summary-preview", std::nullopt, R"({"ok":false,"reason":"no trips"})",
       R"({"ok":false,"reason":"no trips"})"},
      {"deals sit directly under the base", [](const WLClient& c) { return encodeJson(c.deals()); }, "GET", "deals",
       std::nullopt, R"({"activeNow":[],"sweetSpots":[],"bestInClass":[],"awardAlerts":[{"id":"d1"}],"total":1})",
       R"({"activeNow":[],"sweetSpots":[],"bestInClass":[],"awardAlerts":[{"id":"d1"}],"total":1})"},
      {"ingest a deal sends all three keys, empty ones too",
       [](const WLClient& c) { return encodeJson(c.ingestDeal("", "body", "")); }, "POST", "deals/ingest",
       R"({"url":"","text":"body","subject":""})", R"({"ok":true,"ingested":1})", R"({"ok":true,"ingested":1})"},
      {"notification prefs", [](const WLClient& c) { return encodeJson(c.notificationPrefs()); }, "GET", "me/prefs",
       std::nullopt, R"({"types":[{"key":"k","label":"l","desc":"d"}],"values":{"k":true}})",
       R"({"types":[{"key":"k","label":"l","desc":"d"}],"values":{"k":true}})"},
      {"notification patch returns ok and values",
       [](const WLClient& c) {
         // Notification prefs are patched by key with a bool each, and the reply's ok and values
         // are returned.
         return encodeJson(c.updateNotificationPrefs({{"k", false}}));
       },
       "PUT", "me/prefs", R"({"k":false})", R"({"ok":true,"values":{"k":false}})",
       R"({"ok":true,"values":{"k":false}})"},
      {"connect TripIt", [](const WLClient& c) { return encodeJson(c.connectTripit("a@b.c", "pw")); }, "POST",
       "me/tripit/connect", R"({"email":"a@b.c","password":"pw"})", R"({"ok":true,"welcome":"Hi"})",
       R"({"ok":true,"welcome":"Hi"})"},
      {"disconnect TripIt ignores a false ok",
       [](const WLClient& c) {
         // A false ok is accepted without throwing; Failures shows that a missing ok throws.
         c.disconnectTripit();
         return done();
       },
       "POST", "me/tripit/disconnect", "{}", R"({"ok":false})", ""},
      {"workspace", [](const WLClient& c) { return encodeJson(c.workspace()); }, "GET", "me/workspace", std::nullopt,
       R"({"principals":[],"pending":2})", R"({"principals":[],"pending":2})"},
      {"principal board", [](const WLClient& c) { return c.principalBoard("p1").name; }, "GET",
       "me/principals/p1/board", std::nullopt,
       R"({"slug":"p1","name":"Pat","homeMetro":"NYC","generatedAt":"t","warnings":[],"trips":[],
           "aroundTown":[],"cancelled":[]})",
       "Pat"},
      {"review queue", [](const WLClient& c) { return encodeJson(c.reviewQueue()); }, "GET", "me/review", std::nullopt,
       R"({"candidates":["a"],"items":[]})", R"({"candidates":["a"],"items":[]})"},
      {"confirm ignores a false ok",
       [](const WLClient& c) {
         // As with disconnect, a false ok is no error here, but a missing one is.
         c.confirmReview("r1");
         return done();
       },
       "POST", "me/review/r1/confirm", "{}", R"({"ok":false})", ""},
      {"reject",
       [](const WLClient& c) {
         c.rejectReview("r1");
         return done();
       },
       "POST", "me/review/r1/reject", "{}", R"({"ok":true})", ""},
      {"file returns ok", [](const WLClient& c) { return std::to_string(c.fileReview("r1", 2)); }, "POST",
       "me/review/r1/file", R"({"option":2})", R"({"ok":false})", "0"},
      {"file to a trip", [](const WLClient& c) { return std::to_string(c.fileReviewToTrip("r 1", "t9")); }, "POST",
       "me/review/r%201/file-to-trip", R"({"trip":"t9"})", R"({"ok":true})", "1"},
      {"reassign", [](const WLClient& c) { return std::to_string(c.reassignReview("r1", "ann")); }, "POST",
       "me/review/r1/reassign", R"({"traveler":"ann"})", R"({"ok":true})", "1"},
  };
  // Each row is run against its own canned reply, as described at the top of the table.
  testing::runEndpointCases(cases);
}

TEST(PrefsEndpoints, Failures) {
  test::FakeServer server;
  // Routes are registered under this prefix, which the client's calls must hit for the canned
  // replies to apply.
  const std::string base = "/wendlow/api/v1/";
  for (const char* path : {"me/tripit/disconnect", "me/review/r1/confirm", "me/review/r1/file"})
    server.route("POST", base + path, test::Reply::json("{}"));
  // An array where an object is needed.
  server.route("GET", base + "me/view-prefs", test::Reply::json("[]"));
  // A non-JSON body with a 502 status.
  server.route("GET", base + "me/workspace", test::Reply::text("<html>", 502));
  // A 401 error reply, used to check what happens to the token.
  server.route("PUT", base + "me/prefs", test::Reply::error(401, "expired"));
  WLClient client(server.apiBase(), "prefs-token-1");

  // "ok" is required on these replies.
  EXPECT_TRUE(thrown<DecodeError>([&] { client.disconnectTripit(); }));
  EXPECT_TRUE(thrown<DecodeError>([&] { client.confirmReview("r1"); }));
  EXPECT_TRUE(thrown<DecodeError>([&] { client.fileReview("r1", 1); }));
  // An array reply fails decoding just as a reply without ok does.
  EXPECT_TRUE(thrown<DecodeError>([&] { client.viewPrefs(); }));
  // The non-JSON 502 body is not shown; the message is built from the status alone.
  EXPECT_EQ(thrown<WLError>([&] { client.workspace(); }), WLError::server("Request failed (502).", 502));
  // A 401 maps to unauthorized whatever its message says.
  EXPECT_EQ(thrown<WLError>([&] { client.updateNotificationPrefs({{"k", true}}); }), WLError::unauthorized());
  // The rejection of this token is recorded in WLAuthSignal and is still visible after the call
  // has thrown.
  EXPECT_TRUE(WLAuthSignal::isRejected("prefs-token-1"));
  // Cleared so the count below covers only the two refused calls.
  server.clearRequests();
  // An empty principal id and a "." review id are refused before any request goes out.
  EXPECT_TRUE(thrown<RequestRefused>([&] { client.principalBoard(""); }));
  EXPECT_TRUE(thrown<RequestRefused>([&] { client.rejectReview("."); }));
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace wendlow
