#pragma once
// A realistic signed-in account generated in code: the replies of "me/trip/<uuid>" for many trips
// and of the account-wide calls, as JSON text. Deterministic for a given seed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "WendlowKit/Model/Trip.h"

namespace wendlow::testing {

struct SampleAccountOptions {
  int trips = 300;
  int itemsPerTrip = 40;
  std::uint64_t seed = 0x5eed;
};

struct SampleAccount {
  std::vector<std::string> tripTexts;  // one "me/trip/<uuid>" reply per trip
  std::string tripsText;               // "me/trips"
  std::string meText;                  // "me"
  std::string workspaceText;           // "me/workspace"
  std::string todayText;               // "me/today"

  std::size_t totalBytes() const;
};

/// The trips of the account as records: items of every kind, detail rows, optional fields set
/// and unset, stays with rooms, weather and cancelled items.
std::vector<Trip> makeSampleTrips(const SampleAccountOptions& options = {});

/// The whole account as the server would send it.
SampleAccount makeSampleAccount(const SampleAccountOptions& options = {});

}  // namespace wendlow::testing
