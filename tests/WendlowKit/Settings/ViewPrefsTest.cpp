/*
 * Tests ViewPrefs' JSON form and two helpers. Decoding takes each key on its own, so a null or
 * unusable value keeps that key's default while the other keys still apply. Encoding writes all
 * nine keys in a fixed order. currencyLabel gives names only for listed codes. fillMonthGaps sorts
 * months and fills the gaps between them when the span is within a cap.
 */
#include <gtest/gtest.h>

#include "../Model/RecordChecks.h"
#include "WendlowKit/Settings/ViewPrefs.h"

namespace wendlow {
namespace {

TEST(ViewPrefs, DecodeIsLenientPerKeyAndNormalises) {
  struct Case {
    const char* name;
    const char* json;
    ViewPrefs expected;
  };
  // Builds an expected value by changing fields of a default-constructed ViewPrefs, so it differs
  // from the defaults only where the lambda changes it.
  auto with = [](auto change) {
    ViewPrefs p;
    change(p);
    return p;
  };
  // tripCalendarDays 0 becomes 2 and 9 becomes 5, while the string "4" is ignored. hourFormat,
  // weightUnit and currency must match a known value exactly, case included, or they keep their
  // default.
  const Case cases[] = {
      {"empty object", "{}", ViewPrefs::defaultPrefs},
      {"all null",
       R"({"showEmptyMonths":null,"actionItemsCollapsed":null,"hideActionItems":null,"rememberTripView":null,
           "tripCalendarDays":null,"tripActionLabels":null,"hourFormat":null,"weightUnit":null,"currency":null})",
       ViewPrefs::defaultPrefs},
      {"days below range", R"({"tripCalendarDays":0})", with([](ViewPrefs& p) { p.tripCalendarDays = 2; })},
      {"days above range", R"({"tripCalendarDays":9})", with([](ViewPrefs& p) { p.tripCalendarDays = 5; })},
      {"days in range", R"({"tripCalendarDays":4})", with([](ViewPrefs& p) { p.tripCalendarDays = 4; })},
      {"days as text", R"({"tripCalendarDays":"4"})", ViewPrefs::defaultPrefs},
      {"24-hour", R"({"hourFormat":"24"})", with([](ViewPrefs& p) { p.hourFormat = "24"; })},
      {"unknown hour format", R"({"hourFormat":"24h"})", ViewPrefs::defaultPrefs},
      {"hour format as number", R"({"hourFormat":24})", ViewPrefs::defaultPrefs},
      {"weight unit case counts", R"({"weightUnit":"KG"})", ViewPrefs::defaultPrefs},
      {"kg", R"({"weightUnit":"kg"})", with([](ViewPrefs& p) { p.weightUnit = "kg"; })},
      {"currency case counts", R"({"currency":"eur"})", ViewPrefs::defaultPrefs},
      {"unknown currency", R"({"currency":"XYZ"})", ViewPrefs::defaultPrefs},
      {"listed currency", R"({"currency":"ZAR"})", with([](ViewPrefs& p) { p.currency = "ZAR"; })},
      {"one bad field leaves the others", R"({"tripActionLabels":"yes","showEmptyMonths":true})",
       with([](ViewPrefs& p) { p.showEmptyMonths = true; })},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE names the failing case in the test output.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeJson<ViewPrefs>(c.json), c.expected);
  }
  EXPECT_EQ(testing::decodeFailure<ViewPrefs>("[]"), "");
  EXPECT_EQ(testing::decodeFailure<ViewPrefs>("null"), "");
}

TEST(ViewPrefs, EncodesAllNineKeysInOrder) {
  // The defaults as encoded: every flag false, 3 days, "12", "lb" and "USD", in this key order.
  EXPECT_EQ(encodeJson(ViewPrefs::defaultPrefs),
            R"({"showEmptyMonths":false,"actionItemsCollapsed":false,"hideActionItems":false,"rememberTripView":false,)"
            R"("tripCalendarDays":3,"tripActionLabels":false,"hourFormat":"12","weightUnit":"lb","currency":"USD"})");
}

TEST(ViewPrefs, CurrencyLabelsNameOnlyListedCodes) {
  // A listed code gives the code, a middle dot (U+00B7) and the currency's name. Lookup is
  // case-sensitive, so lowercase or empty input comes back unchanged.
  EXPECT_EQ(ViewPrefs::currencyLabel("CHF"), "CHF \u00B7 Swiss franc");
  EXPECT_EQ(ViewPrefs::currencyLabel("ZAR"), "ZAR \u00B7 South African rand");
  EXPECT_EQ(ViewPrefs::currencyLabel("chf"), "chf");
  EXPECT_EQ(ViewPrefs::currencyLabel(""), "");
  // Every offered choice must have a name, so its label is never the bare code.
  for (std::string_view code : ViewPrefs::currencyChoices) EXPECT_NE(ViewPrefs::currencyLabel(code), code);
}

TEST(ViewPrefs, FillMonthGaps) {
  using M = std::vector<YearMonth>;
  // The five months from 2024-11 to 2025-3 inclusive, across the year end.
  const M fiveMonths{{2024, 11}, {2024, 12}, {2025, 1}, {2025, 2}, {2025, 3}};
  // Months come back sorted, and gaps are filled when the inclusive span from first to last is at
  // most cap. 2024-11 to 2025-3 spans five months, so cap 5 fills them while cap 4 only sorts.
  // Duplicates are kept, and -1/12 and 0/1 are already adjacent.
  struct Case {
    M months;
    std::int64_t cap;
    M shown;
  } cases[] = {
      {{{2025, 3}, {2024, 11}}, 12, fiveMonths},
      {{{2025, 3}, {2024, 11}}, 5, fiveMonths},  // the bound is inclusive
      {{{2025, 3}, {2024, 11}}, 4, {{2024, 11}, {2025, 3}}},
      {{{2025, 3}, {2024, 11}, {2025, 3}}, 4, {{2024, 11}, {2025, 3}, {2025, 3}}},
      {{{2025, 6}, {2025, 6}}, 1, {{2025, 6}}},
      {{{2025, 6}}, 0, {{2025, 6}}},
      {{}, 12, {}},
      {{{-1, 12}, {0, 1}}, 3, {{-1, 12}, {0, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(fillMonthGaps(c.months, c.cap), c.shown) << c.cap;
}

}  // namespace
}  // namespace wendlow
