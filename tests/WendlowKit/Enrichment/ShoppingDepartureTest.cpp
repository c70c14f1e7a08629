/*
 * Checks JSON coding of shopping departures, answers and answer bodies, the answered copy method,
 * and clockText. clockText turns the time part of a date-time string into a short 12-hour label.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Enrichment/ShoppingDeparture.h"

namespace wendlow {
namespace {

// It is a macro as well as a constant so it can be spliced into larger JSON by string literal
// concatenation.
#define DEPARTURE R"({"legId":"L1","iata":"SFO","flight":"UA 123","question":"Shop?","choices":[0,30,60]})"
constexpr const char* kDeparture = DEPARTURE;

TEST(ShoppingDeparture, DecodesWithOptionalsAbsent) {
  auto r = decodeJson<ShoppingResponse>(R"({"uuid":"t","departures":[)" DEPARTURE "]}");
  ASSERT_EQ(r.departures.size(), 1u);
  const auto& d = r.departures[0];
  EXPECT_EQ(d.id(), "L1");
  EXPECT_EQ(d.choices, (std::vector<std::int64_t>{0, 30, 60}));
  // All optionals are absent, and encoding matches the fixture exactly, so absent optionals are
  // not written.
  EXPECT_FALSE(d.minutes || d.leaveBy || d.shopAt || d.loungeAt || d.pickupBooked);
  EXPECT_EQ(encodeJson(d), kDeparture);

  // choices and uuid are required, and choices must be integers even in a later entry.
  EXPECT_THROW(decodeJson<ShoppingResponse>(
                   R"({"uuid":"t","departures":[{"legId":"L1","iata":"SFO","flight":"f","question":"q"}]})"),
               DecodeError);
  EXPECT_THROW(decodeJson<ShoppingResponse>(R"({"departures":[]})"), DecodeError);
  EXPECT_THROW(
      decodeJson<ShoppingResponse>(R"({"uuid":"t","departures":[)" DEPARTURE
                                   R"(,{"legId":"L2","iata":"x","flight":"f","question":"q","choices":["a"]}]})"),
      DecodeError);
}

TEST(ShoppingDeparture, AnsweredAndEquality) {
  auto d = decodeJson<ShoppingDeparture>(kDeparture);
  d.leaveBy = "2025-05-01T08:00";
  d.minutes = 30;

  // answered returns a copy in which minutes is always replaced, so passing none clears it, while
  // leaveBy is replaced only when one is given.
  auto kept = d.answered(60, std::nullopt);
  EXPECT_EQ(kept.minutes, 60);
  EXPECT_EQ(kept.leaveBy, "2025-05-01T08:00");
  auto cleared = d.answered(std::nullopt, "2025-05-01T07:30");
  EXPECT_FALSE(cleared.minutes);
  EXPECT_EQ(cleared.leaveBy, "2025-05-01T07:30");
  EXPECT_EQ(cleared.question, d.question);

  auto booked = d;
  booked.pickupBooked = true;
  EXPECT_NE(booked, d);
  // id comes from legId alone, so pickupBooked changes equality but not the id.
  EXPECT_EQ(booked.id(), d.id());
}

TEST(ShoppingAnswer, BodyAlwaysCarriesMinutes) {
  // Unlike the departure's optionals, minutes is written as null when absent.
  EXPECT_EQ(encodeJson(ShoppingAnswerBody{"L1", std::nullopt}), R"({"legId":"L1","minutes":null})");
  EXPECT_EQ(encodeJson(ShoppingAnswerBody{"L1", 45}), R"({"legId":"L1","minutes":45})");
  auto a = decodeJson<ShoppingAnswer>(R"({"ok":false})");
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(a.minutes);
  // ok is required in the reply, while minutes may be left out.
  EXPECT_THROW(decodeJson<ShoppingAnswer>(R"({"minutes":3})"), DecodeError);
}

TEST(ShoppingDeparture, ClockText) {
  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  // Only text after a T counts. 13:05 gives 1:05pm, 00:30 gives 12:30am, 12:00 gives 12pm and
  // 00:00 gives 12am. Hour 24, minute 60 or more, negative parts, letters, a leading space, a
  // missing minute or an overlong hour all give none, as does a string with no T.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"2025-05-01 08:00", std::nullopt},
      {"2025-05-01T08:00", "8am"},
      {"2025-05-01T13:05:00Z", "1:05pm"},
      {"2025-05-01T00:30", "12:30am"},
      {"2025-05-01T12:00", "12pm"},
      {"2025-05-01T00:00", "12am"},
      {"2025-05-01T23:59", "11:59pm"},
      {"2025-05-01T24:00", std::nullopt},
      {"2025-05-01T12", std::nullopt},
      {"T7:05:30", "7:05am"},
      {"T7:05pm", std::nullopt},
      {"T::7:5", "7:05am"},
      {"T08:60", std::nullopt},
      {"T08:99", std::nullopt},
      {"T-1:00", std::nullopt},
      {"T08:-5", std::nullopt},
      {"Tab:cd", std::nullopt},
      {"T08:00:00", "8am"},
      {"T1:2:3", std::nullopt},
      {"T", std::nullopt},
      {"T\xFF\xFF:00", std::nullopt},
      {"T 8:00", std::nullopt},
      {"T99999999999:00", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ShoppingDeparture::clockText(c.in), c.out) << c.in.value_or("<none>");
}

}  // namespace
}  // namespace wendlow
