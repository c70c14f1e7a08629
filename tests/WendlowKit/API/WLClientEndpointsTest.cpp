/*
 * Checks WLClient's account, trip and auth endpoints against a FakeServer. Each test routes a
 * canned reply for a method and path, makes a client call, then inspects `server.lastRequest()`,
 * the decoded value or the thrown error. The fixture builds a fresh client per test with a fixed
 * clock and the token "tok-endpoints", so every request goes to the fake server's `apiBase()`. The
 * tests cover request shape, reply decoding, strict and lenient confirmations, and which 401
 * replies mark the token as rejected through `WLAuthSignal`.
 */
#include <gtest/gtest.h>

#include <functional>

#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/Prefs.h"
#include "WendlowKit/Model/SearchResults.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/TodayHubFeed.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::FakeServer;
using test::Reply;

// Shared reply for every sign-in case; a later test checks that its token decodes as "new-token".
constexpr const char* kSession = R"({"token":"new-token","email":"a@b.c","account":"acc-1"})";

class WLClientEndpoints : public ::testing::Test {
 protected:
  FakeServer server;
  // A fixed clock keeps any time-dependent request content the same on every run.
  FixedClock clock{instantFromEpochSeconds(1783207800)};
  // This token string is what `WLAuthSignal::isRejected` is later queried with, so it must stay in
  // step with that test.
  WLClient client{server.apiBase(), std::string("tok-endpoints"), &clock};
};

// Table-driven: each row names a call, the exact request it must produce and a reply chosen so
// that the call decodes without throwing, since a throw here would end the whole test.
TEST_F(WLClientEndpoints, EachCallSendsItsMethodPathAndBody) {
  struct Case {
    const char* name;
    std::function<void(const WLClient&)> call;
    const char* method;
    const char* path;
    const char* body;  // nullptr: no body
    const char* reply;
  } cases[] = {
      {"trips", [](auto& c) { c.trips(); }, "GET", "/wendlow/api/v1/me/trips", nullptr, R"({"trips":[],"past":[]})"},
      {"trip", [](auto& c) { c.trip("abc"); }, "GET", "/wendlow/api/v1/me/trip/abc", nullptr, R"({"uuid":"abc"})"},
      {"today", [](auto& c) { c.today(); }, "GET", "/wendlow/api/v1/me/today", nullptr,
       R"({"day":"2026-07-04","isToday":true,"sections":[]})"},
      {"todayHub", [](auto& c) { c.todayHub(); }, "GET", "/wendlow/api/today", nullptr, "{}"},
      {"me", [](auto& c) { c.me(); }, "GET", "/wendlow/api/v1/me", nullptr, R"({"account":"a","tripit":false})"},
      {"requestCode", [](auto& c) { c.requestCode("a@b.c"); }, "POST", "/wendlow/api/v1/auth/code",
       R"({"email":"a@b.c"})", R"({"ok":true})"},
      {"verifyCode", [](auto& c) { c.verifyCode("a@b.c", "123456"); }, "POST", "/wendlow/api/v1/auth/verify",
       R"({"email":"a@b.c","code":"123456"})", kSession},
      {"magic", [](auto& c) { c.signInWithMagicLink("a@b.c", "m-1"); }, "POST", "/wendlow/api/v1/auth/magic",
       R"({"email":"a@b.c","t":"m-1"})", kSession},
      {"password", [](auto& c) { c.signIn("a@b.c", "pw"); }, "POST", "/wendlow/api/v1/auth/password",
       R"({"email":"a@b.c","password":"pw"})", kSession},
      {"sso", [](auto& c) { c.signInSSO("google", "id-tok"); }, "POST", "/wendlow/api/v1/auth/sso",
       R"({"provider":"google","token":"id-tok"})", kSession},
      {"halvorn", [](auto& c) { c.signInWithHalvorn("sso-1"); }, "POST", "/wendlow/api/v1/auth/halvorn",
       R"({"sso_token":"sso-1"})", kSession},
      {"providers", [](auto& c) { c.ssoProviders(); }, "GET", "/wendlow/api/v1/auth/sso/providers", nullptr,
       R"({"apple":true,"google":false})"},
      {"link", [](auto& c) { c.linkSSO("apple", "id"); }, "POST", "/wendlow/api/v1/me/sso/link",
       R"({"provider":"apple","token":"id"})", R"({"ok":true})"},
      {"setPassword", [](auto& c) { c.setPassword("s3cret"); }, "POST", "/wendlow/api/v1/me/password",
       R"({"password":"s3cret"})", R"({"ok":true})"},
      {"signOut", [](auto& c) { c.signOut(); }, "POST", "/wendlow/api/v1/auth/signout", "{}", R"({"ok":true})"},
      {"delete", [](auto& c) { c.deleteAccount(); }, "DELETE", "/wendlow/api/v1/account", R"({"confirm":"delete"})",
       R"({"ok":true})"},
      {"export", [](auto& c) { c.exportData(); }, "GET", "/wendlow/api/v1/me/export", nullptr, "raw"},
      {"selfTraveler", [](auto& c) { c.setSelfTraveler("me-slug"); }, "POST", "/wendlow/api/v1/me/self-traveler",
       R"({"slug":"me-slug"})", R"({"selfTraveler":null})"},
      {"profile", [](auto& c) { c.updateProfile("Ana"); }, "POST", "/wendlow/api/profile", R"({"name":"Ana"})",
       R"({"ok":true,"name":"Ana"})"},
  };
  for (const auto& c : cases) {
    // The route is set just before the call so `lastRequest()` always belongs to the current row,
    // even when several rows share a path.
    server.route(c.method, c.path, Reply::json(c.reply));
    c.call(client);
    auto seen = server.lastRequest();
    EXPECT_EQ(seen.method, c.method) << c.name;
    EXPECT_EQ(seen.path, c.path) << c.name;
    // None of these calls carries a query string; the query-building calls are checked separately
    // below.
    EXPECT_EQ(seen.query, "") << c.name;
    // With a body, the JSON text must match byte for byte, key order included, and be labelled
    // JSON; signOut counts as having a body because it sends "{}".
    if (c.body) {
      EXPECT_EQ(seen.body, c.body) << c.name;
      EXPECT_EQ(seen.header("content-type"), "application/json") << c.name;
    } else {
      EXPECT_TRUE(seen.body.empty()) << c.name;
      EXPECT_FALSE(seen.hasHeader("content-type")) << c.name;
    }
  }
}

