// The lane documents go out in: one at a time, in the order queued, an upload that fails or gives up
// while it waits never holding up the rest.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WendlowKit/Documents/WLUploadLane.h"

namespace wendlow {
namespace {

TEST(WLUploadLane, UploadsTakeTurnsInTheOrderQueued) {
  WLUploadLane lane;
  std::vector<std::string> started;
  auto queue = [&](const std::string& name) { return lane.enqueue([&started, name] { started.push_back(name); }); };

  const auto a = queue("a");
  EXPECT_EQ(started, std::vector<std::string>{"a"}) << "a free lane starts the upload at once";
  const auto b = queue("b");
  const auto c = queue("c");
  const auto d = queue("d");
  EXPECT_EQ(started, std::vector<std::string>{"a"});
  EXPECT_EQ(lane.running(), a);
  EXPECT_EQ(lane.waiting(), 3u);

  // "c" gives up while it waits (its file could not be read): it never starts, and holds nobody up.
  lane.end(c);
  EXPECT_EQ(lane.waiting(), 2u);
  lane.end(a);  // "a" failed: "b" goes on all the same
  EXPECT_EQ(started, (std::vector<std::string>{"a", "b"}));
  lane.end(a);  // an ended turn, again: nothing changes
  lane.end(c);
  EXPECT_EQ(lane.running(), b);
  lane.end(b);
  EXPECT_EQ(started, (std::vector<std::string>{"a", "b", "d"}));
  lane.end(d);
  EXPECT_FALSE(lane.running());
  EXPECT_EQ(lane.waiting(), 0u);

  // Free again: the next one starts at once.
  const auto e = queue("e");
  EXPECT_EQ(lane.running(), e);
  lane.end(e);
}

// An upload that ends within its own start (it fails before anything is sent) passes the turn on; a
// long queue of them runs through, in order.
TEST(WLUploadLane, AnUploadThatEndsAsItStartsPassesTheTurnOn) {
  WLUploadLane lane;
  std::vector<int> started;
  const auto first = lane.enqueue([] {});
  constexpr int many = 20000;
  for (int i = 0; i < many; ++i) {
    auto ticket = std::make_shared<WLUploadLane::Ticket>(0);
    *ticket = lane.enqueue([&lane, &started, i, ticket] {
      started.push_back(i);
      lane.end(*ticket);
    });
  }
  EXPECT_TRUE(started.empty());
  lane.end(first);
  ASSERT_EQ(started.size(), static_cast<std::size_t>(many));
  for (int i = 0; i < many; ++i) ASSERT_EQ(started[static_cast<std::size_t>(i)], i);
  EXPECT_FALSE(lane.running());
}

}  // namespace
}  // namespace wendlow
