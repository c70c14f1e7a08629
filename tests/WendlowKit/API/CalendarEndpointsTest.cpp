/*
 * Checks the calendar, Google calendar and sharing methods of WLClient against a fake server. The
 * first test is a table: runEndpointCases sends each call against a fixed clock and a canned 200
 * reply, then checks the one request that went out and the text the call made of the reply. The
 * other tests route chosen replies to show what ends a call. An empty calendar file stays empty,
 * while a broken or refused reply throws a decode error or a WLError. A 401 marks the client's
 * token as rejected, and an id the client refuses sends no request.
 */
#include <gtest/gtest.h>

#include "EndpointCases.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/Calendar/GoogleCalendarSyncOutcome.h"
#include "WendlowKit/Calendar/GoogleExportTarget.h"
#include "WendlowKit/Model/CalendarFeeds.h"

namespace wendlow {
namespace {

using testing::EndpointCase;
using testing::thrown;

// Sets only id and email, so a case can leave one of them empty and show which field the client
// then puts in the body.
GoogleCalendarAccount account(std::string id, std::string email) {
  GoogleCalendarAccount a;
  a.id = std::move(id);
  a.email = std::move(email);
  return a;
}

std::string text(const std::optional<std::string>& s) { return s ? *s : "<none>"; }

// Serves as one element of the reply and as the expected result, so the feeds case shows the
// client unwraps the "feeds" array and hands each feed back in this shape.
const char* feedJson = R"({"scope":"mine","label":"My travel","kind":"self","url":"https://x/f.ics"})";

// Each case gives a name, a call that renders its result as text, the method, the path under the
// API base, the expected JSON body (none for a request without one), the 200 reply and the
// expected result. JSON texts are compared parsed, so key order does not matter.
TEST(CalendarEndpoints, RequestsAndResults) {
  const std::vector<EndpointCase> cases = {
      {"feeds", [](const WLClient& c) { return encodeJson(c.feeds()); }, "GET", "me/feeds", std::nullopt,
       std::string(R"({"feeds":[)") + feedJson + "]}", std::string("[") + feedJson + "]"},
      {"feeds, empty", [](const WLClient& c) { return encodeJson(c.feeds()); }, "GET", "me/feeds", std::nullopt,
       R"({"feeds":[]})", "[]"},
      {"people feed keeps only scope, label, url and name",
       [](const WLClient& c) {
         // The reply carries extra fields (slugs, slug, the calendar URLs, seenBy) that the
         // expected result leaves out, and its kind of "other" comes back as "people".
         return encodeJson(c.peopleFeed({"ann", "bo"}));
       },
       "POST", "me/feeds/people", R"({"slugs":["ann","bo"]})",
       R"({"scope":"people:ann,bo","slugs":["ann","bo"],"label":"Ann and Bo","url":"https://x/p.ics","name":"N",
           "kind":"other","slug":"s","webcalUrl":"webcal://x","googleUrl":"g","outlookUrl":"o","seenBy":[]})",
       R"({"scope":"people:ann,bo","label":"Ann and Bo","kind":"people","url":"https://x/p.ics","name":"N"})"},
      {"google status", [](const WLClient& c) { return encodeJson(c.googleCalendarStatus()); }, "GET", "me/gcal",
       std::nullopt, R"({"offered":true,"connected":false})", R"({"offered":true,"connected":false})"},
      {"start with a trimmed hint",
       [](const WLClient& c) { return encodeJson(c.startGoogleCalendar(std::string(" a@b.c\n"))); }, "POST",
       "me/gcal/attempt", R"({"hint":"a@b.c"})", R"({"attempt":"at1","authUrl":"https://accounts/x"})",
       R"({"attempt":"at1","authUrl":"https://accounts/x"})"},
      {"start with a blank hint", [](const WLClient& c) { return c.startGoogleCalendar(std::string("   ")).attempt; },
       "POST", "me/gcal/attempt", "{}", R"({"attempt":"at1","authUrl":"u"})", "at1"},
      {"start without a hint", [](const WLClient& c) { return c.startGoogleCalendar(std::nullopt).attempt; }, "POST",
       "me/gcal/attempt", "{}", R"({"attempt":"at2","authUrl":"u"})", "at2"},
      {"complete", [](const WLClient& c) { return text(c.completeGoogleCalendar("at1", "s3", "mine")); }, "POST",
       "me/gcal/complete", R"({"attempt":"at1","secret":"s3","scope":"mine"})", R"({"ok":true,"email":"a@b.c"})",
       "a@b.c"},
      {"complete answered not ok",
       [](const WLClient& c) { return text(c.completeGoogleCalendar("at1", "s3", std::nullopt)); }, "POST",
       "me/gcal/complete", R"({"attempt":"at1","secret":"s3"})", R"({"ok":false})", "<none>"},
      {"scope without an account",
       [](const WLClient& c) { return text(c.setGoogleCalendarScope("all", std::nullopt)); }, "POST", "me/gcal/scope",
       R"({"scope":"all"})", R"({"ok":true,"calendarName":"Trips"})", "Trips"},
      {"scope leaves out an empty id",
       [](const WLClient& c) { return text(c.setGoogleCalendarScope("all", account("", "a@b.c"))); }, "POST",
       "me/gcal/scope", R"({"scope":"all","email":"a@b.c"})", "{}", "<none>"},
      {"sync names both", [](const WLClient& c) { return encodeJson(c.syncGoogleCalendar(account("g1", "a@b.c"))); },
       "POST", "me/gcal/sync", R"({"email":"a@b.c","link":"g1"})", R"({"ok":false,"skipped":"pending update"})",
       R"({"ok":false,"skipped":"pending update"})"},
      {"disconnect by id only",
       [](const WLClient& c) {
         // With a non-empty id only "link" goes out, and the address is left out; the reply's
         // "ok":false does not throw, since a throw would fail the case.
         c.disconnectGoogleCalendar(true, account("g1", "a@b.c"));
         return std::string();
       },
       "POST", "me/gcal/disconnect", R"({"removeCalendar":true,"link":"g1"})", R"({"ok":false})", ""},
      {"disconnect by address when the id is empty",
       [](const WLClient& c) {
         // An empty id makes the client fall back to the address as "email".
         c.disconnectGoogleCalendar(false, account("", "a@b.c"));
         return std::string();
       },
       "POST", "me/gcal/disconnect", R"({"removeCalendar":false,"email":"a@b.c"})", "{}", ""},
      {"disconnect without an account",
       [](const WLClient& c) {
         // Without an account the body holds only removeCalendar.
         c.disconnectGoogleCalendar(false, std::nullopt);
         return std::string();
       },
       "POST", "me/gcal/disconnect", R"({"removeCalendar":false})", "{}", ""},
      {"default",
       [](const WLClient& c) {
         // An empty address is left out, so the body carries only the link.
         c.setDefaultGoogleCalendar(account("g2", ""));
         return std::string();
       },
       "POST", "me/gcal/default", R"({"link":"g2"})", "{}", ""},
      {"subscribe a feed without an account",
       [](const WLClient& c) {
         // A feed target sends its scope; its display name "Planned" is not part of the body.
         return encodeJson(c.subscribeGoogleCalendar(GoogleExportTarget::feed("planner", "Planned"), std::nullopt));
       },
       "POST", "me/gcal/subscribe", R"({"scope":"planner"})", R"({"ok":true,"created":true})",
       R"({"ok":true,"created":true})"},
      {"subscribe a trip sends its uuid, never its name",
       [](const WLClient& c) {
         // A trip target adds its uuid next to both account fields, and an empty reply object
         // encodes back as an empty object.
         return encodeJson(c.subscribeGoogleCalendar(GoogleExportTarget::trip("u9", "Rome"), account("g1", "a@b.c")));
       },
       "POST", "me/gcal/subscribe", R"({"email":"a@b.c","link":"g1","tripUuid":"u9"})", "{}", "{}"},
      {"unsubscribe",
       [](const WLClient& c) {
         // The scope string goes out as given, beside both account fields.
         c.unsubscribeGoogleCalendar("trip:u9", account("g1", "a@b.c"));
         return std::string();
       },
       "POST", "me/gcal/unsubscribe", R"({"email":"a@b.c","link":"g1","scope":"trip:u9"})", R"({"ok":true})", ""},
      {"share a trip", [](const WLClient& c) { return c.shareTrip("t1").text(); }, "POST", "me/trip/t1/share", "{}",
       R"({"url":"https://x/s/abc"})", "https://x/s/abc"},
      {"a trip id is one encoded segment", [](const WLClient& c) { return c.shareTrip("a/b?c").text(); }, "POST",
       "me/trip/a%2Fb%3Fc/share", "{}", R"({"url":"https://x/s/1"})", "https://x/s/1"},
      {"calendar file bytes unchanged", [](const WLClient& c) { return c.tripCalendarFile("t1"); }, "GET",
       "me/trip/t1/calendar.ics", std::nullopt, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
       "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"},
      {"calendar links", [](const WLClient& c) { return encodeJson(c.tripCalendarLinks("t1")); }, "GET",
       "me/trip/t1/calendar", std::nullopt, R"({"icsPath":"/i","feedUrl":"f","webcalUrl":"w","how":"h"})",
       R"({"icsPath":"/i","feedUrl":"f","webcalUrl":"w","how":"h"})"},
      {"feed links", [](const WLClient& c) { return encodeJson(c.tripFeedLinks("t1")); }, "POST", "me/trip/t1/feed",
       "{}", R"({"url":"u","webcalUrl":"w","googleUrl":"g","outlookUrl":"o","name":"n"})",
       R"({"url":"u","webcalUrl":"w","googleUrl":"g","outlookUrl":"o","name":"n"})"},
      {"share an item without a title",
       [](const WLClient& c) {
         // shareItem yields the URL and a title; when the reply has no title, the expected result
         // shows "A plan" in its place.
         auto [url, title] = c.shareItem("t1", "o1", 3, true);
         return url.text() + " | " + title;
       },
       "POST", "me/item-share", R"({"trip_uuid":"t1","obj_uuid":"o1","seq":3,"include_confirmation":true})",
       R"({"url":"https://x/i/1"})", "https://x/i/1 | A plan"},
      {"share an item with a title", [](const WLClient& c) { return c.shareItem("t1", "o1", 0, false).second; }, "POST",
       "me/item-share", R"({"trip_uuid":"t1","obj_uuid":"o1","seq":0,"include_confirmation":false})",
       R"({"url":"https://x/i/1","title":"Dinner"})", "Dinner"},
  };
  // The runner expects exactly one request per case and checks the bearer token and the day header
  // taken from its fixed clock.
  testing::runEndpointCases(cases);
}

// A 200 with an empty text/calendar body is not an error; the client returns zero bytes.
TEST(CalendarEndpoints, EmptyIcsBodyGivesEmptyBytes) {
  test::FakeServer server;
  server.route("GET", "/wendlow/api/v1/me/trip/t1/calendar.ics", test::Reply::text("", 200, "text/calendar"));
  EXPECT_EQ(WLClient(server.apiBase(), "tok").tripCalendarFile("t1"), "");
}

// Each route below is shaped to break exactly one call, and each call is checked for the error it
// throws.
TEST(CalendarEndpoints, Failures) {
  test::FakeServer server;
  const std::string base = "/wendlow/api/v1/";
  // The reply has no "feeds" key, so decoding fails.
  server.route("GET", base + "me/feeds", test::Reply::json("{}"));
  // scope, label and url are present but slugs is not, and that alone makes decoding fail.
  server.route("POST", base + "me/feeds/people", test::Reply::json(R"({"scope":"s","label":"l","url":"u"})"));
  // An empty URL decodes but is refused as a bad response.
  server.route("POST", base + "me/item-share", test::Reply::json(R"({"url":""})"));
  // A URL with a space in it is also refused as a bad response.
  server.route("POST", base + "me/trip/t1/share", test::Reply::json(R"({"url":"https://x/a b"})"));
  // The server's message and status travel into WLError::server.
  server.route("GET", base + "me/gcal", test::Reply::error(404, "No such thing"));
  // A 401 becomes WLError::unauthorized and also records the token with WLAuthSignal.
  server.route("POST", base + "me/gcal/sync", test::Reply::error(401, "expired"));
  // The token gets its own value so the isRejected check below looks at this client's token.
  WLClient client(server.apiBase(), "calendar-token-1");

  EXPECT_TRUE(thrown<DecodeError>([&] { client.feeds(); }));
  // The reply's slugs are not used but must be there.
  EXPECT_TRUE(thrown<DecodeError>([&] { client.peopleFeed({"a"}); }));
  EXPECT_EQ(thrown<WLError>([&] { client.shareItem("t", "o", 1, false); }), WLError::badResponse());
  EXPECT_EQ(thrown<WLError>([&] { client.shareTrip("t1"); }), WLError::badResponse());
  EXPECT_EQ(thrown<WLError>([&] { client.googleCalendarStatus(); }), WLError::server("No such thing", 404));
  EXPECT_EQ(thrown<WLError>([&] { client.syncGoogleCalendar(std::nullopt); }), WLError::unauthorized());
  EXPECT_TRUE(WLAuthSignal::isRejected("calendar-token-1"));
  // A refused id sends nothing.
  server.clearRequests();
  // ".." is refused before any request is built, so nothing reaches the server.
  EXPECT_TRUE(thrown<RequestRefused>([&] { client.tripCalendarLinks(".."); }));
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace wendlow
