/*
 * Builds the short summary of a coming day by counting the item kinds the server lists for it.
 */
#include "WendlowKit/Model/Today.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace wendlow {
namespace {

std::string counted(std::size_t n, std::string_view noun) {
  std::string s = std::to_string(n) + " " + std::string(noun);
  // The plural is used for every count other than one: 1 hotel, 2 hotels.
  if (n != 1) s += 's';
  return s;
}

}  // namespace

std::string AheadDay::kindSummary() const {
  std::size_t flights = 0, hotels = 0, transfers = 0, plans = 0;
  for (const std::string& k : kinds) {
    if (k == "flight")
      ++flights;
    else if (k == "lodging-checkin")
      ++hotels;
    else if (k == "transport" || k == "car-pickup" || k == "car-dropoff" || k == "rail")
      ++transfers;
    else if (k == "activity" || k == "restaurant")
      ++plans;
  }
  // The groups keep a fixed display order whatever the order of the kinds; kinds outside these
  // groups add to no group.
  const std::array<std::pair<std::size_t, std::string_view>, 4> counts = {
      {{flights, "flight"}, {hotels, "hotel"}, {transfers, "transfer"}, {plans, "plan"}}};
  std::string summary;
  for (const auto& [count, noun] : counts) {
    if (count == 0) continue;
    if (!summary.empty()) summary += " \xC2\xB7 ";
    summary += counted(count, noun);
  }
  // When no kind falls in a group, every kind counts: lodging-checkout and note give "2 items".
  return summary.empty() ? counted(kinds.size(), "item") : summary;
}

WL_CODING_INSTANCE(TodayResponse);

}  // namespace wendlow
