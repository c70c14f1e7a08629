/*
 * fromCode turns weather codes into conditions, and fahrenheit converts temperatures and
 * range-checks them. forecastLine joins both with the rain chance, and any missing or rejected
 * figure just leaves its part out.
 */
#include "WendlowKit/Days/WeatherCondition.h"

#include <cmath>
#include <vector>

namespace wendlow {

namespace {

constexpr double coldestCelsius = -100;
constexpr double hottestCelsius = 100;

/// Rounded to the nearest whole number, halves away from zero.
std::int64_t rounded(double v) { return static_cast<std::int64_t>(std::round(v)); }

}  // namespace

std::optional<TripWeatherCondition> TripWeatherConditions::fromCode(std::int64_t code) {
  using C = TripWeatherCondition;
  // Every code from 95 up is a thunderstorm, so 95, 96 and 99 need no cases. The fixed cases come
  // before the ranges below. Codes in no case or range, negatives included, give none.
  if (code >= 95) return C::thunderstorms;
  switch (code) {
    case 0:
      return C::clear;
    case 1:
      return C::mostlyClear;
    case 2:
      return C::partlyCloudy;
    case 3:
      return C::overcast;
    case 45:
    case 48:
      return C::fog;
    case 85:
    case 86:
      return C::snowShowers;
    default:
      break;
  }
  if (code >= 51 && code <= 57) return C::drizzle;
  if (code >= 61 && code <= 64) return C::rain;
  if (code >= 65 && code <= 67) return C::heavyRain;
  if (code >= 71 && code <= 77) return C::snow;
  if (code >= 80 && code <= 82) return C::showers;
  return std::nullopt;
}

std::optional<std::int64_t> WeatherForecast::fahrenheit(double celsius) {
  if (!std::isfinite(celsius) || celsius < coldestCelsius || celsius > hottestCelsius) return std::nullopt;
  // For example, 20 °C gives 68, and 37 °C gives 98.6, rounded to 99.
  return rounded(celsius * 9 / 5 + 32);
}

std::optional<TripWeatherCondition> WeatherForecast::condition(const WeatherFigures& w) {
  if (!w.code) return std::nullopt;
  return TripWeatherConditions::fromCode(*w.code);
}

std::string_view WeatherForecast::symbolName(const WeatherFigures& w) {
  const auto c = condition(w);
  return c ? TripWeatherConditions::symbolName(*c) : fallbackSymbol;
}

std::optional<std::string> WeatherForecast::forecastLine(const WeatherFigures& w) {
  std::vector<std::string> parts;
  const auto hi = w.hiC ? fahrenheit(*w.hiC) : std::nullopt;
  const auto lo = w.loC ? fahrenheit(*w.loC) : std::nullopt;
  // With both ends present, min and max put them in order, so swapped figures still read "48 to
  // 59°F". Equal ends give a single figure such as "59°F".
  if (hi && lo) {
    if (*hi == *lo)
      parts.push_back(std::to_string(*hi) + "°F");
    else
      parts.push_back(std::to_string(std::min(*hi, *lo)) + " to " + std::to_string(std::max(*hi, *lo)) + "°F");
  } else if (hi || lo) {
    parts.push_back(std::to_string(hi ? *hi : *lo) + "°F");
  }
  if (const auto c = condition(w)) parts.emplace_back(TripWeatherConditions::displayName(*c));
  // Chances below 10 are left out and those above 100 are capped, so 42.5 reads "43% rain" and 130
  // reads "100% rain".
  if (w.rainPct && std::isfinite(*w.rainPct) && *w.rainPct >= 10)
    parts.push_back(std::to_string(rounded(std::min(*w.rainPct, 100.0))) + "% rain");
  if (parts.empty()) return std::nullopt;
  std::string line = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) line += " \u00b7 " + parts[i];
  return line;
}

}  // namespace wendlow
