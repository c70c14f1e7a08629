/*
 * Checks LifeList decoding, where each section (lived places, wanted dreams, counts, span and
 * hasHistory) falls back to its own default without affecting the others, and WantedDream's
 * standing, derived from its matchable and visited fields. Encoding leaves out absent optionals,
 * and records must round-trip unchanged.
 */
#include "WendlowKit/Planning/LifeList.h"

#include <gtest/gtest.h>

#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

using testing::encodedObject;
using testing::roundTrip;

// LifeList has no equality, so its tests compare its parts; WantedDream compares and hashes by
// value.
static_assert(!std::equality_comparable<LifeList>);
static_assert(std::equality_comparable<WantedDream> && HashableRecord<WantedDream>);

// kPlace is the JSON form of lisbon, so decoded places can be compared with it.
const char* kPlace = R"({"key":"lis","label":"Lisbon","visits":2,"firstISO":"2019-05-01","lastISO":"2023-06-02"})";
const LivedPlace lisbon{"lis", "Lisbon", 2, "2019-05-01", "2023-06-02"};

TEST(LifeList, AnEmptyObjectDecodesToNothing) {
  // Every section is optional, so an empty object gives empty lists, zero counts, no span and no
  // history; a non-object still throws.
  auto l = decodeJson<LifeList>("{}");
  EXPECT_TRUE(l.lived.empty());
  EXPECT_TRUE(l.wanted.empty());
  EXPECT_EQ(l.counts, (LifeListCounts{0, 0, 0, 0, 0}));
  EXPECT_FALSE(l.span);
  EXPECT_FALSE(l.hasHistory);
  EXPECT_THROW(decodeJson<LifeList>("[]"), DecodeError);
}

TEST(LifeList, EachSectionFallsBackOnItsOwn) {
  // Each section here has one fault: the second place lacks visits, the wanted count is text, span
  // lacks lastISO and hasHistory is text. Only wanted is valid.
  const std::string text = std::string(R"({"lived":[)") + kPlace +
                           R"(,{"key":"x","label":"X","firstISO":"a","lastISO":"b"}],)"
                           R"("wanted":[{"dreamId":"d1","title":"Kyoto"},{"dreamId":"d2","title":"Oslo"}],)"
                           R"("counts":{"placesLived":1,"tripsLived":2,"wanted":"2","wantedRevisits":0,)"
                           R"("wantedUnmatchable":0},"span":{"firstISO":"2019"},"hasHistory":"yes"})";
  auto l = decodeJson<LifeList>(text);
  EXPECT_TRUE(l.lived.empty()) << "one place without visits empties the list";
  ASSERT_EQ(l.wanted.size(), 2u) << "wanted decodes in full";
  EXPECT_EQ(l.counts, (LifeListCounts{0, 0, 0, 0, 0})) << "one bad count zeroes all five";
  EXPECT_FALSE(l.span);
  EXPECT_FALSE(l.hasHistory);

  // Now only wanted is bad, its second dream lacking a title, and every other section decodes in
  // full.
  auto badWanted = decodeJson<LifeList>(std::string(R"({"lived":[)") + kPlace +
                                        R"(],"wanted":[{"dreamId":"d1","title":"K"},{"dreamId":"d2"}],)"
                                        R"("span":{"firstISO":"a","lastISO":"b"},"hasHistory":true,)"
                                        R"("counts":{"placesLived":1,"tripsLived":2,"wanted":3,"wantedRevisits":4,)"
                                        R"("wantedUnmatchable":5}})");
  EXPECT_TRUE(badWanted.wanted.empty());
  ASSERT_EQ(badWanted.lived.size(), 1u);
  EXPECT_EQ(badWanted.lived[0], lisbon);
  // The counts take the order placesLived, tripsLived, wanted, wantedRevisits, wantedUnmatchable.
  EXPECT_EQ(badWanted.counts, (LifeListCounts{1, 2, 3, 4, 5}));
  EXPECT_EQ(badWanted.span, (LifeListSpan{"a", "b"}));
  EXPECT_TRUE(badWanted.hasHistory);
}

TEST(WantedDream, FallbacksVisitedAndStanding) {
  // kind keeps any text as sent and defaults to place only when missing; the other optional texts
  // default to empty.
  auto bare = decodeJson<WantedDream>(R"({"dreamId":"d","title":"T","kind":"Hotel"})");
  EXPECT_EQ(bare, (WantedDream{"d", "", "", "T", "", "", "Hotel", std::nullopt, false})) << "kind is kept as sent";
  EXPECT_EQ(decodeJson<WantedDream>(R"({"dreamId":"d","title":"T"})").kind, "place");

  struct Case {
    const char* extra;
    WantedDream::Standing expected;
  };
  // A visited value that decodes as a place gives lived even when matchable is false; otherwise
  // matchable true gives notYet, and a missing or non-bool matchable gives unchecked. An empty
  // visited object is not a place and counts as absent.
  const Case cases[] = {
      {R"("visited":{},"matchable":true)", WantedDream::Standing::notYet()},
      {R"("visited":{})", WantedDream::Standing::unchecked()},
      {R"("matchable":"true")", WantedDream::Standing::unchecked()},
      {R"("matchable":false,"visited":)", WantedDream::Standing::lived(lisbon)},
  };
  for (const Case& c : cases) {
    std::string text = std::string(R"({"dreamId":"d","title":"T",)") + c.extra;
    // An extra that ends in a colon takes kPlace as its visited value.
    if (text.back() == ':') text += kPlace;
    auto d = decodeJson<WantedDream>(text + "}");
    EXPECT_EQ(d.standing(), c.expected) << text;
  }

  // An absent visited writes no key, while the id and text keys are always written under their
  // camel-case names.
  auto o = encodedObject(bare);
  EXPECT_FALSE(o.contains("visited"));
  EXPECT_TRUE(o.contains("dreamId") && o.contains("boardId") && o.contains("imageUrl"));
  EXPECT_EQ(roundTrip(bare), bare);
  WantedDream matched{"d", "b", "B", "T", "L", "I", "hotel", lisbon, true};
  EXPECT_EQ(roundTrip(matched), matched);

  // A missing title fails the whole decode.
  EXPECT_THROW(decodeJson<WantedDream>(R"({"dreamId":"d"})"), DecodeError);
}

TEST(LifeList, EncodingLeavesOutAnAbsentSpan) {
  LifeList l{{lisbon}, {}, {1, 1, 0, 0, 0}, std::nullopt, true};
  auto o = encodedObject(l);
  EXPECT_FALSE(o.contains("span"));
  auto back = roundTrip(l);
  EXPECT_EQ(back.lived, l.lived);
  EXPECT_EQ(back.counts, l.counts);
  EXPECT_TRUE(back.hasHistory);
}

}  // namespace
}  // namespace wendlow
