// The look-ups against a fake app API: alerts, perks, lounges, media and airport shopping.
#include <gtest/gtest.h>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Enrichment/LoungeAccess.h"
#include "WendlowKit/Enrichment/MediaImage.h"
#include "WendlowKit/Enrichment/PerkItem.h"
#include "WendlowKit/Enrichment/ShoppingDeparture.h"
#include "WendlowKit/Enrichment/TripAlert.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::FakeServer;
using test::Reply;

// Path prefix of the fake API; api() appends an endpoint to it.
constexpr const char* kBase = "/wendlow/api/v1/";
// An image with no width field, so a decoded image leaves width empty.
constexpr const char* kImage =
    R"({"id":1,"url":"https://img/1.jpg","thumb":"https://img/1t.jpg","sourcePage":"p","sourceName":"n"})";

std::string api(const std::string& path) { return kBase + path; }

/// The query as name=value pairs, decoded, in the order sent.
std::vector<std::pair<std::string, std::string>> queryItems(const std::string& raw) {
  // Pieces are split at '&' with empty ones dropped. A piece without '=' gets an empty value. Both
  // sides are percent-decoded, so tests compare plain text in the order sent.
  std::vector<std::pair<std::string, std::string>> out;
  for (auto part : text::splitDroppingEmpty(raw, "&")) {
    auto eq = part.find('=');
    out.emplace_back(percentDecode(part.substr(0, eq)),
                     eq == std::string_view::npos ? "" : percentDecode(part.substr(eq + 1)));
  }
  return out;
}

// True only for a WLError of kind badResponse. Other WLError kinds and a call that does not throw
// give false; other exceptions escape to the test.
bool isBadResponse(const std::function<void()>& call) {
  try {
    call();
  } catch (const WLError& e) {
    return e.kind() == WLError::Kind::badResponse;
  }
  return false;
}

class LookupCalls : public ::testing::Test {
 protected:
  FakeServer server;
  // Every test in this fixture talks to its own fake server with the token "lookup-token".
  WLClient client{server.apiBase(), std::string("lookup-token")};
};

TEST_F(LookupCalls, AuthorizedGetSendsOnlyTheToken) {
  server.route("GET", api("me/alerts"),
               Reply::json(R"({"alerts":[{"seq":1,"kind":"gate","title":"t","severity":"","detectedAt":"d"}]})"));
  // The trip is sent as the "trip" query value and decodes back intact, '&', space and '/'
  // included.
  auto list = alerts(client, "trip & co/1");
  ASSERT_EQ(list.size(), 1u);
  auto request = server.lastRequest();
  EXPECT_EQ(request.header("Authorization"), "Bearer lookup-token");
  EXPECT_FALSE(request.hasHeader("X-Reader-Day"));
  EXPECT_FALSE(request.hasHeader("Content-Type"));
  EXPECT_EQ(queryItems(request.query), (std::vector<std::pair<std::string, std::string>>{{"trip", "trip & co/1"}}));

  // Without a token the header is omitted, but an empty string still produces an Authorization
  // header.
  WLClient anonymous(server.apiBase(), std::nullopt);
  alerts(anonymous, "t");
  EXPECT_FALSE(server.lastRequest().hasHeader("Authorization"));
  WLClient emptyToken(server.apiBase(), std::string());
  alerts(emptyToken, "t");
  EXPECT_TRUE(server.lastRequest().hasHeader("Authorization")) << "an empty token still goes out";
}

TEST_F(LookupCalls, AuthorizedGetFailures) {
  server.route("GET", api("me/alerts"), Reply::error(401, "expired"));
  // For these look-ups a 401 is just a bad response, not the unauthorized kind the request core
  // gives (see Shopping).
  EXPECT_TRUE(isBadResponse([&] { alerts(client, "t"); })) << "a 401 is a bad response here";
  EXPECT_FALSE(WLAuthSignal::isRejected("lookup-token")) << "and never ends the session";

  // An empty 204 body cannot be decoded, so it is a DecodeError rather than an empty list.
  server.route("GET", api("me/perks"), Reply::text("", 204));
  EXPECT_THROW(perks(client, "o", "h"), DecodeError);
  server.route("GET", api("me/perks"),
               Reply::json(R"({"items":[{"key":"k","title":"t","detail":"d","claimed":true},{"key":"k2"}]})"));
  EXPECT_THROW(perks(client, "o", "h"), DecodeError) << "one bad element fails the whole reply";
  server.route("GET", api("lounge"), Reply::json("{}"));
  // A lounge reply without "airports" fails to decode.
  EXPECT_THROW(lounges(client, {"SFO"}, "UA", ""), DecodeError);

  // Plain http to a non-local host with a token is refused before sending, as is a token
  // containing CR LF.
  WLClient plain(Url::parse("http://example.com/wendlow/api/v1").value(), std::string("t"));
  EXPECT_THROW(alerts(plain, "t"), RequestRefused) << "no token over plain http to a real host";
  WLClient broken(server.apiBase(), std::string("a\r\nX-Evil: 1"));
  EXPECT_THROW(alerts(broken, "t"), RequestRefused);
}

