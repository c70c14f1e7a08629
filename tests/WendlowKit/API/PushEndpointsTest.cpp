/*
 * Tests the push-notification records and the client's push endpoints. The record tests check hex
 * formatting of device tokens, JSON coding of a device registration (where DecodeError's path
 * names the offending key), and how a notification's userInfo turns into a trip deep link. The
 * endpoint cases go through test::runEndpointCases. Each case states the method, URL, request body
 * and canned reply it expects, and holds a lambda that drives WLClient. The last test talks to a
 * FakeServer directly: a 401 marks the token as rejected in WLAuthSignal, and malformed methods
 * are refused before anything is sent.
 */
#include <gtest/gtest.h>

#include "EndpointTable.h"
#include "WendlowKit/API/PushRecords.h"
#include "WendlowKit/API/WLAuthSignal.h"

namespace wendlow {
namespace {

using test::EndpointCase;
using test::kBase;
using test::Reply;

// hex writes two lowercase digits per byte and keeps leading zeros, so 0x00 becomes "00" and 0xAB
// becomes "ab". A string_view's chars are read as bytes, and an empty span gives an empty string.
TEST(PushRecords, TokenHex) {
  const std::uint8_t bytes[] = {0x00, 0xAB, 0x10};
  EXPECT_EQ(PushToken::hex(bytes), "00ab10");
  EXPECT_EQ(PushToken::hex(std::string_view("\xff\x01", 2)), "ff01");
  EXPECT_EQ(PushToken::hex(std::span<const std::uint8_t>()), "");
}

TEST(PushRecords, RegistrationCoding) {
  // platform is not an argument; the registration fills in "ios" on its own.
  PushDeviceRegistration reg("00ab10", PushEnvironment::sandbox, "com.example.app");
  EXPECT_EQ(reg.platform, "ios");
  EXPECT_EQ(encodeValue(reg),
            parseJson(R"({"token":"00ab10","env":"sandbox","platform":"ios","bundle_id":"com.example.app"})"));
  EXPECT_EQ(decodeJson<PushDeviceRegistration>(encodeJson(reg)), reg);
  // Equality includes env: the same fields with production instead of sandbox compare unequal.
  EXPECT_FALSE(decodeJson<PushDeviceRegistration>(
                   R"({"token":"00ab10","env":"production","platform":"ios","bundle_id":"com.example.app"})") == reg);

  struct Broken {
    const char* json;
    const char* path;
  };
  // Each malformed object names the path DecodeError must report. env rejects an unknown name, a
  // different case or a non-string, and a missing or null field is reported under its own key.
  const Broken broken[] = {
      {R"({"token":"t","env":"staging","platform":"ios","bundle_id":"b"})", "env"},
      {R"({"token":"t","env":"Sandbox","platform":"ios","bundle_id":"b"})", "env"},
      {R"({"token":"t","env":1,"platform":"ios","bundle_id":"b"})", "env"},
      {R"({"token":"t","env":"sandbox","platform":"ios"})", "bundle_id"},
      {R"({"env":"sandbox","platform":"ios","bundle_id":"b"})", "token"},
      {R"({"token":"t","env":"sandbox","platform":null,"bundle_id":"b"})", "platform"},
  };
  for (const auto& b : broken) {
    try {
      decodeJson<PushDeviceRegistration>(b.json);
      ADD_FAILURE() << b.json << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), b.path) << b.json;
    }
  }
  EXPECT_THROW(decodeJson<PushDeviceRemoval>("{}"), DecodeError);
  EXPECT_EQ(enumFromRaw<PushEnvironment>("production"), PushEnvironment::production);
  // Only the exact raw name maps; an abbreviation gives nullopt, not a nearby value.
  EXPECT_EQ(enumFromRaw<PushEnvironment>("prod"), std::nullopt);
  EXPECT_EQ(hashOf(PushEnvironment::sandbox), hashOf(PushEnvironment::sandbox));
  EXPECT_NE(hashOf(PushEnvironment::sandbox), hashOf(PushEnvironment::production));
}

