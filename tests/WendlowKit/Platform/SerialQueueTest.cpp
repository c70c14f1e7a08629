#include <gtest/gtest.h>

#include <atomic>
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

TEST(SerialQueue, DelayedItemsWaitForTheirDeadline) {
  SerialQueue q("test");
  std::vector<int> order;
  q.asyncAfter(std::chrono::milliseconds(30), [&] { order.push_back(2); });
  q.async([&] { order.push_back(1); });
  q.sync([] {});
  EXPECT_EQ(order, (std::vector<int>{1})) << "the delayed item has not run yet";
}

}  // namespace
}  // namespace wendlow