TEST_F(LookupCalls, PerksAndClaims) {
  server.route("GET", api("me/perks"),
               Reply::json(R"({"items":[{"key":"k","title":"Late checkout","detail":"2pm","claimed":false}]})"));
  auto items = perks(client, "obj-1", "Hotel Lumen");
  ASSERT_EQ(items.size(), 1u);
  auto query = queryItems(server.lastRequest().query);
  // Sorted first, because only the set of pairs is checked, not their order.
  std::sort(query.begin(), query.end());
  EXPECT_EQ(query, (std::vector<std::pair<std::string, std::string>>{{"hotel", "Hotel Lumen"}, {"obj", "obj-1"}}));

  server.route("POST", api("me/perks/claim"), Reply::json(R"({"ok":false})"));
  // claimPerk returns the reply's "ok" value; the body lists obj, key and claimed in that order.
  EXPECT_FALSE(claimPerk(client, "obj-1", "k", true));
  auto claim = server.lastRequest();
  EXPECT_EQ(claim.body, R"({"obj":"obj-1","key":"k","claimed":true})");
  EXPECT_TRUE(claim.hasHeader("X-Reader-Day")) << "the claim goes through the request core";
  server.route("POST", api("me/perks/claim"), Reply::json(R"({"ok":true})"));
  EXPECT_TRUE(claimPerk(client, "obj-1", "k", false));
  // A reply without "ok" is a DecodeError, not false.
  server.route("POST", api("me/perks/claim"), Reply::json(R"({})"));
  EXPECT_THROW(claimPerk(client, "obj-1", "k", false), DecodeError);
}

TEST_F(LookupCalls, LoungeQuestionAndCall) {
  TripItem flight;
  flight.kind = "flight";
  flight.title = "UA 123 \xC2\xB7 SFO \xE2\x86\x92 EWR";
  flight.details = {{"Class", "Business"}};
  // Airports come from the parsed title, origin first, and the cabin from the "Class" detail,
  // which is empty when there is no such row.
  auto q = loungeQuery(flight);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->airports, (std::vector<std::string>{"SFO", "EWR"}));
  EXPECT_EQ(q->airline, "UA");
  EXPECT_EQ(q->cabin, "Business");
  flight.details.clear();
  EXPECT_EQ(loungeQuery(flight)->cabin, "");
  TripItem rail = flight;
  rail.kind = "rail";
  // Only a flight whose title parses gets a lounge query.
  EXPECT_FALSE(loungeQuery(rail));
  TripItem noLine = flight;
  noLine.title = "Flight to Newark";
  EXPECT_FALSE(loungeQuery(noLine));

  server.route("GET", api("lounge"), Reply::json(R"({"airports":[]})"));
  lounges(client, q->airports, q->airline, q->cabin);
  // The airports are joined with ','; an empty list still sends an empty "airport" value, and an
  // empty cabin is sent too.
  EXPECT_EQ(queryItems(server.lastRequest().query),
            (std::vector<std::pair<std::string, std::string>>{
                {"airport", "SFO,EWR"}, {"airline", "UA"}, {"cabin", "Business"}}));
  lounges(client, {}, "UA", "");
  EXPECT_EQ(queryItems(server.lastRequest().query),
            (std::vector<std::pair<std::string, std::string>>{{"airport", ""}, {"airline", "UA"}, {"cabin", ""}}));
  server.route("GET", api("lounge"), Reply::error(401, "no"));
  EXPECT_TRUE(isBadResponse([&] { lounges(client, {"SFO"}, "UA", ""); }));
}

