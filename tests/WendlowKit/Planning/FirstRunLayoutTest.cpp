/*
 * Checks how FirstRunLayout flattens a circle's shared groups into sharer and trip pairs, and when
 * those pairs lead the first-run layout.
 */
#include "WendlowKit/Planning/FirstRunLayout.h"

#include <gtest/gtest.h>

namespace wendlow {
namespace {

// Wraps the given JSON as the shared value of an otherwise empty circle.
CircleStatus circleOf(const char* shared) {
  return decodeJson<CircleStatus>(std::string(R"({"connections":[],"inbound":[],"public":false,"shared":)") + shared +
                                  "}");
}

std::vector<std::string> describe(const std::vector<SharedTripPair>& pairs) {
  std::vector<std::string> out;
  for (const SharedTripPair& p : pairs) out.push_back(p.sharedBy + ":" + p.trip.uuid);
  return out;
}

TEST(FirstRunLayout, SharedTripsPairEveryTripWithItsSharerInOrder) {
  const CircleStatus circle =
      circleOf(R"([{"account":"a","sharedBy":"Ana","trips":[{"uuid":"t1","name":"Rome","url":"u1"},)"
               R"({"uuid":"t2","name":"Oslo","url":"u2","location":"Norway"}]},)"
               R"({"account":"e","sharedBy":"Eve","trips":[]},)"
               R"({"account":"b","sharedBy":"Bo","trips":[{"uuid":"t1","name":"Rome","url":"u1"}]}])");
  // Pairs follow group order and then trip order within a group; the same trip under two sharers
  // yields two pairs.
  const auto pairs = FirstRunLayout::sharedTrips(circle);
  EXPECT_EQ(describe(pairs), (std::vector<std::string>{"Ana:t1", "Ana:t2", "Bo:t1"}))
      << "a group without trips adds nothing; a trip shared twice is listed twice";
  EXPECT_EQ(pairs[1].trip.location, std::optional<std::string>("Norway"));

  struct Case {
    const char* name;
    std::int64_t own;
    std::optional<CircleStatus> circle;
    std::vector<std::string> expected;
  };
  // The shared trips lead only with zero own trips; one or a negative count of own trips, no
  // circle, or a null shared list give none.
  const Case cases[] = {
      {"no trips of one's own", 0, circle, {"Ana:t1", "Ana:t2", "Bo:t1"}},
      {"one trip of one's own", 1, circle, {}},
      {"a negative count", -1, circle, {}},
      {"no circle", 0, std::nullopt, {}},
      {"a circle whose shared is null", 0, circleOf("null"), {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(FirstRunLayout::leadingSharedTrips(c.own, c.circle)), c.expected) << c.name;
}

}  // namespace
}  // namespace wendlow
