/*
 * Every entry point first passes strictDay, which admits only fixed-width, zero-padded days, so
 * plain text comparison of two day strings orders them as calendar days. startOfDay and dayAfter
 * turn a valid day into an instant in a zone, and rollOver uses hasEnded and markedPast to move
 * finished trips.
 */
#include "WendlowKit/Days/TripDay.h"

#include <algorithm>

#include "WendlowKit/Clock/Locale.h"

namespace wendlow {

namespace {

/// Exactly "dddd-dd-dd" and a real day. The parser alone would also take texts such as
/// "20250-3-04" or "2025-1-001", which break the rule that day strings sort as calendar days.
std::optional<CivilDay> strictDay(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    // Positions 4 and 7 must be dashes and every other position a digit: "2025-3-04" fails on
    // length, and "2025/03/04" fails the dash test.
    if (dash ? text[i] != '-' : (text[i] < '0' || text[i] > '9')) return std::nullopt;
  }
  return locale::parseISODay(text);
}

}  // namespace

bool TripDay::isISODay(std::string_view text) { return strictDay(text).has_value(); }

std::optional<Instant> TripDay::startOfDay(std::string_view iso, const TimeZone& zone) {
  const auto day = strictDay(iso);
  if (!day) return std::nullopt;
  return zone.startOfDay(*day);
}

std::optional<Instant> TripDay::dayAfter(std::string_view iso, const TimeZone& zone) {
  const auto day = strictDay(iso);
  if (!day) return std::nullopt;
  // The day is advanced as a calendar day before conversion, so across a 23- or 25-hour day the
  // result is the next day's start in the zone rather than 24 hours later.
  return zone.startOfDay(day->addingDays(1));
}

bool TripDay::hasEnded(const TripSummary& trip, std::string_view today) {
  // Both texts are strict here, so text order is calendar order. An end of "2025-03-04" against
  // today "2025-03-05" has ended; a trip ending today has not.
  return isISODay(trip.end) && isISODay(today) && trip.end != today && std::string_view(trip.end) < today;
}

TripSummary TripDay::markedPast(const TripSummary& trip) {
  TripSummary copy = trip;
  copy.isPast = true;
  return copy;
}

TripsResponse TripDay::rollOver(const TripsResponse& response, std::string_view today) {
  const auto ended = [&](const TripSummary& t) { return hasEnded(t, today); };
  const bool ownEnded = std::any_of(response.trips.begin(), response.trips.end(), ended);
  // Trips of others already marked past are skipped, so on their own they never force a rebuild.
  const bool othersEnded = std::any_of(response.others.begin(), response.others.end(), [&](const OthersGroup& g) {
    return std::any_of(g.trips.begin(), g.trips.end(), [&](const TripSummary& t) { return !t.isPast && ended(t); });
  });
  // An invalid today makes every hasEnded false and also lands here.
  if (!ownEnded && !othersEnded) return response;

  // Fields not copied below keep their default values in the rebuilt response.
  TripsResponse rolled;
  rolled.past = response.past;
  for (const TripSummary& t : response.trips) {
    if (ended(t))
      rolled.past.push_back(markedPast(t));
    else
      rolled.trips.push_back(t);
  }
  // Latest start first; day strings sort as calendar days. Equal starts keep their order.
  std::stable_sort(rolled.past.begin(), rolled.past.end(),
                   [](const TripSummary& a, const TripSummary& b) { return b.start < a.start; });
  rolled.others.reserve(response.others.size());
  for (const OthersGroup& g : response.others) {
    OthersGroup group{g.slug, g.name, {}};
    group.trips.reserve(g.trips.size());
    for (const TripSummary& t : g.trips) group.trips.push_back(ended(t) ? markedPast(t) : t);
    rolled.others.push_back(std::move(group));
  }
  rolled.actionItems = response.actionItems;
  rolled.actionItemsByPerson = response.actionItemsByPerson;
  rolled.lastSync = response.lastSync;
  return rolled;
}

}  // namespace wendlow