TEST_F(LookupCalls, CabinAndEntityMedia) {
  server.route("GET", api("media/cabin"),
               Reply::json(std::string(R"({"status":"ready","airline":"UA",)") +
                           R"("aircraft":"A321","cabin":"","images":[)" + kImage + "]}"));
  auto cabin = cabinMedia(client, "UA", "United", "A321", "");
  ASSERT_EQ(cabin.images.size(), 1u);
  EXPECT_FALSE(cabin.images[0].width);
  // All four parameters are sent, an empty cabin included.
  EXPECT_EQ(queryItems(server.lastRequest().query),
            (std::vector<std::pair<std::string, std::string>>{
                {"airline", "UA"}, {"airlineName", "United"}, {"aircraft", "A321"}, {"cabin", ""}}));

  server.route("GET", api("media/cabin"),
               Reply::json(R"({"status":"ready","airline":"UA","aircraft":"A","images":[]})"));
  // "cabin" must be present in the reply even when the request's cabin is empty.
  EXPECT_THROW(cabinMedia(client, "UA", "United", "A321", ""), DecodeError) << "no \"cabin\" in the reply";
  server.route("GET", api("media/cabin"), Reply::error(404, "none"));
  EXPECT_TRUE(isBadResponse([&] { cabinMedia(client, "UA", "United", "A321", ""); }));

  server.route("GET", api("media/entity"),
               Reply::json(R"({"status":"pending","type":"place","key":"k","images":[{"id":1,"url":"u",)"
                           R"("sourcePage":"p","sourceName":"n"}]})"));
  // The decode fails on the image missing its thumb, yet the request was made with type, name and
  // locality.
  EXPECT_THROW(entityMedia(client, "place", "Belem Tower", "Lisbon"), DecodeError) << "an image without thumb";
  EXPECT_EQ(queryItems(server.lastRequest().query),
            (std::vector<std::pair<std::string, std::string>>{
                {"type", "place"}, {"name", "Belem Tower"}, {"locality", "Lisbon"}}));
}

