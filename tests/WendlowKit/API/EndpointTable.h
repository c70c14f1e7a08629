#pragma once
// A table runner for endpoint methods: each case makes one call against the fake server and
// checks what went over the wire (method, raw path, headers, body compared as parsed JSON) and
// what the call gave back.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Coding/Json.h"
#include "support/FakeServer.h"

namespace wendlow::test {

inline constexpr const char* kToken = "tok-123";
inline const std::string kBase = "/wendlow/api/v1/";

struct EndpointCase {
  std::string name;
  std::string method;
  std::string path;                 // raw, as it reaches the server
  std::optional<std::string> body;  // expected JSON, compared parsed; nothing for a request without a body
  Reply reply;
  /// Makes the call and checks its result (or its error).
  std::function<void(const WLClient&)> call;
  std::string query = {};
};

inline void runEndpointCases(const std::vector<EndpointCase>& cases) {
  FakeServer server;
  const WLClient client(server.apiBase(), std::string(kToken));
  for (const EndpointCase& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    server.route(c.method, c.path, c.reply);
    c.call(client);
    ASSERT_EQ(server.requestCount(), 1u);
    RecordedRequest seen = server.lastRequest();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.path, c.path);
    EXPECT_EQ(seen.query, c.query);
    EXPECT_EQ(seen.header("authorization"), std::string("Bearer ") + kToken);
    EXPECT_TRUE(seen.hasHeader("x-reader-day"));
    if (c.body) {
      EXPECT_EQ(seen.header("content-type"), "application/json");
      EXPECT_EQ(parseJson(seen.body), parseJson(*c.body)) << seen.body;
    } else {
      EXPECT_FALSE(seen.hasHeader("content-type"));
      EXPECT_TRUE(seen.body.empty());
    }
  }
}

/// Runs `f` and returns the WLError it throws; fails the test when it throws nothing or something else.
template <class F>
WLError wlErrorOf(F&& f) {
  try {
    f();
  } catch (const WLError& e) {
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "threw something else: " << e.what();
    return WLError::badResponse();
  }
  ADD_FAILURE() << "did not throw";
  return WLError::badResponse();
}

}  // namespace wendlow::test
