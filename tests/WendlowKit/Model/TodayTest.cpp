/*
 * Checks the Today response model and its AheadDay records. Decoding is strict: a bad field
 * anywhere fails the whole answer, and decodeFailure reports the dotted and indexed path of the
 * failing field. The optional upcoming and leaveBy fields keep "absent" apart from "empty". Round
 * trips go through the RecordChecks helpers. The static asserts pin these records as having
 * neither equality nor hashing, so values are compared field by field. AheadDay's kindSummary
 * turns plan kinds into a short count text.
 */
#include "WendlowKit/Model/Today.h"

#include <gtest/gtest.h>

#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

using testing::decodeFailure;
using testing::roundTrip;

// Because these types have no ==, the round-trip tests below compare members individually instead
// of whole values.
static_assert(!std::equality_comparable<AheadDay> && !HashableRecord<AheadDay>);
static_assert(!std::equality_comparable<TodaySection> && !HashableRecord<TodaySection>);
static_assert(!std::equality_comparable<TodayResponse> && !HashableRecord<TodayResponse>);

constexpr const char* kTrip =
    R"({"uuid":"t1","name":"Lisbon","start":"2025-06-01","end":"2025-06-08","location":"Portugal",)"
    R"("imageUrl":"","isPast":false,"intl":false})";

constexpr const char* kItem =
    R"({"kind":"flight","objUuid":"o1","seq":1,"title":"Flight to Lisbon","sub":"JFK \u2192 LIS",)"
    R"("startEpoch":1748800800000,"startLocalTime":"6:20 PM","endLocalTime":"","dayISO":"2025-06-01","tz":"UTC",)"
    R"("location":"","confirmation":"ABC","travelers":["Ana"],"details":[["Seat","3A"]],"notes":""})";

// Builds a one-section reply around kTrip holding the given item. tail is spliced before the final
// brace, so a non-empty tail must begin with a comma.
std::string todayReply(const std::string& item, const std::string& tail) {
  return R"({"day":"2025-06-01","isToday":true,"sections":[{"trip":)" + std::string(kTrip) + R"(,"items":[)" + item +
         "]}]" + tail + "}";
}

TEST(TodayResponse, RoundTripsFieldByField) {
  auto today = decodeJson<TodayResponse>(todayReply(
      kItem, R"(,"leaveBy":"Leave by 3:10 PM","upcoming":[{"day":"2025-06-02","trip":"Lisbon","tripUuid":"t1",)"
             R"("kinds":["activity","restaurant"]}])"));
  ASSERT_EQ(today.sections.size(), 1u);
  EXPECT_EQ(today.sections[0].trip.intl, false);
  ASSERT_EQ(today.sections[0].items.size(), 1u);
  EXPECT_EQ(today.sections[0].items[0].details.at(0).at(1), "3A");
  ASSERT_TRUE(today.upcoming);
  // Both activity and restaurant count as plans, giving "2 plans".
  EXPECT_EQ(today.upcoming->at(0).kindSummary(), "2 plans");

  TodayResponse back = roundTrip(today);
  EXPECT_EQ(back.day, today.day);
  EXPECT_EQ(back.isToday, today.isToday);
  ASSERT_EQ(back.sections.size(), 1u);
  EXPECT_EQ(back.sections[0].trip, today.sections[0].trip);
  EXPECT_EQ(back.sections[0].items, today.sections[0].items);
  EXPECT_EQ(back.leaveBy, today.leaveBy);
  ASSERT_TRUE(back.upcoming);
  ASSERT_EQ(back.upcoming->size(), 1u);
  EXPECT_EQ(back.upcoming->at(0).day, "2025-06-02");
  EXPECT_EQ(back.upcoming->at(0).tripUuid, "t1");
  EXPECT_EQ(back.upcoming->at(0).kinds, today.upcoming->at(0).kinds);
}