TEST_F(LookupCalls, Logos) {
  struct Case {
    const char* type;
    Reply reply;
    std::optional<std::string> url;
    std::vector<std::pair<std::string, std::string>> query;
    const char* path;
  };
  const std::vector<std::pair<std::string, std::string>> airlineQuery{{"iata", "UA"}, {"name", "United"}};
  const std::vector<std::pair<std::string, std::string>> hotelQuery{{"name", "United"}};
  // An airline logo sends iata and name, a hotel logo only name. A URL comes back only when the
  // status is "ready", the url is non-empty and "source" is present. A server error gives nullopt
  // instead of throwing.
  const Case cases[] = {
      {"airline", Reply::json(R"({"status":"ready","url":"https://l/ua.png","source":"s"})"), "https://l/ua.png",
       airlineQuery, "media/logo/airline"},
      {"hotel", Reply::json(R"({"status":"ready","url":"https://l/h.png","source":"s"})"), "https://l/h.png",
       hotelQuery, "media/logo/hotel"},
      {"airline", Reply::json(R"({"status":"ready","url":"","source":"s"})"), std::nullopt, airlineQuery,
       "media/logo/airline"},
      {"airline", Reply::json(R"({"status":"pending","url":"https://l/ua.png","source":"s"})"), std::nullopt,
       airlineQuery, "media/logo/airline"},
      {"airline", Reply::json(R"({"status":"ready","url":"https://l/ua.png"})"), std::nullopt, airlineQuery,
       "media/logo/airline"},
      {"airline", Reply::error(500, "x"), std::nullopt, airlineQuery, "media/logo/airline"},
  };
  for (const auto& c : cases) {
    server.clearRequests();
    server.route("GET", api(c.path), c.reply);
    EXPECT_EQ(logoURL(client, ItemLogo{c.type, "UA", "United"}), c.url) << c.type << " " << c.reply.body;
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest().path, api(c.path));
    EXPECT_EQ(queryItems(server.lastRequest().query), c.query);
  }
  server.clearRequests();
  // Types are case-sensitive; anything but "airline" or "hotel" returns nothing without a request.
  for (const char* type : {"Airline", "HOTEL", "place", ""}) EXPECT_FALSE(logoURL(client, ItemLogo{type, "UA", "U"}));
  EXPECT_EQ(server.requestCount(), 0u) << "other types make no request";

  // Nothing listens on port 9, so this exercises the transport failure path.
  WLClient offline(Url::parse("http://127.0.0.1:9/wendlow/api/v1").value(), std::string("t"));
  EXPECT_FALSE(logoURL(offline, ItemLogo{"airline", "UA", "United"})) << "a transport failure gives none";
}

TEST_F(LookupCalls, MediaDataKeepsTheTokenOnTheApiOrigin) {
  server.route("GET", "/media/a.jpg", Reply::text("JPEG", 200, "image/jpeg"));
  server.route("GET", "/media/a%20b%20c%3F.jpg", Reply::text("ESC", 200, "image/jpeg"));

  // A bare path is resolved against the API origin and carries the token, but not X-Reader-Day.
  EXPECT_EQ(mediaData(client, "/media/a.jpg"), "JPEG");
  EXPECT_EQ(server.lastRequest().header("Authorization"), "Bearer lookup-token") << "a path goes to the API's origin";
  EXPECT_FALSE(server.lastRequest().hasHeader("X-Reader-Day"));

  // The second spelling replaces the first four characters of the origin with "HTTP", so an
  // upper-case scheme still reaches the same server; a full address is fetched without credentials
  // either way.
  for (std::string absolute : {server.origin() + "/media/a.jpg", "HTTP" + server.origin().substr(4) + "/media/a.jpg"}) {
    EXPECT_EQ(mediaData(client, absolute), "JPEG") << absolute;
    EXPECT_FALSE(server.lastRequest().hasHeader("Authorization")) << "an address never carries credentials";
  }

  // The space and '?' are percent-encoded while the existing %20 is kept, so the '?' is part of
  // the path and no query is sent.
  EXPECT_EQ(mediaData(client, "/media/a b%20c?.jpg"), "ESC");
  EXPECT_EQ(server.lastRequest().path, "/media/a%20b%20c%3F.jpg") << "a query mark stays part of the path";
  EXPECT_EQ(server.lastRequest().query, "");

  server.clearRequests();
  // Relative paths, protocol-relative or backslash forms, empty or malformed addresses, user info,
  // other schemes, dot segments (percent-encoded ones included) and other hosts are all refused.
  const char* refused[] = {"media/a.jpg",
                           "//evil.example/x.jpg",
                           "/\\evil.example/x.jpg",
                           "",
                           "http:/x",
                           "https://",
                           "http://user:pw@127.0.0.1/x",
                           "httpx://127.0.0.1/x",
                           "ftp://127.0.0.1/x",
                           "/media/../../x",
                           "/media/./a.jpg",
                           "/media/..",
                           "/..",
                           "/media/%2e%2E/x",
                           "/media/.%2e/x",
                           "http://media.example/a.jpg"};
  for (const char* s : refused) EXPECT_TRUE(isBadResponse([&] { mediaData(client, s); })) << s;
  EXPECT_EQ(server.requestCount(), 0u) << "refused before any request";

  server.route("GET", "/media/gone.jpg", Reply::error(401, "no"));
  // A 401 on media is a bad response and leaves the token unreported.
  EXPECT_TRUE(isBadResponse([&] { mediaData(client, "/media/gone.jpg"); }));
  EXPECT_FALSE(WLAuthSignal::isRejected("lookup-token"));
}

TEST_F(LookupCalls, MediaDataNeverFollowsTheTokenToAnotherOrigin) {
  FakeServer other;
  other.route("GET", "/x.jpg", Reply::text("OTHER", 200, "image/jpeg"));
  // The redirect to the other origin is followed for the data, but the token stays behind.
  server.route("GET", "/media/hop.jpg", Reply::redirect(other.origin() + "/x.jpg"));
  EXPECT_EQ(mediaData(client, "/media/hop.jpg"), "OTHER");
  EXPECT_FALSE(other.lastRequest().hasHeader("Authorization"));
}

TEST_F(LookupCalls, Shopping) {
  // The trip id is percent-encoded into the path ("t 1" becomes t%201), and the call goes through
  // the request core, which adds X-Reader-Day.
  server.route("GET", api("me/trip/t%201/shopping"),
               Reply::json(R"({"uuid":"t 1","departures":[{"legId":"L1","iata":"SFO","flight":"UA 1",)"
                           R"("question":"q","choices":[30]}]})"));
  auto reply = shopping(client, "t 1");
  ASSERT_EQ(reply.departures.size(), 1u);
  EXPECT_TRUE(server.lastRequest().hasHeader("X-Reader-Day"));

  server.route("POST", api("me/trip/t%201/shopping"), Reply::json(R"({"ok":true,"minutes":30,"leaveBy":"x"})"));
  auto answer = answerShopping(client, "t 1", ShoppingAnswerBody{"L1", std::nullopt});
  EXPECT_TRUE(answer.ok);
  // A missing minutes value is written as JSON null, and the body is labelled application/json.
  EXPECT_EQ(server.lastRequest().body, R"({"legId":"L1","minutes":null})");
  EXPECT_EQ(server.lastRequest().header("Content-Type"), "application/json");

  server.route("GET", api("me/trip/t%201/shopping"), Reply::error(401, "expired"));
  try {
    shopping(client, "t 1");
    ADD_FAILURE();
  } catch (const WLError& e) {
    // Through the request core a 401 is the unauthorized kind, unlike the look-ups above.
    EXPECT_EQ(e.kind(), WLError::Kind::unauthorized) << "the request core's 401";
  }
  server.clearRequests();
  // An empty or ".." trip id is refused before any request.
  EXPECT_THROW(shopping(client, ".."), RequestRefused);
  EXPECT_THROW(shopping(client, ""), RequestRefused);
  EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace wendlow
