// The settings window's calls: the password's "ok", the export's raw bytes, the feed list.
#include <gtest/gtest.h>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/API/WLError.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::FakeServer;
using test::Reply;

// Re-routing the same path between calls lets one client meet four answers in turn: ok true, ok
// false, no "ok" field at all, and a 422.
TEST(SettingsRequests, PasswordReplyOkDecides) {
  FakeServer server;
  WLClient client(server.apiBase(), "tok-pw");
  server.route("POST", "/wendlow/api/v1/me/password", Reply::json(R"({"ok":true})"));
  EXPECT_TRUE(client.setPassword("correct horse"));
  // The password goes out as a JSON object whose only field is "password".
  EXPECT_EQ(server.lastRequest().body, R"({"password":"correct horse"})");
  server.route("POST", "/wendlow/api/v1/me/password", Reply::json(R"({"ok":false})"));
  EXPECT_FALSE(client.setPassword("correct horse"));
  server.route("POST", "/wendlow/api/v1/me/password", Reply::json(R"({})"));
  // A reply without "ok" is not taken as false: setPassword throws DecodeError.
  EXPECT_THROW(client.setPassword("correct horse"), DecodeError);
  server.route("POST", "/wendlow/api/v1/me/password", Reply::error(422, "Too common."));
  EXPECT_THROW(client.setPassword("password1"), WLError);
}

TEST(SettingsRequests, ExportIsReturnedByteForByte) {
  FakeServer server;
  WLClient client(server.apiBase(), "tok-ex");
  // The length 17 takes in the é bytes, the embedded NUL, "tail" and the literal's closing NUL,
  // all of which must come back unchanged.
  const std::string bytes = std::string("{\"a\":\"\xC3\xA9\"}\n\0tail", 17);
  server.route("GET", "/wendlow/api/v1/me/export", Reply::text(bytes, 200, "application/json"));
  EXPECT_EQ(client.exportData(), bytes);
  // An empty export returns an empty string rather than throwing.
  server.route("GET", "/wendlow/api/v1/me/export", Reply::text("", 200, "application/json"));
  EXPECT_EQ(client.exportData(), "");
}

}  // namespace
}  // namespace wendlow
