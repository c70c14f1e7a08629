/*
 * Drives WLClient against a local FakeServer and a FixedClock, then checks either the request the
 * server recorded (headers, path, query, body) or the error the call threw. Every test builds its
 * client through the fixture's client() helper, so all of them share one server and one clock, and
 * the x-reader-day header follows whatever instant and zone that clock holds. wlErrorOf turns a
 * thrown WLError into a value that can be compared with EXPECT_EQ. The tests cover core headers,
 * how statuses become errors, when a 401 is recorded in WLAuthSignal, path-segment encoding, URL
 * building, keeping the token to the API origin, refusing before sending, and errors that pass
 * through unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::Reply;

// Minimal reply type with one required boolean "ok"; a reply of "{}" lacks the key and fails to
// decode, as the "missing" case below shows.
struct Ping {
  bool ok{};
  static constexpr auto wire = fields(req(&Ping::ok, "ok"));
};
// A body type with one required double, so NaN and infinity can be handed to the encoder.
struct Ratio {
  double value{};
  static constexpr auto wire = fields(req(&Ratio::value, "value"));
};

// 23:30 UTC on 4 July 2026: already 5 July east of UTC+0:30.
const Instant kNow = instantFromEpochSeconds(1783207800);

class WLClientTest : public ::testing::Test {
 protected:
  FakeServer server;
  // The instant is pinned at kNow and starts in UTC, which makes the reader day 2026-07-04; a test
  // may move only the zone with setZone.
  FixedClock clock{kNow, TimeZone::utc()};
  // Builds a new client on each call against the shared server and clock; with nullopt the client
  // has no token and sends no Authorization header.
  WLClient client(std::optional<std::string> token) const {
    return WLClient(server.apiBase(), std::move(token), &clock);
  }

  // Runs the call and returns the WLError it throws; any other exception type leaves the helper
  // unchanged.
  template <class F>
  static WLError wlErrorOf(F&& call) {
    try {
      call();
    } catch (const WLError& e) {
      return e;
    }
    // Nothing was thrown, so the test is failed; badResponse is returned only so the function
    // still yields a value.
    ADD_FAILURE() << "no WLError was thrown";
    return WLError::badResponse();
  }
};

TEST_F(WLClientTest, CoreAddsTokenReaderDayAndJsonContentType) {
  server.route("GET", "/wendlow/api/v1/me/trips", Reply::json(R"({"ok":true})"));
  server.route("POST", "/wendlow/api/v1/me/sso/unlink", Reply::json(R"({"ok":true})"));
  // A GET carries no body, so no content-type header is expected.
  client("tok-core").get<Ping>("me/trips");
  auto get = server.lastRequest();
  EXPECT_EQ(get.header("authorization"), "Bearer tok-core");
  EXPECT_EQ(get.header("x-reader-day"), "2026-07-04");
  EXPECT_FALSE(get.hasHeader("content-type"));
  EXPECT_TRUE(get.body.empty());

  // unlinkSSO posts a JSON body built from the provider name, and that body brings the JSON
  // content type.
  client(std::nullopt).unlinkSSO("google");
  auto post = server.lastRequest();
  EXPECT_FALSE(post.hasHeader("authorization")) << "no token, no Authorization";
  EXPECT_EQ(post.header("content-type"), "application/json");
  EXPECT_EQ(post.body, R"({"provider":"google"})");
}

TEST_F(WLClientTest, ReaderDayFollowsTheZoneOfTheClock) {
  server.route("GET", "/wendlow/api/v1/me/trips", Reply::json(R"({"ok":true})"));
  // Only the zone changes between the two calls, so the header shows Tokyo's date and then Los
  // Angeles's for the same instant.
  clock.setZone(*TimeZone::named("Asia/Tokyo"));
  client("t").get<Ping>("me/trips");
  EXPECT_EQ(server.lastRequest().header("x-reader-day"), "2026-07-05");
  clock.setZone(*TimeZone::named("America/Los_Angeles"));
  client("t").get<Ping>("me/trips");
  EXPECT_EQ(server.lastRequest().header("x-reader-day"), "2026-07-04");
}

TEST_F(WLClientTest, CoreHeadersReplaceCallerHeadersOfTheSameName) {
  server.route("POST", "/wendlow/api/v1/x", Reply::json("{}"));
  server.route("GET", "/wendlow/api/v1/x", Reply::json("{}"));
  // Caller headers whose names clash with core headers, plus one header the core never sets, which
  // must pass through untouched.
  WLClient::Headers caller{{"x-reader-day", "1999-01-01"},
                           {"authorization", "Basic abc"},
                           {"content-type", "text/plain"},
                           {"X-Turn-Id", "turn-1"}};
  // Core headers replace caller headers only when the core actually sets them. With no token, the
  // caller's "Basic abc" survives. Without a body, the caller's text/plain content type survives.
  // The reader day is always replaced.
  struct Case {
    std::optional<std::string> token;
    bool withBody;
    std::optional<std::string> authorization, contentType;
  } cases[] = {
      {"tok", true, "Bearer tok", "application/json"},
      {std::nullopt, true, "Basic abc", "application/json"},
      {"tok", false, "Bearer tok", "text/plain"},
  };
  for (const auto& c : cases) {
    WLClient cl = client(c.token);
    // The arguments are the URL, the method, an optional body, an unnamed optional, the caller's
    // headers and a timeout; at the end of the file a timeout of 0.2 times out against a 10s
    // delay.
    cl.send(cl.url("x"), c.withBody ? "POST" : "GET", c.withBody ? std::optional<std::string>("{}") : std::nullopt,
            std::nullopt, caller, 30);
    auto seen = server.lastRequest();
    EXPECT_EQ(seen.header("x-reader-day"), "2026-07-04");
    EXPECT_EQ(seen.header("authorization"), c.authorization);
    EXPECT_EQ(seen.header("content-type"), c.contentType);
    EXPECT_EQ(seen.header("x-turn-id"), "turn-1");
    // Exactly one Authorization header goes out, so a replaced header is not sent twice.
    EXPECT_EQ(seen.headers.count("authorization"), 1u);
  }
}

// A JSON error message becomes the WLError text; an HTML body, or an "error" that is not text,
// falls back to "Request failed (status)."; a 204 with no body is a success.
TEST_F(WLClientTest, StatusesMapToWLError) {
  server.route("GET", "/wendlow/api/v1/gone", Reply::error(404, "That trip is gone."));
  server.route("GET", "/wendlow/api/v1/html", Reply::text("<html>Bad gateway</html>", 502));
  server.route("GET", "/wendlow/api/v1/numeric", Reply::json(R"({"error":5})", 409));
  server.route("GET", "/wendlow/api/v1/empty", Reply::json("", 204));
  WLClient cl = client("t");
  auto call = [&](const ApiPath& p) { return cl.send(cl.url(p), "GET", std::nullopt, p.text(), {}, 30); };
  EXPECT_EQ(wlErrorOf([&] { call("gone"); }), WLError::server("That trip is gone.", 404));
  EXPECT_EQ(wlErrorOf([&] { call("html"); }), WLError::server("Request failed (502).", 502));
  EXPECT_EQ(wlErrorOf([&] { call("numeric"); }), WLError::server("Request failed (409).", 409));
  EXPECT_EQ(call("empty"), "") << "a 204 returns empty data";
  // Two errors are equal only when their statuses match as well as their messages.
  EXPECT_FALSE(WLError::server("x", 404) == WLError::server("x", 500));
}

// Four 401 routes: a normal API path, a sign-in path, another user path, and a root path outside
// v1.
TEST_F(WLClientTest, A401RejectsTheTokenExceptOnSignInPaths) {
  server.route("GET", "/wendlow/api/v1/me/trips", Reply::error(401, "Expired"));
  server.route("POST", "/wendlow/api/v1/auth/code", Reply::error(401, "Wrong code"));
  server.route("POST", "/wendlow/api/v1/me/password", Reply::error(401, "Expired"));
  server.route("GET", "/wendlow/api/auth/today", Reply::error(401, "Expired"));

  // No token: the server's message, nothing recorded.
  EXPECT_EQ(wlErrorOf([&] { client(std::nullopt).get<Ping>("me/trips"); }), WLError::server("Expired", 401));
  // An empty token is sent as "Bearer " and draws unauthorized, but is never recorded.
  EXPECT_EQ(wlErrorOf([&] { client("").get<Ping>("me/trips"); }), WLError::unauthorized());
  EXPECT_EQ(server.lastRequest().header("authorization"), "Bearer");  // the server trims the trailing blank
  EXPECT_FALSE(WLAuthSignal::isRejected(""));
  // Sign-in calls: a refused sign-in, not an expired session.
  EXPECT_EQ(wlErrorOf([&] { client("tok-401-a").requestCode("a@b.c"); }), WLError::server("Wrong code", 401));
  // A 401 from a sign-in path leaves the token unrecorded.
  EXPECT_FALSE(WLAuthSignal::isRejected("tok-401-a"));
  // Anything else records the token.
  EXPECT_EQ(wlErrorOf([&] { client("tok-401-b").setPassword("pw"); }), WLError::unauthorized());
  EXPECT_TRUE(WLAuthSignal::isRejected("tok-401-b"));
  // Rejection is recorded per token, so a different token stays unrejected.
  EXPECT_FALSE(WLAuthSignal::isRejected("tok-401-other"));
  // Root calls carry no auth path: "auth" inside their URL path is no exemption.
  EXPECT_EQ(wlErrorOf([&] { client("tok-401-c").getAPI<Ping>("api/auth/today"); }), WLError::unauthorized());
  EXPECT_TRUE(WLAuthSignal::isRejected("tok-401-c"));
}

TEST_F(WLClientTest, IdsBecomeOneEncodedSegmentAndBadIdsAreRefused) {
  // The fallback answers every path with a body that is not a whole trip, so trip() throws
  // DecodeError, which fetch swallows.
  server.setFallback([](const test::RecordedRequest&) { return Reply::json(R"({"uuid":"x"})"); });
  WLClient cl = client("t");
  auto fetch = [&](std::string_view id) {
    try {
      cl.trip(id);
    } catch (const DecodeError&) {
      // Only the request line matters here.
    }
  };
  fetch("a/b?c#d%e f");
  auto seen = server.lastRequest();
  // Each reserved character is percent-encoded inside the one segment: "/" becomes %2F, "?" %3F,
  // "#" %23, "%" %25 and the space %20, which is why the query stays empty.
  EXPECT_EQ(seen.path, "/wendlow/api/v1/me/trip/a%2Fb%3Fc%23d%25e%20f");
  EXPECT_EQ(seen.query, "");
  // Each byte of a multi-byte UTF-8 character is encoded separately, as uppercase hex.
  fetch("caf\xc3\xa9");
  EXPECT_EQ(server.lastRequest().path, "/wendlow/api/v1/me/trip/caf%C3%A9");

  server.clearRequests();
  // Refused ids: empty, the dot segments "." and "..", bytes that are not valid UTF-8, and one
  // byte more than maxSegmentBytes.
  for (std::string bad : {std::string(), std::string("."), std::string(".."), std::string("\xff\xfe"),
                          std::string(ApiPath::maxSegmentBytes + 1, 'a')}) {
    EXPECT_THROW(cl.trip(bad), RequestRefused) << "id of " << bad.size() << " bytes";
  }
  // Every refusal happens before anything is sent.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WLClientTest, UrlsForBaseRootAndWebPages) {
  WLClient cl(*Url::parse("https://wendlow.app/wendlow/api/v1"), std::nullopt, &clock);
  EXPECT_EQ(cl.url("me/trips").text(), "https://wendlow.app/wendlow/api/v1/me/trips");
  // apiURL resolves the path against the base without its "api/v1" tail, so "api/today" lands
  // under "/wendlow/".
  EXPECT_EQ(cl.apiURL("api/today").text(), "https://wendlow.app/wendlow/api/today");
  // Web pages for this base go under "/app" at the origin root.
  EXPECT_EQ(cl.webPageURL("watches").text(), "https://wendlow.app/app/watches");
  EXPECT_EQ(cl.webPageURL("billing/plans").text(), "https://wendlow.app/app/billing/plans");
  WLClient other(*Url::parse("https://example.org/api/v1"), std::nullopt, &clock);
  // For a base of "/api/v1" the page path comes straight after the origin, with no "app" prefix.
  EXPECT_EQ(other.webPageURL("watches").text(), "https://example.org/watches");
}

TEST_F(WLClientTest, TheTokenGoesOnlyToTheApiOrigin) {
  FakeServer foreign;
  foreign.route("GET", "/img.png", Reply::text("PNG", 200, "image/png"));
  foreign.route("GET", "/private.png", Reply::error(401, "no"));
  server.route("GET", "/wendlow/media/a.png", Reply::text("OWN", 200, "image/png"));
  WLClient cl = client("tok-scope");

  // A media URL on the API origin receives the Bearer token.
  EXPECT_EQ(cl.getAbsolute(server.origin() + "/wendlow/media/a.png"), "OWN");
  EXPECT_EQ(server.lastRequest().header("authorization"), "Bearer tok-scope");
  // An uppercase scheme with the server's loopback address and port still counts as the API
  // origin.
  EXPECT_EQ(cl.getAbsolute("HTTP://127.0.0.1:" + std::to_string(server.port()) + "/wendlow/media/a.png"), "OWN");
  EXPECT_EQ(server.lastRequest().header("authorization"), "Bearer tok-scope") << "scheme case does not matter";

  // The foreign server differs only in port, and it receives neither the token nor the reader day.
  EXPECT_EQ(cl.getAbsolute(foreign.origin() + "/img.png"), "PNG");
  auto seen = foreign.lastRequest();
  EXPECT_FALSE(seen.hasHeader("authorization")) << "another port is another origin";
  EXPECT_FALSE(seen.hasHeader("x-reader-day"));
  // A 401 from a foreign origin is a bad response, not an expired session, and records nothing for
  // the token.
  EXPECT_EQ(wlErrorOf([&] { cl.getAbsolute(foreign.origin() + "/private.png"); }), WLError::badResponse());
  EXPECT_FALSE(WLAuthSignal::isRejected("tok-scope"));

  // The core never hands the token to another origin either.
  Url elsewhere = *Url::parse(foreign.origin() + "/img.png");
  // Even send, given a foreign URL, leaves the token off.
  cl.send(elsewhere, "GET", std::nullopt, std::nullopt, {}, 30);
  EXPECT_FALSE(foreign.lastRequest().hasHeader("authorization"));
}

TEST_F(WLClientTest, RefusesWhatCannotGoOnTheWire) {
  // Plain http to a host that is not loopback is refused before any connection is made.
  WLClient plainHttp(*Url::parse("http://wendlow.app/wendlow/api/v1"), "t", &clock);
  EXPECT_THROW(plainHttp.me(), RequestRefused) << "http only for loopback test servers";
  // CR LF inside the token would inject a header line, so the request is refused.
  EXPECT_THROW(client("tok\r\nX-Evil: 1").me(), RequestRefused);
  WLClient cl = client("t");
  EXPECT_THROW(cl.send(cl.url("me"), "GET", std::nullopt, std::nullopt, {{"X-A", "1\n2"}}, 30), RequestRefused);
  // An unsupported scheme and a URL carrying user credentials fail in the transport layer, not
  // with RequestRefused.
  EXPECT_THROW(cl.getAbsolute("file:///etc/passwd"), TransportError);
  EXPECT_THROW(cl.getAbsolute("https://user:pw@wendlow.app/x"), TransportError);
  // None of the refused calls reached the fake server.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WLClientTest, HelpersPassDecoderAndEncoderErrorsThrough) {
  server.route("GET", "/wendlow/api/v1/empty", Reply::json("", 200));
  server.route("GET", "/wendlow/api/v1/array", Reply::json("[1,2]"));
  server.route("GET", "/wendlow/api/v1/broken", Reply::json(R"({"ok":tru)"));
  server.route("GET", "/wendlow/api/v1/missing", Reply::json("{}"));
  WLClient cl = client("t");
  // An empty body, an array, truncated JSON and a missing required key each throw DecodeError.
  for (ApiPath p : {ApiPath("empty"), ApiPath("array"), ApiPath("broken"), ApiPath("missing")})
    EXPECT_THROW(cl.get<Ping>(p), DecodeError) << p.text();
  // NaN and infinity have no JSON number form, so encoding the body fails in both put and post.
  EXPECT_THROW((cl.put<Ping>("me/view-prefs", Ratio{std::nan("")})), EncodeError);
  EXPECT_THROW((cl.post<Ping>("me/view-prefs", Ratio{INFINITY})), EncodeError);
  // The four GETs above make up the whole count; neither encode failure sent a request.
  EXPECT_EQ(server.requestCount(), 4u) << "nothing is sent for a body that cannot be encoded";
}

TEST_F(WLClientTest, TransportFailuresReachTheCallerUnchanged) {
  // The padding makes the body long enough that the connection can drop partway through it.
  Reply drop = Reply::json(R"({"trips":[],"past":[]})" + std::string(2000, ' '));
  drop.dropMidBody = true;
  server.route("GET", "/wendlow/api/v1/me/trips", drop);
  Reply slow = Reply::json("{}");
  // The 10s delay is far beyond the 0.2 timeout that send is given below.
  slow.delay = 10s;
  server.route("GET", "/wendlow/api/v1/slow", slow);
  WLClient cl = client("t");
  try {
    cl.trips();
    ADD_FAILURE();
  } catch (const TransportError& e) {
    // The connection loss reaches the caller as a TransportError, not as a WLError or a
    // DecodeError.
    EXPECT_EQ(e.kind(), TransportError::Kind::connectionLost);
  }
  try {
    cl.send(cl.url("slow"), "GET", std::nullopt, std::nullopt, {}, 0.2);
    ADD_FAILURE();
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportError::Kind::timedOut);
  }
}

}  // namespace
}  // namespace wendlow
