#pragma once
// Weather conditions derived from the WMO weather interpretation codes of a trip day, and the one-line
// forecast ("48 to 59°F · partly cloudy · 40% rain").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Model/TripItem.h"

namespace wendlow {

enum class TripWeatherCondition {
  clear,
  mostlyClear,
  partlyCloudy,
  overcast,
  fog,
  drizzle,
  rain,
  heavyRain,
  snow,
  showers,
  snowShowers,
  thunderstorms,
};

constexpr EnumTable<TripWeatherCondition, 12> wireTexts(TripWeatherCondition) {
  return {{{
      {TripWeatherCondition::clear, "clear"},
      {TripWeatherCondition::mostlyClear, "mostlyClear"},
      {TripWeatherCondition::partlyCloudy, "partlyCloudy"},
      {TripWeatherCondition::overcast, "overcast"},
      {TripWeatherCondition::fog, "fog"},
      {TripWeatherCondition::drizzle, "drizzle"},
      {TripWeatherCondition::rain, "rain"},
      {TripWeatherCondition::heavyRain, "heavyRain"},
      {TripWeatherCondition::snow, "snow"},
      {TripWeatherCondition::showers, "showers"},
      {TripWeatherCondition::snowShowers, "snowShowers"},
      {TripWeatherCondition::thunderstorms, "thunderstorms"},
  }}};
}
/// "partly cloudy".
inline constexpr EnumTable<TripWeatherCondition, 12> tripWeatherDisplayNames{{{
    {TripWeatherCondition::clear, "clear"},
    {TripWeatherCondition::mostlyClear, "mostly clear"},
    {TripWeatherCondition::partlyCloudy, "partly cloudy"},
    {TripWeatherCondition::overcast, "overcast"},
    {TripWeatherCondition::fog, "fog"},
    {TripWeatherCondition::drizzle, "drizzle"},
    {TripWeatherCondition::rain, "rain"},
    {TripWeatherCondition::heavyRain, "heavy rain"},
    {TripWeatherCondition::snow, "snow"},
    {TripWeatherCondition::showers, "showers"},
    {TripWeatherCondition::snowShowers, "snow showers"},
    {TripWeatherCondition::thunderstorms, "thunderstorms"},
}}};
/// The system symbol names ("cloud.sun").
inline constexpr EnumTable<TripWeatherCondition, 12> tripWeatherSymbolNames{{{
    {TripWeatherCondition::clear, "sun.max"},
    {TripWeatherCondition::mostlyClear, "sun.min"},
    {TripWeatherCondition::partlyCloudy, "cloud.sun"},
    {TripWeatherCondition::overcast, "cloud"},
    {TripWeatherCondition::fog, "cloud.fog"},
    {TripWeatherCondition::drizzle, "cloud.drizzle"},
    {TripWeatherCondition::rain, "cloud.rain"},
    {TripWeatherCondition::heavyRain, "cloud.heavyrain"},
    {TripWeatherCondition::snow, "cloud.snow"},
    {TripWeatherCondition::showers, "cloud.sun.rain"},
    {TripWeatherCondition::snowShowers, "cloud.snow"},
    {TripWeatherCondition::thunderstorms, "cloud.bolt.rain"},
}}};

struct TripWeatherConditions {
  static constexpr std::array<TripWeatherCondition, 12> allCases = enumCases<TripWeatherCondition>();

  /// The condition of a weather code, or none for codes outside the table (4, 58, 83...).
  static std::optional<TripWeatherCondition> fromCode(std::int64_t code);
  /// The condition whose raw value is exactly `raw` ("partlyCloudy"; letter case counts).
  static constexpr std::optional<TripWeatherCondition> fromRawValue(std::string_view raw) {
    return enumFromRaw<TripWeatherCondition>(raw);
  }
  static constexpr std::string_view rawValue(TripWeatherCondition c) { return wendlow::rawValue(c); }
  static constexpr std::string_view displayName(TripWeatherCondition c) { return tripWeatherDisplayNames.text(c); }
  static constexpr std::string_view symbolName(TripWeatherCondition c) { return tripWeatherSymbolNames.text(c); }
};

/// A day's weather figures as the forecast reads them.
struct WeatherFigures {
  std::optional<double> hiC;
  std::optional<double> loC;
  std::optional<std::int64_t> code;
  std::optional<double> rainPct;
};

struct WeatherForecast {
  /// The symbol used when a day has no condition.
  static constexpr std::string_view fallbackSymbol = "thermometer.medium";

  /// Degrees Celsius as whole degrees Fahrenheit (halves away from zero). None for a figure that is
  /// not finite or lies outside -100...100 °C: such a figure is not a temperature.
  static std::optional<std::int64_t> fahrenheit(double celsius);
  static std::optional<TripWeatherCondition> condition(const WeatherFigures& w);
  static std::string_view symbolName(const WeatherFigures& w);
  /// Temperature, condition and rain chance joined with " · ", or none when there is nothing to say.
  /// Figures that are not finite (or temperatures out of range) count as absent.
  static std::optional<std::string> forecastLine(const WeatherFigures& w);

  /// The same, read from a trip day's weather record.
  static WeatherFigures figures(const TripWeather& w) { return {w.hiC, w.loC, w.code, w.rainPct}; }
  static std::optional<TripWeatherCondition> condition(const TripWeather& w) { return condition(figures(w)); }
  static std::string_view symbolName(const TripWeather& w) { return symbolName(figures(w)); }
  static std::optional<std::string> forecastLine(const TripWeather& w) { return forecastLine(figures(w)); }
};

}  // namespace wendlow
