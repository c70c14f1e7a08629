#include "WendlowKit/Model/Today.h"

#include <gtest/gtest.h>

#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

using testing::decodeFailure;
using testing::roundTrip;

static_assert(!std::equality_comparable<AheadDay> && !HashableRecord<AheadDay>);

TEST(AheadDay, DecodesStrictlyAndRoundTrips) {
  auto day = decodeJson<AheadDay>(R"({"day":"2025-06-02","trip":"Lisbon","tripUuid":"t1","kinds":["flight","rail"]})");
  EXPECT_EQ(day.id(), "2025-06-02");
  AheadDay back = roundTrip(day);
  EXPECT_EQ(back.day, day.day);
  EXPECT_EQ(back.trip, day.trip);
  EXPECT_EQ(back.tripUuid, day.tripUuid);
  EXPECT_EQ(back.kinds, day.kinds);

  EXPECT_EQ(decodeFailure<AheadDay>(R"({"day":"d","trip":"t","tripUuid":"u"})"), "kinds");
  EXPECT_EQ(decodeFailure<AheadDay>(R"({"day":"d","trip":"t","tripUuid":"u","kinds":null})"), "kinds");
  EXPECT_EQ(decodeFailure<AheadDay>(R"({"day":"d","trip":"t","tripUuid":"u","kinds":["a",1]})"), "kinds[1]");
}

TEST(AheadDay, KindSummary) {
  struct Case {
    std::vector<std::string> kinds;
    const char* expected;
  };
  const Case cases[] = {
      {{"flight", "flight", "lodging-checkin", "rail", "activity"},
       "2 flights \xC2\xB7 1 hotel \xC2\xB7 1 transfer \xC2\xB7 1 plan"},
      {{"restaurant", "car-pickup", "car-dropoff", "transport", "activity", "flight", "activity"},
       "1 flight \xC2\xB7 3 transfers \xC2\xB7 3 plans"},
      {{"lodging-checkout", "note"}, "2 items"},
      {{"note"}, "1 item"},
      {{}, "0 items"},
      {{"flight", "note"}, "1 flight"},
      {{"lodging", "Flight", "flight "}, "3 items"},  // whole texts, exactly
      {{"lodging-checkin", "lodging-checkin"}, "2 hotels"},
  };
  for (const auto& c : cases) EXPECT_EQ((AheadDay{"", "", "", c.kinds}).kindSummary(), c.expected);
}

}  // namespace
}  // namespace wendlow
