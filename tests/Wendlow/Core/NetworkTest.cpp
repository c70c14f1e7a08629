// The network pool at the process's end: transfers in flight are cancelled and their jobs waited for, slow ones
// too within a bound; a job inside a keyring call is left running, and the process then ends without its
// teardown.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "Wendlow/Core/EndOfRun.h"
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

// A job inside a keyring call (which lasts until the bus's time-out when the keyring does not answer) is left
// running by the drain, which says so, however long its bound for slow jobs; a transfer's job in flight beside it
// still ends as cancelled first. Exit status: 0 all well, 2 the request never arrived, 3 the drain said the pool
// was idle, 4 the blocked job had ended, 5 the transfer's job was not over by the drain's end, 6 the drain waited
// on the keyring's job (a hang but for this limit).
int drainBesideAJobThatWaitsOnTheKeyring() {
  test::FakeServer server;
  auto release = server.holdReply("GET", "/held", test::Reply::json("{}"));
  HttpRequest request;
  request.url = server.origin() + "/held";
  auto held = startOnNetwork([request] { return Transport::shared().perform(request).status; });
  auto answer = std::make_shared<std::promise<void>>();
  std::shared_future<void> answered = answer->get_future().share();
  auto waiting = std::make_shared<std::promise<void>>();
  auto stuck = startOnNetwork([answered, waiting] {
    OutsideWait onTheBus;
    waiting->set_value();
    answered.wait();
  });
  waiting->get_future().wait();
  for (int i = 0; i < 1000 && server.requestCount() == 0; ++i) std::this_thread::sleep_for(10ms);
  if (server.requestCount() == 0) return 2;
  auto drained = std::async(std::launch::async, [] { return drainNetworkPool(std::chrono::hours(1)); });
  if (drained.wait_for(120s) != std::future_status::ready) return 6;
  if (drained.get()) return 3;
  if (stuck.isFinished()) return 4;
  if (!held.isFinished()) return 5;
  answer->set_value();
  stuck.waitForFinished();
  release();
  return 0;
}

TEST(NetworkPool, DrainLeavesAJobThatWaitsOnTheKeyring) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(drainBesideAJobThatWaitsOnTheKeyring()), ::testing::ExitedWithCode(0), "");
}

// A job that is only slow (a first load of a library on a busy machine) is waited for, within the drain's bound;
// one that outlasts the bound is left. Exit status: 0 all well, 2 the slow job was left, 3 the bound's job was
// said to have ended, 4 it had ended.
int drainWaitsForSlowJobsWithinItsBound() {
  auto slow = startOnNetwork([] { std::this_thread::sleep_for(600ms); });
  if (!drainNetworkPool() || !slow.isFinished()) return 2;
  auto answer = std::make_shared<std::promise<void>>();
  std::shared_future<void> answered = answer->get_future().share();
  // The transport is shut down for good now; the pool still takes jobs that make no request.
  auto endless = runOnNetworkPool([answered] { answered.wait(); });
  if (drainNetworkPool(300ms)) return 3;
  if (endless.isFinished()) return 4;
  answer->set_value();
  endless.waitForFinished();
  return 0;
}

TEST(NetworkPool, DrainWaitsForASlowJobWithinItsBound) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(drainWaitsForSlowJobsWithinItsBound()), ::testing::ExitedWithCode(0), "");
}

// The end of a process of the app's code (the app, a test runner): a slow job is over before the process's
// teardown begins; a job waiting on the keyring ends the process at once, with the run's status.
TEST(EndOfRun, ASlowJobEndsBeforeTheTeardownAndAKeyringWaitEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto done = std::make_shared<std::atomic<bool>>(false);
        startOnNetwork([done] {
          std::this_thread::sleep_for(600ms);
          done->store(true);
        });
        endOfRun(5);  // ends the process with 5 only when it leaves the job running
        std::_Exit(done->load() ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        auto waiting = std::make_shared<std::promise<void>>();
        auto never = std::make_shared<std::promise<void>>();  // a keyring that never answers
        runOnNetworkPool([waiting, never] {
          OutsideWait onTheBus;
          waiting->set_value();
          never->get_future().wait();
        });
        waiting->get_future().wait();
        endOfRun(7);
        std::_Exit(3);  // not reached: the process has ended
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace wendlow
