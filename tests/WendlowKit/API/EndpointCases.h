#pragma once
// A table runner for endpoint methods: each case names the call, what must go out (method, path
// under the API base, JSON body) and what the call makes of a 200 reply.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Clock/Clock.h"
#include "support/FakeServer.h"

namespace wendlow::testing {

struct EndpointCase {
  std::string name;
  std::function<std::string(const WLClient&)> call;  // the result in text form
  std::string method;
  std::string path;                 // under the API base, as sent
  std::optional<std::string> body;  // JSON, compared parsed; none: no body and no Content-Type
  std::string reply;                // a 200 answer
  std::string result;               // JSON texts are compared parsed
};

inline bool looksLikeJson(const std::string& s) { return !s.empty() && (s.front() == '{' || s.front() == '['); }

inline void expectSameResult(const std::string& actual, const std::string& expected) {
  if (looksLikeJson(expected) && looksLikeJson(actual))
    EXPECT_EQ(parseJson(actual), parseJson(expected)) << actual;
  else
    EXPECT_EQ(actual, expected);
}

inline void runEndpointCases(const std::vector<EndpointCase>& cases) {
  const FixedClock clock(std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{12});
  test::FakeServer server;
  WLClient client(server.apiBase(), "tok", &clock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every request gets this case's reply; where it went is checked below.
    server.clearRequests();
    server.setFallback([reply = c.reply](const test::RecordedRequest&) { return test::Reply::json(reply); });
    const std::string path = "/wendlow/api/v1/" + c.path;
    try {
      expectSameResult(c.call(client), c.result);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "threw: " << e.what();
      continue;
    }
    ASSERT_EQ(server.requestCount(), 1u);
    auto seen = server.lastRequest();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.path, path);
    EXPECT_EQ(seen.query, "");
    EXPECT_EQ(seen.header("authorization"), "Bearer tok");
    EXPECT_EQ(seen.header("x-reader-day"), "2025-03-14");
    if (c.body) {
      EXPECT_EQ(seen.header("content-type"), "application/json");
      EXPECT_EQ(parseJson(seen.body), parseJson(*c.body)) << seen.body;
    } else {
      EXPECT_TRUE(seen.body.empty());
      EXPECT_FALSE(seen.hasHeader("content-type"));
    }
  }
}

/// Runs `call` and hands back what it threw (nothing when it returned).
template <class E, class F>
std::optional<E> thrown(F&& call) {
  try {
    call();
  } catch (const E& e) {
    return e;
  }
  return std::nullopt;
}

}  // namespace wendlow::testing
