/*
 * Builds the others board in one pass over the groups, then sorts the lists and picks the featured
 * trip from the sorted upcoming list. The static helpers filter groups and merge action items
 * independently of any board. Start and end days are compared as text, which puts "yyyy-MM-dd"
 * days in date order.
 */
#include "WendlowKit/Enrichment/OthersBoard.h"

#include <algorithm>
#include <unordered_set>

#include "WendlowKit/Coding/Text.h"

namespace wendlow {
namespace {

bool textLess(std::string_view a, std::string_view b) { return text::canonicalCompare(a, b) < 0; }

void sortByStart(std::vector<TripSummary>& trips, bool latestFirst) {
  std::stable_sort(trips.begin(), trips.end(), [&](const TripSummary& a, const TripSummary& b) {
    // The sort is stable, so trips with equal starts keep their first-seen order in either
    // direction.
    return latestFirst ? textLess(b.start, a.start) : textLess(a.start, b.start);
  });
}

void appendOnce(std::vector<TripSummary>& list, std::unordered_set<std::string>& seen, const TripSummary& trip) {
  if (seen.insert(trip.uuid).second) list.push_back(trip);
}

}  // namespace

OthersBoard::OthersBoard(const std::vector<OthersGroup>& groups, std::string_view today) {
  std::map<std::string, std::vector<std::string>> names;
  std::unordered_set<std::string> seenUpcoming, seenPast;
  for (const OthersGroup& group : groups) {
    for (const TripSummary& trip : group.trips) {
      // Collects each trip's distinct group names in group order, with names equal under
      // canonicalEqual counted once; forWhom later joins them as "X & Y".
      auto& list = names[trip.uuid];
      bool known = std::any_of(list.begin(), list.end(),
                               [&](const std::string& n) { return text::canonicalEqual(n, group.name); });
      if (!known) list.push_back(group.name);
      if (trip.isPast) {
        appendOnce(past, seenPast, trip);
      } else {
        appendOnce(upcoming, seenUpcoming, trip);
      }
    }
  }
  sortByStart(upcoming, false);
  sortByStart(past, true);

  for (const auto& [uuid, list] : names) {
    std::string joined;
    for (const auto& n : list) {
      if (!joined.empty()) joined += " & ";
      joined += n;
    }
    forWhom.emplace(uuid, std::move(joined));
  }

  for (const TripSummary& trip : upcoming) {
    // The first upcoming trip with start ≤ today ≤ end is under way and becomes the hero; if none
    // is, the earliest upcoming trip does.
    if (!textLess(today, trip.start) && !textLess(trip.end, today)) {
      hero = trip;
      break;
    }
  }
  if (!hero && !upcoming.empty()) hero = upcoming.front();

  for (const OthersGroup& group : groups) {
    PersonTrips person{group, {}};
    for (const TripSummary& trip : group.trips)
      if (!trip.isPast) person.trips.push_back(trip);
    // People without upcoming trips are left off; the name sort is stable, so people with equal
    // names keep group order.
    if (person.trips.empty()) continue;
    sortByStart(person.trips, false);
    peopleGroups.push_back(std::move(person));
  }
  std::stable_sort(peopleGroups.begin(), peopleGroups.end(),
                   [](const PersonTrips& a, const PersonTrips& b) { return textLess(a.group.name, b.group.name); });
}

std::vector<TripSummary> OthersBoard::upcomingExcludingHero(bool excludingHero) const {
  // Returns a copy of upcoming; otherwise the copy drops every trip with the hero's uuid.
  if (!excludingHero || !hero) return upcoming;
  std::vector<TripSummary> out;
  for (const TripSummary& trip : upcoming)
    if (trip.uuid != hero->uuid) out.push_back(trip);
  return out;
}

std::vector<ActionItem> OthersBoard::actionItems(const std::vector<ActionItemsGroup>& groups) {
  std::vector<ActionItem> out;
  std::unordered_set<std::string> seen;
  for (const ActionItemsGroup& group : groups)
    for (const ActionItem& item : group.items)
      if (seen.insert(item.id).second) out.push_back(item);
  return out;
}

std::vector<OthersGroup> OthersBoard::groups(const std::vector<OthersGroup>& groups,
                                             const std::set<std::string>& hiding) {
  // With an empty set the groups come back unchanged, empty groups included; otherwise any group
  // left without trips, or already empty, is dropped.
  if (hiding.empty()) return groups;
  std::vector<OthersGroup> out;
  for (const OthersGroup& group : groups) {
    OthersGroup kept = group;
    std::erase_if(kept.trips, [&](const TripSummary& t) { return hiding.count(t.uuid) > 0; });
    if (!kept.trips.empty()) out.push_back(std::move(kept));
  }
  return out;
}

}  // namespace wendlow