TEST(TodayResponse, UpcomingKeepsAbsentApartFromEmpty) {
  struct Case {
    const char* tail;
    std::optional<std::size_t> upcoming;
    const char* encodedUpcoming;  // null when the key must not be written
  };
  // The three cases are a missing key, an explicit null and an empty array. Null decodes like
  // absent and is not written back, while an empty array stays present and is written as [].
  const Case cases[] = {
      {"", std::nullopt, nullptr},
      {R"(,"upcoming":null,"leaveBy":null)", std::nullopt, nullptr},
      {R"(,"upcoming":[])", 0, "[]"},
  };
  for (const auto& c : cases) {
    auto today = decodeJson<TodayResponse>(todayReply(kItem, c.tail));
    EXPECT_FALSE(today.leaveBy);
    // Sizes are wrapped in optional so that absent and an empty list compare differently.
    EXPECT_EQ(today.upcoming ? std::optional(today.upcoming->size()) : std::nullopt, c.upcoming) << c.tail;
    json::object o = testing::encodedObject(today);
    EXPECT_FALSE(o.contains("leaveBy"));
    if (c.encodedUpcoming)
      EXPECT_EQ(json::serialize(o.at("upcoming")), c.encodedUpcoming);
    else
      EXPECT_FALSE(o.contains("upcoming")) << c.tail;
    TodayResponse back = roundTrip(today);
    EXPECT_EQ(back.upcoming.has_value(), today.upcoming.has_value()) << c.tail;
  }
}

TEST(TodayResponse, StrictPartsFailTheWholeAnswer) {
  std::string badItem = kItem;
  // Turns seq into the string "1" by replacing the 7 characters of "seq":1. A strict integer field
  // then rejects it.
  badItem.replace(badItem.find(R"("seq":1)"), 7, R"("seq":"1")");
  struct Case {
    const char* name;
    std::string json;
    std::optional<std::string> failsAt;
  };
  // Each case expects the path where decoding fails. The upcoming case shows that an optional list
  // still requires each element's kinds, and leaveBy must be text when present.
  const Case cases[] = {
      {"no sections", R"({"day":"2025-06-01","isToday":true})", "sections"},
      {"no isToday", R"({"day":"2025-06-01","sections":[]})", "isToday"},
      {"malformed item", todayReply(badItem, ""), "sections[0].items[0].seq"},
      {"section without items", R"({"day":"d","isToday":false,"sections":[{"trip":)" + std::string(kTrip) + "}]}",
       "sections[0].items"},
      {"bad coming day", todayReply(kItem, R"(,"upcoming":[{"day":"d","trip":"t","tripUuid":"u"}])"),
       "upcoming[0].kinds"},
      {"leave-by as number", todayReply(kItem, R"(,"leaveBy":5)"), "leaveBy"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeFailure<TodayResponse>(c.json), c.failsAt) << c.name;
}

TEST(AheadDay, DecodesStrictlyAndRoundTrips) {
  auto day = decodeJson<AheadDay>(R"({"day":"2025-06-02","trip":"Lisbon","tripUuid":"t1","kinds":["flight","rail"]})");
  // id() is the day text.
  EXPECT_EQ(day.id(), "2025-06-02");
  AheadDay back = roundTrip(day);
  EXPECT_EQ(back.day, day.day);
  EXPECT_EQ(back.trip, day.trip);
  EXPECT_EQ(back.tripUuid, day.tripUuid);
  EXPECT_EQ(back.kinds, day.kinds);

  // kinds is required: a missing key and null both fail at "kinds", and a non-text element reports
  // its own index.
  EXPECT_EQ(decodeFailure<AheadDay>(R"({"day":"d","trip":"t","tripUuid":"u"})"), "kinds");
  EXPECT_EQ(decodeFailure<AheadDay>(R"({"day":"d","trip":"t","tripUuid":"u","kinds":null})"), "kinds");
  EXPECT_EQ(decodeFailure<AheadDay>(R"({"day":"d","trip":"t","tripUuid":"u","kinds":["a",1]})"), "kinds[1]");
}

TEST(AheadDay, KindSummary) {
  struct Case {
    std::vector<std::string> kinds;
    const char* expected;
  };
  // Kinds are counted as flights, hotels (lodging-checkin only), transfers and plans, joined by a
  // separator in that order and pluralised above one. Other kinds are ignored unless nothing was
  // counted, in which case the total is shown as items. Matching is exact, so case or trailing
  // spaces make a kind uncounted.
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
  // The positional fields are day, trip, tripUuid, kinds.
  for (const auto& c : cases) EXPECT_EQ((AheadDay{"", "", "", c.kinds}).kindSummary(), c.expected);
}

}  // namespace
}  // namespace wendlow
