/*
 * Covers the two time-text readers and the labels built on them. WLWallClock writes and reads
 * wall-clock text as UTC and accepts only times carrying an am/pm marker. WLClock also reads
 * 24-hour text and turns typed times, days and zone ids into display strings.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Clock/WLClock.h"
#include "WendlowKit/Clock/WLWallClock.h"

namespace wendlow {
namespace {

using Parsed = std::optional<ClockTime>;

TEST(WLWallClock, WallClockTextIgnoresTheMachineZone) {
  const Instant t = instantFromEpochSeconds(1741112400);  // 2025-03-04T18:20:00Z
  EXPECT_EQ(WLWallClock::string(t), "2025-03-04T18:20");
  EXPECT_EQ(WLWallClock::day(t), "2025-03-04");
  // The day and the time read together into one instant. Spaces around the day, and a lowercase
  // marker with no space before it, still parse.
  EXPECT_EQ(WLWallClock::date("2025-03-04", "6:20 PM"), std::optional<Instant>(t));
  EXPECT_EQ(WLWallClock::date(" 2025-03-04 ", "6:20pm"), std::optional<Instant>(t));
  for (const char* day : {"2025-03", "2025-03-04-01", "2025-xx-04", "2025-02-30", "2025-13-01"})
    EXPECT_FALSE(WLWallClock::date(day, "6:20 PM")) << day;
  // A 24-hour time without a marker is refused here, although WLClock::parseTime accepts it.
  EXPECT_FALSE(WLWallClock::date("2025-03-04", "18:20"));
}

TEST(WLWallClock, ItemTimesNeedAMarker) {
  // Anything after the first marker is ignored, so a later "pm" in parentheses leaves an AM time
  // alone, and unreadable minutes become zero. Hours must be 1 to 12 and minutes below 60.
  const std::pair<const char*, Parsed> cases[] = {
      {"6:20 PM", ClockTime{18, 20}},
      {"12:05 am", ClockTime{0, 5}},
      {"12 pm", ClockTime{12, 0}},
      {"7pm", ClockTime{19, 0}},
      {"\t7:xx pm ", ClockTime{19, 0}},
      {"8:00 PM (Amtrak)", ClockTime{20, 0}},
      {"9:15 AM (pm boarding)", ClockTime{9, 15}},
      {"13:00 pm", std::nullopt},
      {"0:30 am", std::nullopt},
      {"18:20", std::nullopt},
      {"7:60 pm", std::nullopt},
      {"pm", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(WLWallClock::parseTime(text), expected) << text;
}

TEST(WLClock, TypedTimesIn12And24HourStyle) {
  // Here the marker is optional and spaces may surround the colon. An hour of 12 or more is kept
  // by pm and wrapped by am, so 13pm stays 13:00 and 99am gives 3:00 (99 mod 24). Minutes need two
  // digits.
  const std::pair<const char*, Parsed> cases[] = {
      {"7:30 PM", ClockTime{19, 30}}, {"12am", ClockTime{0, 0}},    {"13pm", ClockTime{13, 0}},
      {"99am", ClockTime{3, 0}},      {"18:20", ClockTime{18, 20}}, {" 7 : 05 am ", ClockTime{7, 5}},
      {"7:75pm", std::nullopt},       {"7:3pm", std::nullopt},      {"24:00", std::nullopt},
      {"7.30", std::nullopt},         {"730", std::nullopt},        {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(WLClock::parseTime(text), expected) << text;
}

TEST(WLClock, DisplayAndLabels) {
  EXPECT_EQ(WLClock::format12h(0, 0), "12am");
  EXPECT_EQ(WLClock::format12h(12, 0), "12pm");
  EXPECT_EQ(WLClock::format12h(19, 5), "7:05pm");

  struct Display {
    const char* typed;
    const char* format;
    const char* expected;
  };
  // Parsable text is rewritten in the requested style, except that 12-hour text under "12" is only
  // trimmed. Unparsable text comes back unchanged.
  const Display displays[] = {
      {"7:30 PM", "24", "19:30"}, {"  7:30 PM ", "12", "7:30 PM"}, {"18:20", "12", "6:20pm"},
      {"18:20", "24", "18:20"},   {"lunch", "24", "lunch"},        {"", "12", ""},
  };
  for (const auto& d : displays) EXPECT_EQ(WLClock::display(d.typed, d.format), d.expected) << d.typed;

  // February 30 takes the weekday of March 2 but keeps its own numbers. A bad month or non-ISO
  // text is returned as given.
  const std::pair<const char*, const char*> days[] = {
      {"2025-03-04", "Tuesday, March 4, 2025"},
      {"2025-03-04T10:00", "Tuesday, March 4, 2025"},
      {"2025-02-30", "Sunday, February 30, 2025"},  // the weekday of March 2
      {"2025-13-04", "2025-13-04"},
      {"March 4", "March 4"},
      {"", ""},
  };
  for (const auto& [day, label] : days) EXPECT_EQ(WLClock::dayLabel(day), label) << day;

  const std::pair<std::optional<std::string>, const char*> zones[] = {
      {std::nullopt, ""},
      {"", ""},
      {"UTC", "UTC"},
      {"utc", "UTC"},
      {"Etc/UTC", "UTC time"},
      {"Asia/Ho_Chi_Minh", "Ho Chi Minh time"},
      {"America/New_York", "New York time"},
  };
  for (const auto& [id, caption] : zones) EXPECT_EQ(WLClock::zoneName(id), caption);

  // With no zone the parenthesis is left out. An unreadable time drops the whole " at ..." part,
  // zone included.
  EXPECT_EQ(WLClock::momentLabel("2025-03-04", "6:20 PM", std::string("Europe/Lisbon"), "12"),
            "Tuesday, March 4, 2025, at 6:20pm (Lisbon time)");
  EXPECT_EQ(WLClock::momentLabel("2025-03-04", "18:20", std::nullopt, "24"), "Tuesday, March 4, 2025, at 18:20");
  EXPECT_EQ(WLClock::momentLabel("2025-03-04", "soon", std::string("UTC"), "24"), "Tuesday, March 4, 2025");
}

}  // namespace
}  // namespace wendlow
