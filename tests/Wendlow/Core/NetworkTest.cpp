// The network pool at the process's end: what is in flight is cancelled and waited for.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Wendlow/Core/Network.h"
#include "WendlowKit/API/Transport.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;

// The drain shuts the shared transport down for good, so it runs in a child process whose exit
// status says what it saw: 0 all well, 2 the request never arrived, 3 the pool did not drain
// while the server still held the answer, 4 the request did not end as cancelled, 5 a new request
// was not refused.
int drainWithARequestInFlight() {
  test::FakeServer server;
  auto release = server.holdReply("GET", "/held", test::Reply::json("{}"));  // ten seconds at most
  HttpRequest request;
  request.url = server.origin() + "/held";
  auto held = startOnNetwork([request] { return Transport::shared().perform(request).status; });
  for (int i = 0; i < 1000 && server.requestCount() == 0; ++i) std::this_thread::sleep_for(10ms);
  if (server.requestCount() == 0) return 2;
  if (!drainNetworkPool(5s)) return 3;
  Outcome<long> outcome = held.result();
  try {
    if (outcome.ok()) return 4;
    std::rethrow_exception(outcome.error);
  } catch (const TransportError& e) {
    if (e.kind() != TransportError::Kind::cancelled) return 4;
  } catch (...) {
    return 4;
  }
  try {
    Transport::shared().perform(request);
    return 5;
  } catch (const TransportError& e) {
    if (e.kind() != TransportError::Kind::cancelled) return 5;
  }
  release();
  return 0;
}

TEST(NetworkPool, DrainCancelsRequestsInFlightAndRefusesNewOnes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(drainWithARequestInFlight()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace wendlow