TEST_F(WLClientEndpoints, RepliesAreShapedAsEachCallPromises) {
  server.route("POST", "/wendlow/api/v1/auth/halvorn", Reply::json(kSession));
  AuthSession session = client.signInWithHalvorn("sso");
  EXPECT_EQ(session.token, "new-token");
  // `kSession` has no cid key, so the decoded session leaves it unset.
  EXPECT_FALSE(session.cid);

  server.route("POST", "/wendlow/api/v1/me/self-traveler",
               Reply::json(R"({"selfTraveler":{"slug":"s","name":"Ana","confirmed":true}})"));
  auto self = client.setSelfTraveler("s");
  ASSERT_TRUE(self);
  EXPECT_EQ(self->name, "Ana");

  // The length 11 is passed explicitly because the literal holds an embedded NUL, which the
  // C-string constructor would stop at.
  std::string bytes("PK\x03\x04\0binary", 11);
  server.route("GET", "/wendlow/api/v1/me/export", Reply::text(bytes, 200, "application/zip"));
  EXPECT_EQ(client.exportData(), bytes) << "the export comes back byte for byte";
  // An empty export body is returned as an empty string rather than treated as an error.
  server.route("GET", "/wendlow/api/v1/me/export", Reply::text("", 200, "application/zip"));
  EXPECT_EQ(client.exportData(), "");
}

