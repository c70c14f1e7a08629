/*
 * Checks LaunchBudget and IsoDate. record keeps a rolling history of launch times in milliseconds;
 * holds gives a verdict only on a full window of 20; summary turns a history into one line; report
 * builds the JSON payload that carries that window. IsoDate is checked for whole-second formatting
 * and for strict parsing of the "Z" form only.
 */
#include <gtest/gtest.h>

#include "WendlowKit/AppSupport/LaunchBudget.h"
#include "WendlowKit/Clock/IsoDate.h"

namespace wendlow {
namespace {

LaunchBudget::History repeat(std::size_t n, std::int64_t ms) { return LaunchBudget::History(n, ms); }

TEST(LaunchBudget, RecordKeepsTheLastTwenty) {
  // Twenty entries plus one: the oldest is dropped and the new 7 comes last, so the size stays at
  // 20.
  auto h = LaunchBudget::record(7, repeat(20, 1));
  ASSERT_EQ(h.size(), 20u);
  EXPECT_EQ(h.back(), 7);
  EXPECT_EQ(LaunchBudget::record(4, {1, 2, 3}), (LaunchBudget::History{1, 2, 3, 4}));
}

TEST(LaunchBudget, VerdictsAndSummaries) {
  // 1000 ms counts as within budget. oneSlow has 19 of 20 within, meeting mustMeet of 19, so it
  // holds; twoSlow has 18, so it misses; shorter histories give no verdict. For an even count the
  // median is the upper middle value: {100, 300} gives 300.
  auto oneSlow = repeat(19, 1000);
  oneSlow.push_back(1001);
  auto twoSlow = oneSlow;
  twoSlow[0] = 1001;
  struct Case {
    LaunchBudget::History history;
    std::optional<bool> holds;
    std::string summary;
  } cases[] = {
      {{}, std::nullopt, "0 of 0 launches within 1000 ms, median 0 ms: NOT MEASURED yet (0 of 20 launches)"},
      {repeat(19, 10), std::nullopt,
       "19 of 19 launches within 1000 ms, median 10 ms: NOT MEASURED yet (19 of 20 launches)"},
      {{100, 300}, std::nullopt, "2 of 2 launches within 1000 ms, median 300 ms: NOT MEASURED yet (2 of 20 launches)"},
      {oneSlow, true, "19 of 20 launches within 1000 ms, median 1000 ms: budget holds"},
      {twoSlow, false, "18 of 20 launches within 1000 ms, median 1000 ms: budget MISSED"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LaunchBudget::holds(c.history), c.holds) << c.summary;
    EXPECT_EQ(LaunchBudget::summary(c.history), c.summary);
  }
  // 22 entries: the first (slow) one lies outside the judged window, but the summary counts it.
  LaunchBudget::History h = repeat(22, 10);
  h[0] = 5000;
  h[1] = 5000;
  h[21] = 5000;
  EXPECT_EQ(LaunchBudget::holds(h), true);
  EXPECT_EQ(LaunchBudget::summary(h), "19 of 22 launches within 1000 ms, median 10 ms: budget holds");
  // Only the first pair counts as filled; a lower first argument or a shorter history does not.
  EXPECT_TRUE(LaunchBudget::isFilled(20, repeat(20, 1)));
  EXPECT_FALSE(LaunchBudget::isFilled(19, repeat(20, 1)));
  EXPECT_FALSE(LaunchBudget::isFilled(25, repeat(19, 1)));
}

TEST(LaunchBudget, ReportCarriesTheWindowAndLeavesOutAMissingVerdict) {
  auto sentAt = *IsoDate::parse("2026-03-05T14:07:09Z");
  // Two launches give no verdict, so the report has no "holds" key rather than a null one.
  auto partial = LaunchBudget::report({100, 2000}, "wendlow", "1.0", "box", sentAt);
  EXPECT_EQ(boost::json::serialize(partial),
            R"j({"schema":1,"kind":"launch-budget","app":"wendlow","version":"1.0","model":"box",)j"
            R"j("sentAt":"2026-03-05T14:07:09Z","budgetMs":1000,"mustMeet":19,"window":20,"launchesMs":[100,2000],)j"
            R"j("summary":"1 of 2 launches within 1000 ms, median 2000 ms: NOT MEASURED yet (2 of 20 launches)"})j");
  auto full = LaunchBudget::report(repeat(25, 3), "a", "b", "c", sentAt);
  // A 25-entry history is cut to the last 20 in "launchesMs".
  EXPECT_EQ(full["launchesMs"].as_array().size(), 20u);
  EXPECT_EQ(full["holds"], true);
}

TEST(IsoDate, FormatsWholeSecondsAndParsesOnlyThatForm) {
  using namespace std::chrono;
  auto t = sys_days{2025y / 3 / 2} + 14h + 5min + 9s + 750ms;
  // Formatting drops the 750 ms, and parsing returns the instant floored to whole seconds.
  EXPECT_EQ(IsoDate::format(t), "2025-03-02T14:05:09Z");
  EXPECT_EQ(IsoDate::parse("2025-03-02T14:05:09Z"), floor<seconds>(t));
  // Refused: a fraction, an offset, no "Z", 30 February, hour 24, an unpadded month, and the empty
  // string.
  for (const char* bad : {"2025-03-02T14:05:09.5Z", "2025-03-02T14:05:09+00:00", "2025-03-02T14:05:09",
                          "2025-02-30T14:05:09Z", "2025-03-02T24:00:00Z", "2025-3-02T14:05:09Z", ""})
    EXPECT_FALSE(IsoDate::parse(bad)) << bad;
}

}  // namespace
}  // namespace wendlow
