/*
 * Checks the live-activity calls sent through WLClient to a FakeServer. Each call's method, path,
 * headers and JSON body are checked, plan instants must round to whole epoch seconds, and plan ids
 * must be percent-encoded in DELETE paths. The server's lastRequest and requestCount show what was
 * sent, so refused or unencodable input can be shown to send nothing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Glance/LiveActivityCalls.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;

const std::string base = "/wendlow/api/v1/";

// Times are 10.5 s, 20.4 s and 15 s after the epoch, with boundaries at 10.5 s and 10.4 s, so
// rounding in both directions shows up in the body.
TripActivityPlan plan() {
  const Instant epoch{};
  return TripActivityPlan{"T1:2026-06-01:f",
                          "T1",
                          "Porto",
                          epoch + 10500ms,
                          epoch + 20400ms,
                          epoch + 15000ms,
                          TripActivityState("Porto", "T1", {}, 5, "boarding"),
                          {epoch + 10500ms, epoch + 10400ms}};
}

TEST(LiveActivityCalls, BodiesPathsAndReplies) {
  test::FakeServer server;
  // A reply of ok:false is still accepted; as the second test shows, only the reply's shape is
  // checked.
  server.route("POST", base + "me/live-activity*", test::Reply::json(R"({"ok":false})"));
  server.route("DELETE", base + "me/live-activity/plan/*", test::Reply::json(R"({"ok":true})"));
  WLClient client(server.apiBase(), std::string("la-token"));

  uploadLiveActivityPlan(client, plan());
  auto sent = server.lastRequest();
  EXPECT_EQ(sent.path, base + "me/live-activity/plan");
  EXPECT_EQ(sent.header("authorization"), "Bearer la-token");
  EXPECT_EQ(sent.header("content-type"), "application/json");
  const json::value upload = parseJson(sent.body);
  // startAt 10.5 s becomes 11, and the second boundary 10.4 s becomes 10.
  EXPECT_EQ(upload.at("startAt").to_number<double>(), 11) << "10.5 s rounds away from zero";
  EXPECT_EQ(upload.at("boundaries").at(1).to_number<double>(), 10);
  // The attributes carry only the trip's uuid and name.
  EXPECT_EQ(upload.at("attributes"), parseJson(R"({"tripUuid":"T1","tripName":"Porto"})"));

  TripActivityState other("Lisbon", "T1", {}, 9, "departure");
  // The registration sends the given content state but the plan's times (endAt 20.4 s becomes 20).
  registerLiveActivity(client, TripActivityRegistration("A1", "push", "sandbox", plan(), other));
  const json::value reg = parseJson(server.lastRequest().body);
  EXPECT_EQ(reg.at("content").at("trip"), "Lisbon") << "the given content, the plan's times";
  EXPECT_EQ(reg.at("endAt").to_number<double>(), 20);

  endLiveActivity(client, "A1");
  EXPECT_EQ(parseJson(server.lastRequest().body), parseJson(R"({"activityId":"A1"})"));
  // A missing device is left out of the body, not sent as null.
  sendLiveActivityStartToken(client, "tok", "production", std::nullopt);
  EXPECT_EQ(parseJson(server.lastRequest().body), parseJson(R"({"token":"tok","env":"production"})"));
  sendLiveActivityStartToken(client, "tok", "sandbox", "mac-1");
  EXPECT_EQ(server.lastRequest().path, base + "me/live-activity/start-token");
  EXPECT_EQ(parseJson(server.lastRequest().body).at("device"), "mac-1");

  // Letters, digits and -_.~ pass through. Everything else, including /, space, :, ?, #, ;, % and
  // non-ASCII bytes, is percent-encoded byte by byte in uppercase hex, so a window suffix like #w1
  // stays in the path segment.
  const std::pair<const char*, const char*> ids[] = {{"a/b c", "a%2Fb%20c"},
                                                     {"x:y", "x%3Ay"},
                                                     {"p?q#r", "p%3Fq%23r"},
                                                     {"ab-1_2.3~", "ab-1_2.3~"},
                                                     {"T1:2026-06-01:f#w1", "T1%3A2026-06-01%3Af%23w1"},
                                                     {"a;b%", "a%3Bb%25"},
                                                     {"caf\xC3\xA9", "caf%C3%A9"}};
  for (const auto& [id, encoded] : ids) {
    deleteLiveActivityPlan(client, id);
    EXPECT_EQ(server.lastRequest().method, "DELETE");
    EXPECT_EQ(server.lastRequest().path, base + "me/live-activity/plan/" + encoded) << id;
    EXPECT_TRUE(server.lastRequest().body.empty());
  }
  const std::size_t before = server.requestCount();
  // "", "." and ".." would empty or move the path segment, so they throw RequestRefused before any
  // request is made.
  for (const char* refused : {"", ".", ".."}) EXPECT_THROW(deleteLiveActivityPlan(client, refused), RequestRefused);
  EXPECT_EQ(server.requestCount(), before);
}

TEST(LiveActivityCalls, FailuresAndReplyShape) {
  test::FakeServer server;
  WLClient client(server.apiBase(), std::string("la-401"));
  // A reply that is not an object, or whose ok is missing or not a boolean, throws DecodeError.
  for (const char* reply : {"{}", R"({"ok":"yes"})", "[]"}) {
    server.route("POST", base + "me/live-activity/end", test::Reply::json(reply));
    EXPECT_THROW(endLiveActivity(client, "A"), DecodeError) << reply;
  }
  // An HTTP 500 surfaces as a WLError of kind server carrying the status.
  server.route("POST", base + "me/live-activity/end", test::Reply::error(500, "Plans are paused."));
  try {
    endLiveActivity(client, "A");
    FAIL();
  } catch (const WLError& e) {
    EXPECT_EQ(e.kind(), WLError::Kind::server);
    EXPECT_EQ(e.status(), 500);
  }
  server.route("DELETE", base + "me/live-activity/plan/*", test::Reply::error(401, "no"));
  EXPECT_THROW(deleteLiveActivityPlan(client, "p"), WLError);
  // A 401 marks this client's token as rejected in WLAuthSignal, looked up by the token text.
  EXPECT_TRUE(WLAuthSignal::isRejected("la-401"));

  TripActivityPlan broken = plan();
  // NaN has no JSON form, so encoding throws EncodeError before anything is sent.
  broken.state.updated = std::nan("");
  const std::size_t before = server.requestCount();
  EXPECT_THROW(uploadLiveActivityPlan(client, broken), EncodeError);
  EXPECT_EQ(server.requestCount(), before) << "nothing is sent";
}

}  // namespace
}  // namespace wendlow