TEST_F(WLClientEndpoints, ConfirmationRepliesDecodeStrictlyOrLenientlyAsDeclared) {
  // requestCode needs the "ok" key to be present but ignores its value, so false passes while a
  // missing key is a DecodeError.
  server.route("POST", "/wendlow/api/v1/auth/code", Reply::json(R"({"ok":false})"));
  EXPECT_NO_THROW(client.requestCode("a@b.c")) << "\"ok\" is not looked at";
  server.route("POST", "/wendlow/api/v1/auth/code", Reply::json("{}"));
  EXPECT_THROW(client.requestCode("a@b.c"), DecodeError);
  server.route("POST", "/wendlow/api/v1/auth/signout", Reply::json("", 204));
  EXPECT_THROW(client.signOut(), DecodeError) << "an empty reply is no confirmation";

  // deleteAccount maps both a false "ok" and a missing "ok" to this exact server error with status
  // 500.
  const WLError notDeleted = WLError::server("Your data could not be deleted. Try again in a moment.", 500);
  for (const char* reply : {R"({"ok":false})", "{}"}) {
    server.route("DELETE", "/wendlow/api/v1/account", Reply::json(reply));
    try {
      client.deleteAccount();
      ADD_FAILURE() << reply;
    } catch (const WLError& e) {
      EXPECT_EQ(e, notDeleted) << reply;
    }
  }
  server.route("DELETE", "/wendlow/api/v1/account", Reply::json(R"({"ok":true})"));
  EXPECT_NO_THROW(client.deleteAccount());
}

// The order matters: the rejection flag is checked after the sign-in and providers 401s but before
// me(), proving only the session call marks the token.
TEST_F(WLClientEndpoints, RefusedSignInIsNotAnExpiredSession) {
  server.route("POST", "/wendlow/api/v1/auth/password", Reply::error(401, "Wrong e-mail or password."));
  server.route("GET", "/wendlow/api/v1/auth/sso/providers", Reply::error(401, "no"));
  server.route("GET", "/wendlow/api/v1/me", Reply::error(401, "no"));
  try {
    client.signIn("a@b.c", "bad");
    ADD_FAILURE();
  } catch (const WLError& e) {
    EXPECT_EQ(e, WLError::server("Wrong e-mail or password.", 401));
  }
  EXPECT_THROW(client.ssoProviders(), WLError);
  EXPECT_FALSE(WLAuthSignal::isRejected("tok-endpoints"));
  EXPECT_THROW(client.me(), WLError);
  EXPECT_TRUE(WLAuthSignal::isRejected("tok-endpoints"));
}

TEST_F(WLClientEndpoints, RootCallsBuildTheirQueries) {
  server.route("GET", "/wendlow/api/search", Reply::json(R"({"hits":[]})"));
  try {
    // Shows the query encoding: "+" becomes %2B, a space becomes %20, "&" and "=" are escaped, and
    // "é" is sent as its two UTF-8 bytes. Only the query is checked here, so a DecodeError on the
    // reply is tolerated.
    client.search("a+b c&d=é", SearchScope::mine, SearchWhen::past);
  } catch (const DecodeError&) {
    // The reply's shape is the search records' business.
  }
  auto seen = server.lastRequest();
  EXPECT_EQ(seen.query, "q=a%2Bb%20c%26d%3D%C3%A9&scope=mine&when=past");
  try {
    // An empty search text still sends the q key with an empty value.
    client.search("", SearchScope::all, SearchWhen::all);
  } catch (const DecodeError&) {
  }
  EXPECT_EQ(server.lastRequest().query, "q=&scope=all&when=all");

  server.route("POST", "/wendlow/api/tripit/backfill",
               Reply::json(R"({"ok":true,"page":0,"fetched":3,"maxPage":2,"hasMore":true,"total":9})"));
  // The page number travels in the query while the body is an empty JSON object, still labelled as
  // JSON.
  BackfillResult page = client.backfillTripIt(0);
  EXPECT_EQ(page.total, 9);
  seen = server.lastRequest();
  EXPECT_EQ(seen.query, "page=0");
  EXPECT_EQ(seen.body, "{}");
  EXPECT_EQ(seen.header("content-type"), "application/json");
}

}  // namespace
}  // namespace wendlow