TEST(PushRecords, PayloadRoute) {
  struct Case {
    const char* userInfo;
    std::optional<std::string> trip;
  };
  // 64 characters is accepted as a trip id and 65 is refused, as checked below.
  const std::string id64(64, 'a');
  const std::string id65(65, 'a');
  // The accepted ids use letters, digits, '-', '_' and '.', and other keys are ignored. A
  // non-string, null, empty, "..", slashed or non-ASCII trip_uuid gives no route.
  const Case cases[] = {
      {R"({"trip_uuid":"AB-12_x.y"})", "AB-12_x.y"},  {R"({"trip_uuid":"AB-12","day":"2026-01-02","aps":{}})", "AB-12"},
      {R"({"trip_uuid":12})", std::nullopt},          {R"({"trip_uuid":null})", std::nullopt},
      {R"({"trip":"AB-12"})", std::nullopt},          {R"({"trip_uuid":""})", std::nullopt},
      {R"({"trip_uuid":".."})", std::nullopt},        {R"({"trip_uuid":"a/b"})", std::nullopt},
      {R"({"trip_uuid":"caf\u00e9"})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto route = PushPayload::route(parseJson(c.userInfo).as_object());
    if (c.trip) {
      ASSERT_TRUE(route) << c.userInfo;
      EXPECT_EQ(*route, WLDeepLink::Route::trip(*c.trip)) << "a trip route with no day";
    } else {
      EXPECT_FALSE(route) << c.userInfo;
    }
  }
  json::object ok{{"trip_uuid", id64}};
  json::object tooLong{{"trip_uuid", id65}};
  EXPECT_TRUE(PushPayload::route(ok));
  EXPECT_FALSE(PushPayload::route(tooLong));
}

TEST(PushEndpoints, RequestsAndReplies) {
  const std::string registration = R"({"token":"00ab","env":"production","platform":"ios","bundle_id":"b.id"})";
  // Each case lists its name, the expected method, URL and request body, the server's reply, and a
  // lambda that calls the client.
  std::vector<EndpointCase> cases = {
      {"register", "POST", kBase + "push/devices", registration, Reply::json(R"({"ok":true})"),
       [](const WLClient& c) {
         c.registerPushDevice({"00ab", PushEnvironment::production, "b.id"});
       }},
      {"register: a reply without ok is fine", "POST", kBase + "push/devices", registration, Reply::json("{}"),
       [](const WLClient& c) {
         c.registerPushDevice({"00ab", PushEnvironment::production, "b.id"});
       }},
      {"register: a reply that is not an object fails", "POST", kBase + "push/devices", registration, Reply::json("[]"),
       [](const WLClient& c) {
         // The reply must be a JSON object: an empty object passes, while an array throws
         // DecodeError.
         EXPECT_THROW(c.registerPushDevice({"00ab", PushEnvironment::production, "b.id"}), DecodeError);
       }},
      {"unregister sends a DELETE with a JSON body", "DELETE", kBase + "push/devices", R"({"token":"00ab"})",
       Reply::text("not json", 200), [](const WLClient& c) { c.unregisterPushDevice("00ab"); }},
      {"unregister: only the status counts", "DELETE", kBase + "push/devices", R"({"token":"00ab"})",
       Reply::error(404, "no such device"),
       [](const WLClient& c) {
         EXPECT_EQ(test::wlErrorOf([&] { c.unregisterPushDevice("00ab"); }), WLError::server("no such device", 404));
       }},
      {"sendJSON returns the reply bytes unread", "PUT", kBase + "push/devices", R"({"token":"x"})",
       Reply::text("raw bytes", 201),
       [](const WLClient& c) { EXPECT_EQ(c.sendJSON("push/devices", "PUT", PushDeviceRemoval{"x"}), "raw bytes"); }},
  };
  test::runEndpointCases(cases);
}

TEST(PushEndpoints, UnauthorizedRecordsTheTokenAndBadMethodsAreRefused) {
  test::FakeServer server;
  server.route("POST", kBase + "push/devices", Reply::error(401, "expired"));
  const std::string token = "push-token-401";
  WLClient client(server.apiBase(), token);
  EXPECT_EQ(test::wlErrorOf([&] {
              client.registerPushDevice({"00", PushEnvironment::sandbox, "b"});
            }),
            WLError::unauthorized());
  // The 401 both maps to WLError::unauthorized and records the exact token the client used as
  // rejected.
  EXPECT_TRUE(WLAuthSignal::isRejected(token));

  // These methods are empty, lowercase, contain a space, or carry a CRLF, and each throws
  // RequestRefused. A requestCount of 1 afterwards shows only the register call reached the
  // server.
  for (const char* method : {"", "delete", "GET X", "POST\r\nX-Evil: 1"})
    EXPECT_THROW(client.sendJSON("push/devices", method, PushDeviceRemoval{"x"}), RequestRefused) << method;
  EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace wendlow
