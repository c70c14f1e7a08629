#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WendlowKit/Platform/SerialQueue.h"

namespace wendlow {
namespace {

TEST(SerialQueue, RunsItemsOneAtATimeInSubmissionOrder) {
  SerialQueue q("test");
  std::vector<int> order;
  std::atomic<int> running{0};
  bool overlapped = false;
  for (int i = 0; i < 200; ++i)
    q.async([&, i] {
      if (running.fetch_add(1) != 0) overlapped = true;
      order.push_back(i);
      running.fetch_sub(1);
    });
  bool onQueue = false;
  q.sync([&] { onQueue = q.isCurrent(); });
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(onQueue);
  EXPECT_FALSE(q.isCurrent());
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

// Deadlines far apart from any scheduling delay: one an hour away, one that has passed when it is read.
TEST(SerialQueue, DelayedItemsWaitForTheirDeadline) {
  SerialQueue q("test");
  std::vector<int> order;
  q.asyncAfter(std::chrono::hours(1), [&] { order.push_back(3); });
  q.async([&] { order.push_back(1); });
  q.sync([] {});
  EXPECT_EQ(order, (std::vector<int>{1})) << "the delayed item has not run yet";
  std::atomic<bool> due{false};
  q.asyncAfter(std::chrono::milliseconds(1), [&] {
    order.push_back(2);
    due = true;
  });
  for (int i = 0; i < 6000 && !due; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  q.sync([] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2})) << "the item whose deadline passed ran, before the one an hour away";
}

bool inFlightOutside(const std::string& label) {
  auto labels = SerialQueue::outsideWorkInFlight();
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

TEST(SerialQueue, ALocalQueueRunsEveryItemAlreadyDueBeforeItGoes) {
  std::vector<int> order;
  {
    SerialQueue q("test");
    std::promise<void> go;
    std::shared_future<void> started = go.get_future().share();
    q.async([started] { started.wait(); });
    for (int i = 0; i < 5; ++i) q.async([&order, i] { order.push_back(i); });
    q.asyncAfter(std::chrono::hours(1), [&order] { order.push_back(-1); });
    go.set_value();
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4})) << "the items due ran; the one an hour away did not";
}

// A keychain call may wait for the bus's time-out, or longer: an outside queue that goes (as at the process's
// end) does not wait for it, drops what has not begun, and the call still counts as work in flight until it
// returns.
TEST(SerialQueue, AnOutsideQueueGoesWithoutWaitingForTheItemItRuns) {
  const std::string label = "outside-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(&label));
  std::promise<void> answer, began;
  std::shared_future<void> answered = answer.get_future().share();
  std::atomic<bool> returned{false}, laterRan{false};
  auto queue = std::make_unique<SerialQueue>(label, SerialQueue::Waits::outside);
  EXPECT_FALSE(inFlightOutside(label)) << "an idle queue has nothing in flight";
  queue->async([&, answered] {
    began.set_value();
    answered.wait();
    returned = true;
  });
  queue->async([&] { laterRan = true; });
  began.get_future().wait();
  EXPECT_TRUE(inFlightOutside(label));

  // The destructor returns while the item still waits (one that joined the worker would never return here).
  auto gone = std::async(std::launch::async, [&] { queue.reset(); });
  const bool goneFirst = gone.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(goneFirst) << "the queue waited for the item it runs";
  EXPECT_FALSE(returned);
  EXPECT_TRUE(inFlightOutside(label)) << "the item still runs on the worker of the queue that went";

  answer.set_value();
  gone.wait();
  for (int i = 0; i < 6000 && inFlightOutside(label); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(inFlightOutside(label)) << "the item returned";
  EXPECT_TRUE(returned);
  EXPECT_FALSE(laterRan) << "an item not begun when the queue went was dropped";
}

TEST(SerialQueue, OnlyOutsideQueuesCountAsWorkInFlight) {
  SerialQueue local("local-test");
  std::promise<void> go, began;
  std::shared_future<void> released = go.get_future().share();
  local.async([&, released] {
    began.set_value();
    released.wait();
  });
  began.get_future().wait();
  EXPECT_FALSE(inFlightOutside("local-test")) << "a local queue's item is waited for, never left";
  go.set_value();
}

}  // namespace
}  // namespace wendlow
