// The moment in focus, its phase and texts; later moments, the current trip, refresh instants and
// relevance. All of it is a pure function of the glance, the given instant and the reader's zone.

#include <algorithm>
#include <set>

#include "WendlowKit/Coding/EnrichText.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Glance/GlanceRecords.h"

namespace wendlow {

namespace {

// Lengths in seconds: a flight stays current an hour after landing, or four hours after departure
// when it has no landing time; stay edges and items without a usable end last 45 minutes; focus
// reaches a week ahead; countdown ranges open three hours before a flight's target and six hours
// before other starts.
constexpr double flightAfterEnd = 3600;
constexpr double flightWithoutEnd = 14400;
constexpr double shortStay = 2700;
constexpr double focusWindow = 604800;
constexpr double flightLead = 10800;
constexpr double otherLead = 21600;

// Check-in and check-out count as points in time: any end they carry is ignored for currency and
// countdowns.
bool isStayEdge(std::string_view kind) { return kind == "lodging-checkin" || kind == "lodging-checkout"; }

// Badges for which the alert's own line replaces the landed headline.
bool isLandedBadge(std::string_view badge) {
  return badge == "Baggage" || badge == "Landed" || badge == "Diverted" || badge == "Canceled" || badge == "Delayed";
}

// A typed local start wins over the instant. Otherwise the instant is read in the moment's zone,
// or in the reader's zone when it has none. This dereferences start, so callers must have checked
// that it is set.
std::string startClock(const GlanceMoment& m, const TimeZone& deviceZone) {
  if (!m.startLocal.empty()) return GlanceFormat::clock(m.startLocal);
  return GlanceFormat::clock(*m.start, m.tz, "", deviceZone);
}

}  // namespace

// Example: a flight departing 10:00 with an end of 13:00 stays current until 14:00, and without an
// end also until 14:00. A dinner from 19:00 to 21:00 ends at 21:00; one with no end, or an end not
// after its start, ends at 19:45.
std::optional<Instant> GlanceMoment::effectiveEnd() const {
  if (!start) return std::nullopt;
  if (kind == "flight") return end ? shifted(*end, flightAfterEnd) : shifted(*start, flightWithoutEnd);
  if (isStayEdge(kind)) return shifted(*start, shortStay);
  if (end && *end > *start) return end;
  return shifted(*start, shortStay);
}

// The instant that focus ranks by. A flight with leave-by 08:00 and departure 10:00 therefore
// ranks ahead of a 09:00 breakfast.
Instant GlanceMoment::focusInstant() const {
  if (leaveBy) return *leaveBy;
  if (start) return *start;
  return referenceTime::distantFuture;
}

std::string_view GlanceFocus::countdownVerb(std::string_view kind) {
  if (kind == "lodging-checkin") return "Check-in in";
  if (kind == "lodging-checkout") return "Check out in";
  if (kind == "car-pickup") return "Pickup in";
  if (kind == "car-dropoff") return "Return in";
  if (kind == "restaurant") return "Table in";
  if (kind == "rail" || kind == "transport") return "Leaves in";
  return "Starts in";
}

std::string_view GlanceFocus::headlinePrefix(std::string_view kind) {
  if (kind == "lodging-checkin") return "Check in from";
  if (kind == "lodging-checkout") return "Check out by";
  if (kind == "car-pickup") return "Pickup";
  if (kind == "car-dropoff") return "Return by";
  if (kind == "restaurant") return "Table at";
  if (kind == "rail" || kind == "transport") return "Leaves";
  return "Starts";
}

// Tests the milestones in time order, and each branch returns at the first one still ahead of now.
// rangeStart is where a countdown bar begins and target where it ends; no target means no
// countdown.
std::optional<GlanceFocus> GlanceFocus::make(const GlanceMoment& m, Instant now, GlanceCountTo countTo,
                                             const TimeZone& deviceZone) {
  if (!m.start) return std::nullopt;
  const Instant start = *m.start;
  GlanceFocus f;
  f.moment = m;
  // Fills the phase fields of f and returns a copy, so each branch can be a single return.
  auto set = [&](GlancePhase phase, std::optional<Instant> target, Instant rangeStart, std::string verb,
                 std::string headline) {
    f.phase = phase;
    f.target = target;
    f.rangeStart = rangeStart;
    f.verb = std::move(verb);
    f.headline = std::move(headline);
    return f;
  };

  if (m.kind != "flight") {
    // Example: a check-in at 15:00 seen at 12:00 gives phase starts, target 15:00, a range from
    // 09:00 and the headline "Check in from 3pm" in its zone.
    if (now < start)
      return set(GlancePhase::starts, start, shifted(start, -otherLead), std::string(countdownVerb(m.kind)),
                 std::string(headlinePrefix(m.kind)) + " " + startClock(m, deviceZone));
    const std::string headline = "Started " + startClock(m, deviceZone);
    // Stay edges, moments without an end and moments whose end is not after their start show "Now"
    // with no countdown; all others count down to their end.
    if (isStayEdge(m.kind) || !m.end || !(*m.end > start))
      return set(GlancePhase::wendlow, std::nullopt, start, "Now", headline);
    return set(GlancePhase::wendlow, m.effectiveEnd(), start, "Ends in", headline);
  }

  // Flights.
  if (m.leaveBy && now < *m.leaveBy)
    return set(GlancePhase::leave, m.leaveBy, shifted(*m.leaveBy, -flightLead), "Leave in",
               "Leave by " + GlanceFormat::clock(*m.leaveBy, std::nullopt, "", deviceZone));
  const std::string departs = "departs " + startClock(m, deviceZone);
  if (m.boarding && now < start) {
    const GlanceBoarding& b = *m.boarding;
    // An unpublished boarding time is marked "about" and read in the flight's zone.
    const std::string boardingText = (b.published ? "" : "about ") + GlanceFormat::clock(b.at, m.tz, "", deviceZone);
    const std::string boardsHeadline = "Boards " + boardingText + " · " + departs;
    if (now < b.at) {
      // Before boarding, countTo picks the target, while the headline names both boarding and
      // departure either way. The range begins at leave-by, else three hours before the target.
      if (countTo == GlanceCountTo::boarding)
        return set(GlancePhase::board, b.at, m.leaveBy.value_or(shifted(b.at, -flightLead)),
                   b.published ? "Boards in" : "Boards in about", boardsHeadline);
      return set(GlancePhase::depart, start, m.leaveBy.value_or(shifted(start, -flightLead)), "Departs in",
                 boardsHeadline);
    }
    // Between boarding and the final call, the countdown runs to the final call. Afterwards, or
    // with no final call, it runs to departure from the boarding time, and an unpublished time
    // drops the "Boarding now" text.
    if (b.final && now < *b.final)
      return set(GlancePhase::boarding, b.final, b.at, "Final boarding in", "Boarding now · " + departs);
    return set(GlancePhase::depart, start, b.at, "Departs in",
               b.published ? "Boarding now · " + departs : "Departs " + startClock(m, deviceZone));
  }
  // No boarding time is known, so the countdown runs straight to departure.
  if (now < start)
    return set(GlancePhase::depart, start, m.leaveBy.value_or(shifted(start, -flightLead)), "Departs in",
               "Departs " + startClock(m, deviceZone));
  // A typed local arrival gives the landing clock in the destination's own time.
  const std::string arrival = m.endLocal.empty() ? "" : " " + GlanceFormat::clock(m.endLocal);
  // Without a landing instant there is nothing to count down to.
  if (!m.end)
    return set(GlancePhase::inFlight, std::nullopt, start, "In flight",
               arrival.empty() ? "Departed " + startClock(m, deviceZone) : "Lands" + arrival + " local");
  if (now < *m.end)
    return set(GlancePhase::inFlight, m.end, start, "Lands in",
               !arrival.empty() ? "Lands" + arrival + " local"
                                : "Lands " + GlanceFormat::clock(*m.end, std::nullopt, "", deviceZone));
  std::string headline;
  // After landing, an alert with a landed-type badge or an urgent tone supplies the headline.
  if (m.alert && (isLandedBadge(m.alert->badge) || m.alert->tone == "urgent"))
    headline = m.alert->line;
  else
    headline = arrival.empty() ? "Landed" : "Landed" + arrival + " local";
  return set(GlancePhase::landed, std::nullopt, *m.end, "Landed", headline);
}

namespace {

/// Still current at `now`: has a start and an effective end strictly later than now.
bool isCurrent(const GlanceMoment& m, Instant now) {
  auto e = m.effectiveEnd();
  return e && *e > now;
}

}  // namespace

// Considers only current moments whose start is at most a week ahead and picks the one with the
// smallest focus instant. The strict < keeps the earliest in stored order on ties. With no
// countTo, flights count to boarding.
std::optional<GlanceFocus> Glance::focus(Instant now, const TimeZone& deviceZone) const {
  const GlanceMoment* best = nullptr;
  const Instant latestStart = shifted(now, focusWindow);
  for (const GlanceMoment& m : moments) {
    if (!m.start || !isCurrent(m, now) || *m.start > latestStart) continue;
    if (!best || m.focusInstant() < best->focusInstant()) best = &m;
  }
  if (!best) return std::nullopt;
  return GlanceFocus::make(*best, now, countTo.value_or(GlanceCountTo::boarding), deviceZone);
}

// Returns current moments other than the focus, in stored order, at most limit of them. Unlike
// focus it has no week limit, and a limit of 0 gives none.
std::vector<GlanceMoment> Glance::laterMoments(Instant now, std::size_t limit, const TimeZone& deviceZone) const {
  const auto f = focus(now, deviceZone);
  std::vector<GlanceMoment> out;
  for (const GlanceMoment& m : moments) {
    if (out.size() >= limit) break;
    if (f && m.id == f->moment.id) continue;
    if (isCurrent(m, now)) out.push_back(m);
  }
  return out;
}

// Picks the first trip in stored order whose last day is today or later in the reader's zone.
// Zero-padded year-month-day texts compare the way their dates do.
std::optional<GlanceTrip> Glance::currentTrip(Instant now, const TimeZone& deviceZone) const {
  const std::string today = GlanceFormat::dayISO(now, deviceZone);
  for (const GlanceTrip& t : trips)
    if (!(t.end < today)) return t;
  return std::nullopt;
}

std::vector<Instant> GlanceFormat::dayBoundaries(Instant now, Instant limit, const TimeZone& zone) {
  // Each boundary is the start of its own calendar day, so a midnight that a zone skips (the day
  // then starts at 01:00) moves only that day's boundary, never the ones after it.
  std::vector<Instant> out;
  const CivilDay today = zone.day(now);
  // The count cap bounds the loop, which stops at the first day whose start is past limit or that
  // the zone cannot give. The first boundary is today's start, at or before now.
  for (int n = 0; n < 100000; ++n) {
    const auto start = zone.startOfDay(today.addingDays(n));
    if (!start || *start > limit) break;
    out.push_back(*start);
  }
  return out;
}

// Collects the instants up to the horizon at which focus, phase or texts can change: each
// milestone of each timed moment, a week before its focus instant, and each day start. The set
// sorts and removes duplicates; now is always the first entry.
std::vector<Instant> Glance::refreshDates(Instant now, double horizonSeconds, const TimeZone& deviceZone) const {
  std::set<Instant> set{now};
  const Instant limit = shifted(now, horizonSeconds);
  auto add = [&](std::optional<Instant> t) {
    if (t && *t > now && *t <= limit) set.insert(*t);
  };
  for (const GlanceMoment& m : moments) {
    if (!m.start) continue;
    add(m.start);
    add(m.leaveBy);
    if (m.boarding) {
      add(m.boarding->at);
      add(m.boarding->final);
    }
    add(m.end);
    add(m.effectiveEnd());
    add(shifted(m.focusInstant(), -focusWindow));
  }
  for (Instant boundary : GlanceFormat::dayBoundaries(now, limit, deviceZone)) add(boundary);
  return {set.begin(), set.end()};
}

// Scores 0.05 with nothing in focus and 1.0 in flight, landed, urgent or under three hours to the
// target. A focus without a countdown scores 0.6; otherwise under 12, under 36 and later hours
// give 0.7, 0.4 and 0.1. Example: a target 5 hours away scores 0.7.
double Glance::relevance(Instant now, const TimeZone& deviceZone) const {
  const auto f = focus(now, deviceZone);
  if (!f) return 0.05;
  if (f->phase == GlancePhase::inFlight || f->phase == GlancePhase::landed) return 1.0;
  if (f->moment.isUrgent()) return 1.0;
  if (!f->target) return 0.6;
  const double hours = secondsBetween(now, *f->target) / 3600;
  if (hours < 3) return 1.0;
  if (hours < 12) return 0.7;
  if (hours < 36) return 0.4;
  return 0.1;
}

// ---------------------------------------------------------------------------------------------
// Moment helpers

std::string GlanceMoment::cleanTitle() const {
  // A flight with both airports shows its designator and route. Otherwise the title is cut before
  // its room count, trimmed, stripped of a leading check-in or check-out word and its separator,
  // then trimmed again.
  if (flight && !flight->origin.empty() && !flight->dest.empty())
    return flight->designator() + " " + flight->origin + "\u2192" + flight->dest;
  std::string t = std::string(enrichtext::beforeRoomCount(title));
  t = std::string(text::trimSpacesAndTabs(t));
  t = enrichtext::removeMatches(R"(^(?:check\s*(?:in|out)|checkout)\s*[·:-]?\s*)", t, true);
  return std::string(text::trimSpacesAndTabs(t));
}

std::optional<std::string> GlanceMoment::factValue(std::string_view label) const {
  // Labels are compared lowercased, so "gate" finds "Gate"; the first match wins.
  const std::string wanted = text::lower(label);
  for (const GlanceFact& f : facts)
    if (text::lower(f.label) == wanted) return f.value;
  return std::nullopt;
}

std::optional<std::string> GlanceMoment::arrivalSteps(const GlanceMoment* following) const {
  // Only flights flagged with entry checks get a hint; a following flight adds bag drop to it.
  if (kind != "flight" || entryChecks != true) return std::nullopt;
  if (following && following->kind == "flight") return "Passport control, bags, customs, then bag drop";
  return "Passport control, bags, then customs";
}

std::string_view GlanceMoment::symbolName(std::string_view kind) {
  // Kinds with no entry here, including unknown ones, use the calendar symbol.
  static constexpr std::pair<std::string_view, std::string_view> table[] = {{"flight", "airplane"},
                                                                            {"lodging-checkin", "bed.double"},
                                                                            {"lodging-checkout", "door.left.hand.open"},
                                                                            {"car-pickup", "car"},
                                                                            {"car-dropoff", "car"},
                                                                            {"transport", "car.side"},
                                                                            {"rail", "tram"},
                                                                            {"restaurant", "fork.knife"},
                                                                            {"activity", "figure.walk"}};
  for (const auto& [k, symbol] : table)
    if (k == kind) return symbol;
  return "calendar";
}

}  // namespace wendlow
