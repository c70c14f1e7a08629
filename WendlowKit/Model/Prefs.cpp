/*
 * Builds a travel deal's display texts and instantiates the JSON coding of the prefs and
 * deal-shelf replies. route and priceLine read only the deal's optional fields and fall back to
 * empty text; priceLine uses wholeNumber to print its rounded prices.
 */
#include "WendlowKit/Model/Prefs.h"

#include <cmath>
#include <cstdio>

namespace wendlow {
namespace {

/// A whole number in plain decimal digits; values beyond 64-bit range are written without
/// failing.
std::string wholeNumber(double value) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  // Casting outside [-2^63, 2^63) is undefined behaviour, so larger magnitudes go through "%.0f";
  // the largest finite double has 309 digits, which fits the buffer.
  if (value >= -limit && value < limit) return std::to_string(static_cast<std::int64_t>(value));
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

}  // namespace

std::string Deal::route() const {
  const std::string origin = originLabel.value_or("");
  // A present destLabel wins even when empty; only its absence falls back to destIata.
  const std::string destination = destLabel ? *destLabel : destIata.value_or("");
  if (!origin.empty() && !destination.empty()) return origin + " \xE2\x86\x92 " + destination;
  return destination.empty() ? origin : destination;
}

std::string Deal::priceLine() const {
  std::vector<std::string> parts;
  if (pointsAmount && *pointsAmount > 0) {
    const double points = *pointsAmount;
    // 60000 rounds to "60k", 1500 to "2k", 1499 to "1k"; 999.7 is truncated to "999".
    std::string price = points >= 1000 ? wholeNumber(std::round(points / 1000)) + "k" : wholeNumber(std::trunc(points));
    if (pointsProgram) price += " " + *pointsProgram;
    parts.push_back(std::move(price));
  } else if (cashPriceUsd && *cashPriceUsd > 0) {
    parts.push_back("$" + wholeNumber(std::round(*cashPriceUsd)));
  }
  if (cabin && !cabin->empty()) parts.push_back(*cabin);

  std::string line;
  for (const std::string& part : parts) {
    // The separator goes only between parts, so no parts give an empty line.
    if (!line.empty()) line += " \xC2\xB7 ";
    line += part;
  }
  return line;
}

WL_CODING_INSTANCE(PrefsResponse);
WL_CODING_INSTANCE(DealShelves);

}  // namespace wendlow
