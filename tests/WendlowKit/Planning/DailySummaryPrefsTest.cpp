/*
 * Tests how DailySummaryPrefs decodes leniently key by key: a value of the wrong type or an
 * unknown value falls back to its default, and hour is clamped to 0..23. The tests also cover its
 * hour and when labels, the choice lists, and make, which applies the same hour and when rules as
 * decoding. DailySummaryPreview, by contrast, decodes strictly and reports the failing key.
 */
#include <gtest/gtest.h>

#include "../Model/RecordChecks.h"
#include "WendlowKit/Planning/DailySummaryPrefs.h"

namespace wendlow {
namespace {

TEST(DailySummaryPrefs, DecodeIsLenientPerKey) {
  struct Case {
    const char* name;
    const char* json;
    DailySummaryPrefs expected;
  };
  auto with = [](auto change) {
    DailySummaryPrefs p;
    change(p);
    return p;
  };
  // Clamping sets -3 to 0 and 40 to 23, and an unknown when value falls back to the default,
  // same_day.
  const Case cases[] = {
      {"empty object", "{}", DailySummaryPrefs::defaultPrefs},
      {"wrong types everywhere",
       R"({"enabled":"yes","hour":"7","when":3,"weather":0,"plans":null,"travel":[],"stay":{}})",
       DailySummaryPrefs::defaultPrefs},
      {"negative hour", R"({"hour":-3})", with([](DailySummaryPrefs& p) { p.hour = 0; })},
      {"hour past 23", R"({"hour":40})", with([](DailySummaryPrefs& p) { p.hour = 23; })},
      {"unknown when", R"({"when":"weekly"})", DailySummaryPrefs::defaultPrefs},
      {"all set",
       R"({"enabled":true,"hour":19,"when":"day_before","weather":false,"plans":false,"travel":false,"stay":false})",
       DailySummaryPrefs{true, 19, "day_before", false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeJson<DailySummaryPrefs>(c.json), c.expected);
  }
  // Per-key leniency needs an object, so a bare string still fails, with the empty root path.
  EXPECT_EQ(testing::decodeFailure<DailySummaryPrefs>("\"x\""), "");
  // The defaults are off at 6, same_day, with every section on, and keys are written in this fixed
  // order.
  EXPECT_EQ(encodeJson(DailySummaryPrefs::defaultPrefs),
            R"({"enabled":false,"hour":6,"when":"same_day","weather":true,"plans":true,"travel":true,"stay":true})");
}

TEST(DailySummaryPreview, DecodeTable) {
  struct Case {
    const char* json;
    std::optional<std::string> failurePath;
  };
  // ok is required and must be a boolean. subject and html may be absent or null but must be
  // strings when present.
  const Case cases[] = {
      {R"({"ok":true,"subject":"s","html":"<p>"})", std::nullopt},
      {R"({"ok":false,"reason":"no trips","subject":null})", std::nullopt},
      {R"({"subject":"s"})", "ok"},
      {R"({"ok":"true"})", "ok"},
      {R"({"ok":true,"html":1})", "html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(testing::decodeFailure<DailySummaryPreview>(c.json), c.failurePath);
  }
  // Absent subject and html are left out, not written as null.
  EXPECT_EQ(encodeJson(DailySummaryPreview{false, std::nullopt, std::nullopt, "r"}), R"({"ok":false,"reason":"r"})");
}

TEST(DailySummaryPrefs, LabelsAndChoices) {
  const std::pair<std::int64_t, const char*> hours[] = {{0, "12am"},  {7, "7am"},   {11, "11am"},
                                                        {12, "12pm"}, {13, "1pm"},  {18, "6pm"},
                                                        {23, "11pm"}, {24, "11pm"}, {-1, "12am"}};
  // A 12-hour clock where 0 reads 12am and 12 reads 12pm. Out-of-range hours are clamped first, so
  // 24 reads 11pm and -1 reads 12am.
  for (const auto& [hour, label] : hours) EXPECT_EQ(DailySummaryPrefs::hourLabel(hour), label) << hour;
  EXPECT_EQ(DailySummaryPrefs::whenLabel("same_day"), "The same day");
  EXPECT_EQ(DailySummaryPrefs::whenLabel("day_before"), "The day before");
  // Any value other than "same_day", even "", reads as the day before.
  EXPECT_EQ(DailySummaryPrefs::whenLabel(""), "The day before");

  EXPECT_EQ(DailySummaryPrefs::whenChoices[0], "same_day");
  EXPECT_EQ(DailySummaryPrefs::whenChoices[1], "day_before");
  ASSERT_EQ(DailySummaryPrefs::hourChoices.size(), 24u);
  EXPECT_EQ(DailySummaryPrefs::hourChoices.front(), 0);
  EXPECT_EQ(DailySummaryPrefs::hourChoices.back(), 23);
}

TEST(DailySummaryPrefs, MakeAppliesTheHourAndWhenRules) {
  // 40 is clamped to 23 and the unknown "weekly" becomes "same_day", as in decoding.
  EXPECT_EQ(DailySummaryPrefs::make(true, 40, "weekly", false, true, true, false),
            (DailySummaryPrefs{true, 23, "same_day", false, true, true, false}));
  EXPECT_EQ(DailySummaryPrefs::make(false, -5, "day_before", true, true, true, true).hour, 0);
  EXPECT_EQ(DailySummaryPrefs::make(false, 9, "day_before", true, true, true, true).when, "day_before");
}

}  // namespace
}  // namespace wendlow
