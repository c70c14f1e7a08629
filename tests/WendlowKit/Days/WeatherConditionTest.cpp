/*
 * Checks how numeric weather codes map to TripWeatherCondition, how a condition round-trips
 * through its raw string, and its display and symbol names. It then checks WeatherForecast's
 * one-line summary: the Celsius high and low as rounded Fahrenheit, lowest first, then the
 * condition, then the rain chance, joined by " · ". Figures that are NaN or infinite are dropped.
 * A TripWeather decoded from JSON goes through the same summary.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "WendlowKit/Days/WeatherCondition.h"

namespace wendlow {
namespace {

using C = TripWeatherCondition;

TEST(TripWeatherCondition, CodesRawValuesAndSymbols) {
  // Codes fall in bands: 45 and 48 are both fog, 65 and 67 heavy rain. Gaps such as 4, 58 and 68,
  // and negative codes, give no condition, while 1000 still gives thunderstorms.
  const std::pair<std::int64_t, std::optional<C>> codes[] = {
      {0, C::clear},
      {1, C::mostlyClear},
      {2, C::partlyCloudy},
      {3, C::overcast},
      {45, C::fog},
      {48, C::fog},
      {51, C::drizzle},
      {57, C::drizzle},
      {64, C::rain},
      {65, C::heavyRain},
      {67, C::heavyRain},
      {77, C::snow},
      {82, C::showers},
      {86, C::snowShowers},
      {95, C::thunderstorms},
      {99, C::thunderstorms},
      {1000, C::thunderstorms},
      {-1, std::nullopt},
      {4, std::nullopt},
      {58, std::nullopt},
      {68, std::nullopt},
      {83, std::nullopt},
      {94, std::nullopt},
  };
  for (const auto& [code, condition] : codes) EXPECT_EQ(TripWeatherConditions::fromCode(code), condition) << code;

  ASSERT_EQ(TripWeatherConditions::allCases.size(), 12u);
  for (C c : TripWeatherConditions::allCases)
    EXPECT_EQ(TripWeatherConditions::fromRawValue(TripWeatherConditions::rawValue(c)), c);
  EXPECT_EQ(TripWeatherConditions::fromRawValue("partlyCloudy"), C::partlyCloudy);
  // The raw value is the case name exactly as written, so spaces or a capital first letter give no
  // match.
  EXPECT_FALSE(TripWeatherConditions::fromRawValue("partly cloudy"));
  EXPECT_FALSE(TripWeatherConditions::fromRawValue("PartlyCloudy"));
  EXPECT_EQ(TripWeatherConditions::displayName(C::heavyRain), "heavy rain");
  // Snow showers share the snow symbol.
  EXPECT_EQ(TripWeatherConditions::symbolName(C::snowShowers), TripWeatherConditions::symbolName(C::snow));
}

TEST(WeatherForecast, ForecastLines) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    WeatherFigures figures;
    std::optional<std::string> line;
  };
  // Worked: 15 °C is 15 × 9/5 + 32 = 59 °F, and 9 °C is 48.2, shown as 48. 20.1 °C is 68.18, which
  // rounds to the same 68 as 20 °C, so it is shown once. The rain chance is rounded (44.5 to 45),
  // capped at 100 and dropped below 10. 1e300 °C and an infinite rain chance are left out as well.
  const Case cases[] = {
      {{15, 9, 2, 40}, "48 to 59°F · partly cloudy · 40% rain"},
      {{9, 15, std::nullopt, std::nullopt}, "48 to 59°F"},  // whichever field holds the lower figure
      {{20.1, 20, std::nullopt, std::nullopt}, "68°F"},     // equal in Fahrenheit: shown once
      {{std::nullopt, 20, std::nullopt, std::nullopt}, "68°F"},
      {{std::nullopt, std::nullopt, 61, std::nullopt}, "rain"},
      {{std::nullopt, std::nullopt, std::nullopt, 9.9}, std::nullopt},
      {{std::nullopt, std::nullopt, std::nullopt, 10}, "10% rain"},
      {{std::nullopt, std::nullopt, std::nullopt, 44.5}, "45% rain"},
      {{std::nullopt, std::nullopt, std::nullopt, 250}, "100% rain"},
      {{}, std::nullopt},
      // Figures that are not measurements are left out, never converted.
      {{nan, 9, std::nullopt, std::nullopt}, "48°F"},
      {{inf, -inf, 0, nan}, "clear"},
      {{1e300, std::nullopt, std::nullopt, inf}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(WeatherForecast::forecastLine(c.figures), c.line) << c.line.value_or("-");

  // The argument is −0.5 °F expressed in Celsius, so the conversion lands on −0.5 and must round
  // to −1.
  EXPECT_EQ(WeatherForecast::fahrenheit(-0.5 * 5 / 9 - 32 * 5.0 / 9), -1) << "halves away from zero";
  // A trip day's record.
  TripWeather day;
  // A default record has no code and no figures: the fallback thermometer symbol and no line.
  EXPECT_EQ(WeatherForecast::symbolName(day), "thermometer.medium");
  EXPECT_FALSE(WeatherForecast::forecastLine(day));
  // 10 is not a known code, so the symbol stays the fallback thermometer.
  day.code = 10;
  EXPECT_EQ(WeatherForecast::symbolName(day), "thermometer.medium");
  day = decodeJson<TripWeather>(R"({"hiC":15,"loC":9,"code":3,"rainPct":40,"rainMm":2})");
  // Code 3 is overcast, drawn as a cloud; rainMm is decoded but does not appear in the line.
  EXPECT_EQ(WeatherForecast::symbolName(day), "cloud");
  EXPECT_EQ(WeatherForecast::condition(day), C::overcast);
  EXPECT_EQ(WeatherForecast::forecastLine(day), "48 to 59°F · overcast · 40% rain");
}

}  // namespace
}  // namespace wendlow
