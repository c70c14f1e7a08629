// The network pool at the process's end: transfers in flight are cancelled and their jobs waited for; a job
// that waits on something else (a keyring call) is left running.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "Wendlow/Core/Network.h"
#include "WendlowKit/API/Transport.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;

// The drain shuts the shared transport down for good, so it runs in a child process whose exit
// status says what it saw: 0 all well, 2 the requests never arrived, 3 the pool did not drain
// while the server still held the answers, 4 the request did not end as cancelled, 5 a new request
// was not refused. Several requests are held, so that the drain sees them end one after another.
int drainWithARequestInFlight() {
  test::FakeServer server;
  auto release = server.holdReply("GET", "/held", test::Reply::json("{}"));  // ten seconds at most
  HttpRequest request;
  request.url = server.origin() + "/held";
  auto held = startOnNetwork([request] { return Transport::shared().perform(request).status; });
  for (int i = 0; i < 3; ++i) startOnNetwork([request] { Transport::shared().perform(request); });
  for (int i = 0; i < 1000 && server.requestCount() < 4; ++i) std::this_thread::sleep_for(10ms);
  if (server.requestCount() < 4) return 2;
  if (!drainNetworkPool()) return 3;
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

// A job that waits on no transfer (as a keyring call waits on a keyring that does not answer) is left
// running by the drain, which says so; a transfer's job in flight beside it still ends as cancelled first.
// Exit status: 0 all well, 2 the request never arrived, 3 the drain said the pool was idle, 4 the blocked
// job had ended, 5 the transfer's job was not over by the drain's end.
int drainBesideAJobThatWaitsOnNoTransfer() {
  test::FakeServer server;
  auto release = server.holdReply("GET", "/held", test::Reply::json("{}"));
  HttpRequest request;
  request.url = server.origin() + "/held";
  auto held = startOnNetwork([request] { return Transport::shared().perform(request).status; });
  auto answer = std::make_shared<std::promise<void>>();
  std::shared_future<void> answered = answer->get_future().share();
  auto stuck = startOnNetwork([answered] { answered.wait(); });
  for (int i = 0; i < 1000 && server.requestCount() == 0; ++i) std::this_thread::sleep_for(10ms);
  if (server.requestCount() == 0) return 2;
  if (drainNetworkPool()) return 3;
  if (stuck.isFinished()) return 4;
  if (!held.isFinished()) return 5;
  answer->set_value();
  stuck.waitForFinished();
  release();
  return 0;
}

TEST(NetworkPool, DrainLeavesAJobThatWaitsOnNoTransfer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(drainBesideAJobThatWaitsOnNoTransfer()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace wendlow
