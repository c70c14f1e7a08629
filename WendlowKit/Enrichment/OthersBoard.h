#pragma once
// The board of trips a traveler plans for other people: one de-duplicated list of upcoming trips
// and one of past trips, who each trip is for, each person with their upcoming trips, and one trip
// to feature. Computed on the device from the "others" groups of the trips answer.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Model/TripList.h"

namespace wendlow {

struct OthersBoard {
  /// One person and their upcoming trips.
  struct PersonTrips {
    OthersGroup group;               // unchanged, past trips included
    std::vector<TripSummary> trips;  // upcoming only, by start day
  };

  std::vector<TripSummary> upcoming;           // not past, one per uuid, earliest start first
  std::vector<TripSummary> past;               // past, one per uuid, latest start first
  std::map<std::string, std::string> forWhom;  // uuid to the names joined with " & "
  std::vector<PersonTrips> peopleGroups;       // people with an upcoming trip, by name
  std::optional<TripSummary> hero;

  /// `today` is the current day as "yyyy-MM-dd".
  OthersBoard(const std::vector<OthersGroup>& groups, std::string_view today);

  /// `upcoming`, without the hero's trip when asked and there is one.
  std::vector<TripSummary> upcomingExcludingHero(bool excludingHero) const;

  /// The items of all groups in order, keeping the first item of each id.
  static std::vector<ActionItem> actionItems(const std::vector<ActionItemsGroup>& groups);

  /// The groups without the hidden trips; with a non-empty set, groups left without trips go too.
  static std::vector<OthersGroup> groups(const std::vector<OthersGroup>& groups, const std::set<std::string>& hiding);
};

}  // namespace wendlow
