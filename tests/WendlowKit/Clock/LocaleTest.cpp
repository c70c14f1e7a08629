/*
 * Checks how the formatting locale is picked from the environment, how fixed date patterns render
 * under a given locale and UTC offset, and how strictly ISO day text is parsed.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Clock/Locale.h"

namespace wendlow {
namespace {

// Each case lists the three variables in precedence order. An empty string counts as unset and
// falls through to the next one. The encoding and any @ modifier are dropped from the name, and C,
// C.UTF-8, POSIX or nothing at all resolve to en_US_POSIX.
TEST(Locale, ComesFromLcAllThenLcTimeThenLang) {
  struct Case {
    locale::Sources sources;
    const char* expected;
  };
  const Case cases[] = {
      {{"de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.UTF-8"}, "de_DE"},
      {{"", "fr_FR.UTF-8", "es_ES.UTF-8"}, "fr_FR"},
      {{std::nullopt, std::nullopt, "es_ES.UTF-8@euro"}, "es_ES"},
      {{"C", "fr_FR.UTF-8", std::nullopt}, "en_US_POSIX"},
      {{std::nullopt, "POSIX", std::nullopt}, "en_US_POSIX"},
      {{std::nullopt, std::nullopt, "C.UTF-8"}, "en_US_POSIX"},
      {{std::nullopt, std::nullopt, std::nullopt}, "en_US_POSIX"},
  };
  for (const auto& c : cases) EXPECT_STREQ(locale::resolve(c.sources).getName(), c.expected) << c.expected;
}

// The instant is 23:30 UTC, so a one-hour offset moves it past midnight and Tuesday the 4th
// becomes Wed Mar 5.
TEST(Locale, FormatsFixedPatternsWithTheGivenOffset) {
  const Instant t = *TimeZone::utc().instant({{2025, 3, 4}, 23, 30, 0});
  EXPECT_EQ(locale::format(t, "EEEE, MMMM d", icu::Locale("en_US")), "Tuesday, March 4");
  EXPECT_EQ(locale::format(t, "EEEE, MMMM d", icu::Locale("de_DE")), "Dienstag, März 4");
  EXPECT_EQ(locale::format(t, "EEE MMM d", locale::posix(), std::chrono::hours(1)), "Wed Mar 5");
  // Even under the Thai locale the year is written as the Gregorian 2025.
  EXPECT_EQ(locale::format(t, "yyyy-MM-dd", icu::Locale("th_TH")), "2025-03-04") << "always Gregorian";
}

TEST(Locale, ParsesDaysStrictlyAndWhole) {
  EXPECT_EQ(locale::parseISODay("2025-03-04"), (CivilDay{2025, 3, 4}));
  EXPECT_EQ(locale::parseISODay("2024-02-29"), (CivilDay{2024, 2, 29}));
  // A year below 1000 is still written with four digits. The weekday of that early day is
  // formatted as well.
  EXPECT_EQ(locale::parseISODay("0987-03-07"), (CivilDay{987, 3, 7}));
  EXPECT_EQ(locale::format(CivilDay{987, 3, 7}, "EEEE MMM d", locale::posix()), "Wednesday Mar 7");
  // Rejected: an impossible day or month, full-width digits, a trailing space or character, empty
  // text and plain words.
  for (const char* bad :
       {"2025-02-30", "2025-13-01", "２０２５-03-04", "2025-03-04 ", "2025-03-04x", "", "soon", "March 4"})
    EXPECT_FALSE(locale::parseISODay(bad)) << bad;
}

}  // namespace
}  // namespace wendlow
