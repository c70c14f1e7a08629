/*
 * Tests that a theme setting converts exactly to and from its stored text, loads from and saves to
 * a defaults store under the "themeSetting" key, and maps to an appearance. MapDefaults is an
 * in-memory map that serves as both the reader and the writer, so each test can check load and
 * save against exactly what the map holds.
 */
#include "Wendlow/Theme/ThemeSetting.h"

#include <map>

#include <gtest/gtest.h>

namespace wendlow {
namespace {

struct MapDefaults : DefaultsReader, DefaultsWriter {
  // std::less<> makes the map's lookup transparent, so find accepts the string_view key without
  // building a std::string.
  std::map<std::string, std::string, std::less<>> values;
  std::optional<std::string> stringForKey(std::string_view key) const override {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  // operator[] inserts or overwrites, so a second save replaces the first value under the same
  // key.
  void setString(std::string_view key, std::string_view value) override { values[std::string(key)] = value; }
};

TEST(ThemeSetting, RawValuesRoundTripExactlyAndInOrder) {
  ASSERT_EQ(theme_setting::allCases.size(), 3u);
  EXPECT_EQ(theme_setting::allCases[0], ThemeSetting::daylight);
  EXPECT_EQ(theme_setting::allCases[1], ThemeSetting::midnight);
  EXPECT_EQ(theme_setting::allCases[2], ThemeSetting::system);
  for (ThemeSetting s : theme_setting::allCases) {
    EXPECT_EQ(theme_setting::fromRawValue(theme_setting::rawValue(s)), s);
  }
  // Different case, surrounding spaces, the empty string and unknown names all fail to parse, so
  // only an exact match counts.
  for (const char* foreign : {"Daylight", "dark", "", " daylight", "midnight ", "SYSTEM"}) {
    EXPECT_EQ(theme_setting::fromRawValue(foreign), std::nullopt) << foreign;
  }
}

TEST(ThemeSetting, StoredTextReadsAsSystemUnlessExact) {
  MapDefaults defaults;
  // An empty map has no key, so load falls back to system.
  EXPECT_EQ(theme_setting::load(defaults), ThemeSetting::system) << "missing key";
  const std::pair<const char*, ThemeSetting> cases[] = {
      {"daylight", ThemeSetting::daylight}, {"midnight", ThemeSetting::midnight}, {"system", ThemeSetting::system},
      {"Daylight", ThemeSetting::system},   {"dark", ThemeSetting::system},       {"", ThemeSetting::system},
  };
  for (const auto& [stored, expected] : cases) {
    // Each case overwrites the text the previous case stored in the same map.
    defaults.values["themeSetting"] = stored;
    EXPECT_EQ(theme_setting::load(defaults), expected) << stored;
  }
}

TEST(ThemeSetting, SaveWritesRawValueUnderItsKey) {
  MapDefaults defaults;
  theme_setting::save(defaults, ThemeSetting::midnight);
  EXPECT_EQ(defaults.values.at("themeSetting"), "midnight");
  theme_setting::save(defaults, ThemeSetting::system);
  EXPECT_EQ(defaults.values.at("themeSetting"), "system");
}

TEST(ThemeSetting, AppearanceMapping) {
  EXPECT_EQ(theme_setting::preferredAppearance(ThemeSetting::daylight), Appearance::light);
  EXPECT_EQ(theme_setting::preferredAppearance(ThemeSetting::midnight), Appearance::dark);
  EXPECT_EQ(theme_setting::preferredAppearance(ThemeSetting::system), std::nullopt);
  // system gives no preference, so the appearance passed in is used, while daylight and midnight
  // override it.
  EXPECT_EQ(theme_setting::effectiveAppearance(ThemeSetting::system, Appearance::dark), Appearance::dark);
  EXPECT_EQ(theme_setting::effectiveAppearance(ThemeSetting::daylight, Appearance::dark), Appearance::light);
  EXPECT_EQ(theme_setting::effectiveAppearance(ThemeSetting::midnight, Appearance::light), Appearance::dark);
}

}  // namespace
}  // namespace wendlow
