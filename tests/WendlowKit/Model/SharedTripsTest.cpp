/*
 * Tests SharedGroup and SharedTripRef: decoding, encoding back, equality and hashing. Unknown keys
 * are ignored, absent or null optionals stay absent, and a missing or mistyped required key fails
 * the whole group with a path to it.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "WendlowKit/Model/RecordChecks.h"
#include "WendlowKit/Model/SharedTrips.h"

namespace wendlow {
namespace {

static_assert(std::equality_comparable<SharedTripRef> && HashableRecord<SharedTripRef>);
static_assert(std::equality_comparable<SharedGroup> && HashableRecord<SharedGroup>);

using testing::decodeFailurePath;

TEST(SharedTrips, DecodeEncodeAndCompare) {
  // The unknown "extra" key is skipped, and a null end reads the same as a missing one.
  const auto g = decodeJson<SharedGroup>(
      R"({"account":"acc-1","sharedBy":"Ann Lee","extra":1,"trips":[)"
      R"({"uuid":"t1","name":"Lisbon","url":"https://x/t1"},)"
      R"({"uuid":"t2","name":"Oslo","start":"2026-06-01","end":null,"location":"Norway","url":"https://x/t2"}]})");
  EXPECT_EQ(g.id(), "acc-1");
  ASSERT_EQ(g.trips.size(), 2u);
  EXPECT_EQ(g.trips[0].id(), "t1");
  EXPECT_FALSE(g.trips[0].start);
  EXPECT_FALSE(g.trips[0].end);
  EXPECT_FALSE(g.trips[0].location);
  EXPECT_EQ(g.trips[1].start, "2026-06-01");
  EXPECT_FALSE(g.trips[1].end);

  const json::value written = encodeValue(g);
  // Only the three known keys are written, so extra is not preserved, and absent optionals are
  // left out.
  EXPECT_EQ(written.as_object().size(), 3u) << "exactly account, sharedBy and trips";
  EXPECT_FALSE(written.at("trips").at(0).as_object().contains("start"));
  EXPECT_EQ(decodeJson<SharedGroup>(json::serialize(written)), g);

  SharedGroup reordered = g;
  std::swap(reordered.trips[0], reordered.trips[1]);
  // Trip order counts in equality, and an empty location differs from an absent one.
  EXPECT_NE(reordered, g);
  SharedGroup empty = g;
  empty.trips[0].location = "";
  EXPECT_NE(empty, g) << "an empty location differs from none";
  // g twice plus the reordered group leaves two distinct entries.
  std::unordered_set<SharedGroup> set{g, g, reordered};
  EXPECT_EQ(set.size(), 2u);
}

// A null trips fails just like a missing one, and start must be text when present.
TEST(SharedTrips, MissingRequiredKeysFailTheGroup) {
  struct Case {
    const char* json;
    const char* path;
  };
  const Case cases[] = {
      {R"({"sharedBy":"A","trips":[]})", "account"},
      {R"({"account":"a","sharedBy":"A"})", "trips"},
      {R"({"account":"a","sharedBy":"A","trips":null})", "trips"},
      {R"({"account":"a","sharedBy":"A","trips":[{"uuid":"t","name":"n"}]})", "trips[0].url"},
      {R"({"account":"a","sharedBy":"A","trips":[{"uuid":"t","name":"n","url":"u","start":5}]})", "trips[0].start"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeFailurePath([&] { decodeJson<SharedGroup>(c.json); }), c.path) << c.json;
}

}  // namespace
}  // namespace wendlow
