/*
 * Plans a trip's live activity from a glance. plan() keeps moments still running, sorts them by
 * focus instant and takes the first anchor kind. It then finds the 8-hour window holding `now`,
 * picks up to four same-trip moments from the anchor to the window's end, and turns them into
 * clipped content trimmed to a byte budget, with refresh boundaries and a stale date. plans()
 * chains plan() from each plan's end, and previewPlan() runs it on a sample glance under new
 * names. TripActivityState::glance() maps content back to glance moments, which isOver() reads.
 */
#include "WendlowKit/Glance/TripActivityPlanner.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Glance/GlanceAssembly.h"
#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {

namespace {

/// Epoch seconds (fractions allowed) as an instant; 0 or less means none.
std::optional<Instant> instantOf(double epochSeconds) {
  // Written as !(x > 0) so NaN is rejected along with zero and negatives. For example, 1.5 seconds
  // becomes 1500 ms.
  if (!(epochSeconds > 0)) return std::nullopt;
  return instantFromMillis(epochSeconds * 1000);
}

// A missing instant is stored as 0, which instantOf turns back into none.
double epochOrZero(const std::optional<Instant>& t) { return t ? roundedEpochSeconds(*t) : 0; }

/// `text` cut to `limit` characters, the last of them "…".
std::string cut(const std::string& text, std::size_t limit) {
  // Characters are counted as graphemes so a multi-code-point character is never split. Example:
  // with a limit of 3, "abcde" becomes "ab…", while text of exactly 3 characters is kept whole.
  const auto chars = text::graphemes(text);
  if (chars.size() <= limit) return text;
  std::string out;
  for (std::size_t i = 0; i + 1 < limit; ++i) out += chars[i];
  return out + "\u2026";
}

// Reads a title such as "XY 123 AAA→BBB" back into airline XY, number 123, origin AAA and dest
// BBB. Fewer than three space-separated pieces give none, and any pieces past the third are
// ignored.
std::optional<GlanceFlight> flightFromTitle(const std::string& title, const std::string& term) {
  const auto pieces = text::splitDroppingEmpty(title, " ");
  if (pieces.size() < 3) return std::nullopt;
  GlanceFlight f;
  f.airline = std::string(pieces[0]);
  f.number = std::string(pieces[1]);
  std::vector<std::string_view> ends;
  std::string_view rest = pieces[2];
  const std::string_view arrow = "\u2192";
  while (!rest.empty()) {
    const auto at = rest.find(arrow);
    const std::string_view part = rest.substr(0, at);
    // Empty parts are skipped, so "AAA→→BBB" reads the same as "AAA→BBB", and "→BBB" gives origin
    // BBB with no dest.
    if (!part.empty()) ends.push_back(part);
    if (at == std::string_view::npos) break;
    rest = rest.substr(at + arrow.size());
  }
  f.origin = ends.size() > 0 ? std::string(ends[0]) : "";
  f.dest = ends.size() > 1 ? std::string(ends[1]) : "";
  if (!term.empty()) f.depTerminal = term;
  return f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Content

TripActivityMoment::TripActivityMoment(const GlanceMoment& g)
    : TripActivityMoment(
          g.id, g.obj.value_or(""), g.seq.value_or(0), g.kind, g.cleanTitle(), g.sub, epochOrZero(g.start),
          epochOrZero(g.end), epochOrZero(g.leaveBy), g.startLocal.empty() ? "" : GlanceFormat::clock(g.startLocal),
          g.endLocal.empty() ? "" : GlanceFormat::clock(g.endLocal), g.tz.value_or(""),
          g.factValue("Gate").value_or(""),
          g.factValue("Dep terminal").value_or(g.flight && g.flight->depTerminal ? *g.flight->depTerminal : ""),
          g.factValue("Seats").value_or(g.factValue("Seat").value_or("")), g.confirmation, g.location,
          g.alert ? std::optional(TripActivityAlert{g.alert->badge, g.alert->line, g.alert->tone, 0}) : std::nullopt,
          g.boarding ? roundedEpochSeconds(g.boarding->at) : 0, g.boarding && g.boarding->published,
          g.boarding ? epochOrZero(g.boarding->final) : 0, g.entryChecks.value_or(false)) {
  *this = TripActivityPlanner::clip(std::move(*this));
}

// Each limit counts the trailing "…", so a 70-character title keeps 59 characters plus the
// ellipsis.
TripActivityMoment TripActivityPlanner::clip(TripActivityMoment m) {
  m.title = cut(m.title, 60);
  m.sub = cut(m.sub, 60);
  m.place = cut(m.place, 80);
  m.conf = cut(m.conf, 24);
  m.gate = cut(m.gate, 12);
  m.term = cut(m.term, 12);
  m.seat = cut(m.seat, 24);
  if (m.alert) {
    m.alert->line = cut(m.alert->line, 90);
    m.alert->badge = cut(m.alert->badge, 16);
  }
  return m;
}

// Encodes the whole state again on every pass and drops the last moment, which is the latest by
// focus order when built by plan(). The loop stops at one moment even if that is still over
// budget.
TripActivityState TripActivityPlanner::fit(TripActivityState state) {
  while (state.moments.size() >= 2) {
    std::size_t size = 0;
    try {
      size = encodeJson(state).size();
    } catch (const EncodeError&) {
      break;
    }
    if (size <= maxContentBytes) break;
    state.moments.pop_back();
  }
  return state;
}

// Reverses the GlanceMoment constructor. Zero times become none through instantOf, facts are added
// only for non-empty texts, and a flight is rebuilt from the title only for kind "flight".
GlanceMoment TripActivityState::glanceMoment(const TripActivityMoment& m) const {
  GlanceMoment g;
  g.id = m.id;
  g.tripUuid = tripUuid;
  g.tripName = trip;
  g.kind = m.kind;
  g.title = m.title;
  g.sub = m.sub;
  g.start = instantOf(m.start);
  g.end = instantOf(m.end);
  g.startLocal = m.startLocal;
  g.endLocal = m.endLocal;
  if (!m.tz.empty()) g.tz = m.tz;
  g.location = m.place;
  g.confirmation = m.conf;
  if (!m.gate.empty()) g.facts.push_back({"Gate", m.gate});
  if (!m.term.empty()) g.facts.push_back({"Dep terminal", m.term});
  if (!m.seat.empty()) g.facts.push_back({"Seats", m.seat});
  if (m.kind == "flight") g.flight = flightFromTitle(m.title, m.term);
  if (m.alert) g.alert = GlanceAlert{m.alert->badge, m.alert->line, m.alert->tone};
  g.leaveBy = instantOf(m.leave);
  g.obj = m.obj;
  g.seq = m.seq;
  // Boarding exists only when `board` is above 0. `final` is kept only if it is published and not
  // before boarding. For example, board 1000 with final 900 drops final.
  if (auto at = instantOf(m.board)) {
    GlanceBoarding b;
    b.at = *at;
    b.published = m.boardPublished;
    if (m.boardPublished && m.final > 0 && m.final >= m.board) b.final = instantOf(m.final);
    g.boarding = b;
  }
  if (m.entryChecks) g.entryChecks = true;
  return g;
}

Glance TripActivityState::glance() const {
  std::vector<GlanceMoment> list;
  list.reserve(moments.size());
  for (const TripActivityMoment& m : moments) list.push_back(glanceMoment(m));
  // `updated` is in epoch seconds, hence the factor of 1000. Any countTo text other than
  // "departure" reads as boarding.
  Glance g(instantFromMillis(updated * 1000), std::nullopt, {}, std::move(list));
  g.countTo = countTo == "departure" ? GlanceCountTo::departure : GlanceCountTo::boarding;
  return g;
}

// ---------------------------------------------------------------------------------------------
// Planner

bool TripActivityPlanner::isAnchorKind(std::string_view kind) {
  return std::find(std::begin(anchorKinds), std::end(anchorKinds), kind) != std::end(anchorKinds);
}

// Example: with base = anchor − 3600 and now = base + 30000 s, k = 30000 / 28800 truncated to 1.
// That gives a window from base + 28800 to base + 57600. When now is at or before base, k is 0 and
// the window starts at base.
TripActivityPlanner::Window TripActivityPlanner::window(Instant anchor, Instant now) {
  const Instant base = shifted(anchor, -windowLead);
  std::int64_t k = 0;
  if (now > base) {
    const double r = std::round(secondsBetween(base, now));
    k = static_cast<std::int64_t>(r / windowSeconds);
  }
  const Instant start = shifted(base, static_cast<double>(k) * windowSeconds);
  return {k, start, shifted(start, windowSeconds)};
}

// Takes the first boundary in list order that lies after `after`. Example: after 0, boundaries
// {600, 1200} and end 1000 give 600 + 900 = 1500, which is capped to 1000. With no such boundary,
// the result is end.
Instant TripActivityPlanner::staleDate(Instant after, const std::vector<Instant>& boundaries, Instant end) {
  for (Instant b : boundaries) {
    if (b <= after) continue;
    const Instant stale = shifted(b, staleGrace);
    return stale < end ? stale : end;
  }
  return end;
}

GlanceCountTo TripActivityPlanner::countToPreference(const DefaultsStore& defaults) {
  // A missing key or any other text gives boarding.
  return defaults.string(countToKey) == std::optional<std::string>("departure") ? GlanceCountTo::departure
                                                                                : GlanceCountTo::boarding;
}

std::optional<TripActivityPlan> TripActivityPlanner::plan(const Glance& glance, Instant now, const TimeZone& deviceZone,
                                                          const DefaultsStore* defaults) {
  std::vector<const GlanceMoment*> live;
  for (const GlanceMoment& m : glance.moments) {
    const auto end = m.effectiveEnd();
    // A moment needs a start and an effective end strictly after now, so one ending exactly at now
    // is dropped.
    if (m.start && end && *end > now) live.push_back(&m);
  }
  // The stable sort keeps glance order among moments with equal focus instants.
  std::stable_sort(live.begin(), live.end(),
                   [](const GlanceMoment* a, const GlanceMoment* b) { return a->focusInstant() < b->focusInstant(); });
  const auto anchorAt =
      std::find_if(live.begin(), live.end(), [](const GlanceMoment* m) { return isAnchorKind(m->kind); });
  if (anchorAt == live.end()) return std::nullopt;
  const GlanceMoment& anchor = **anchorAt;
  const Instant a = anchor.focusInstant();
  // Only anchors 24 hours or more ahead are refused. An anchor whose focus is already past still
  // plans.
  if (secondsBetween(now, a) >= horizon) return std::nullopt;

  const Window w = window(a, now);
  // Before window 0 opens, the plan starts at the window start, an hour before the anchor.
  // Otherwise it starts at now.
  const Instant startAt = std::max(w.start, now);

  std::vector<GlanceMoment> shown;
  for (const GlanceMoment* m : live) {
    if (shown.size() >= momentsShown) break;
    const Instant f = m->focusInstant();
    // Moments from other trips are excluded, as are those focused before the anchor or at or after
    // the window's end. The anchor itself qualifies unless four ties already filled the list.
    if (m->tripUuid == anchor.tripUuid && f >= a && f < w.end) shown.push_back(*m);
  }
  std::optional<Instant> latestEnd;
  for (const GlanceMoment& m : shown)
    if (auto e = m.effectiveEnd(); e && (!latestEnd || *e > *latestEnd)) latestEnd = e;
  const Instant endCandidate = latestEnd.value_or(shifted(a, endFallback));
  // Example: a latest end 10 hours after a window start that lies 8 hours before window end is
  // capped to that window end.
  const Instant endAt = endCandidate < w.end ? endCandidate : w.end;

  std::vector<TripActivityMoment> content;
  for (const GlanceMoment& m : shown) content.emplace_back(m);
  // The trip name is cut the same way as cut(), to 59 graphemes plus "…".
  const std::string trip = text::graphemeCount(anchor.tripName) > tripTitleLimit
                               ? [&] {
                                   const auto chars = text::graphemes(anchor.tripName);
                                   std::string out;
                                   for (std::size_t i = 0; i + 1 < tripTitleLimit; ++i) out += chars[i];
                                   return out + "\u2026";
                                 }()
                               : anchor.tripName;
  GlanceCountTo countTo = GlanceCountTo::boarding;
  // A count-to carried by the glance wins over the stored preference.
  if (glance.countTo)
    countTo = *glance.countTo;
  else
    countTo = countToPreference(defaults ? *defaults : DefaultsStore::standard());
  TripActivityState state = fit(TripActivityState(trip, anchor.tripUuid, std::move(content), roundedEpochSeconds(now),
                                                  std::string(rawValue(countTo))));

  // Refresh dates are taken from the shown moments before clipping, over the span from startAt to
  // endAt.
  Glance shownGlance(now, std::nullopt, {}, shown);
  std::vector<Instant> boundaries;
  for (Instant t : shownGlance.refreshDates(startAt, secondsBetween(startAt, endAt), deviceZone)) {
    if (boundaries.size() >= maxBoundaries) break;
    // Keeps at most 40 dates, each strictly after startAt and no later than endAt.
    if (t > startAt && t <= endAt) boundaries.push_back(t);
  }

  TripActivityPlan p;
  // Window 0 has no suffix and later windows add "#w<k>", so successive windows of one anchor get
  // distinct ids. plans() relies on this to detect when no progress is made.
  p.planId = anchor.tripUuid + ":" + GlanceFormat::dayISO(a, deviceZone) + ":" + anchor.id +
             (w.number >= 1 ? "#w" + std::to_string(w.number) : "");
  p.tripUuid = anchor.tripUuid;
  p.tripName = anchor.tripName;
  p.startAt = startAt;
  p.endAt = endAt;
  p.staleAt = staleDate(startAt, boundaries, endAt);
  p.state = std::move(state);
  p.boundaries = std::move(boundaries);
  return p;
}

// A limit of 0 still returns the first plan, because the size check comes after it is added.
std::vector<TripActivityPlan> TripActivityPlanner::plans(const Glance& glance, Instant now, std::size_t limit,
                                                         const TimeZone& deviceZone, const DefaultsStore* defaults) {
  std::vector<TripActivityPlan> out;
  auto first = plan(glance, now, deviceZone, defaults);
  if (!first) return out;
  out.push_back(std::move(*first));
  std::size_t current = 0;
  while (out.size() < limit) {
    const Instant currentEnd = out[current].endAt;
    auto next = plan(glance, currentEnd, deviceZone, defaults);
    if (!next) break;
    // A next plan that overlaps the current one ends the chain. So does a repeat of the same id,
    // since planning again would not move forward.
    if (next->startAt < currentEnd) break;
    if (next->planId == out[current].planId) break;
    // A plan that opens after a gap is still kept, but the chain stops there rather than bridging
    // the gap.
    const bool gap = next->startAt > currentEnd;
    out.push_back(std::move(*next));
    if (gap) break;
    current = out.size() - 1;
  }
  return out;
}

std::optional<TripActivityPlan> TripActivityPlanner::previewPlan(Instant now, const TimeZone& deviceZone,
                                                                 const DefaultsStore* defaults) {
  const Glance sample = GlanceAssembly::sample(now, 3, deviceZone);
  auto p = plan(sample, now, deviceZone, defaults);
  if (!p) return std::nullopt;
  // Whole epoch seconds of now make the preview id differ from one second to the next.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  const std::string id = std::string(previewPrefix) + std::to_string(whole);
  const Instant end = std::min(shifted(now, previewSpan), p->endAt);
  // The set sorts and removes duplicates, and always holds now + 180 s. Every boundary lies after
  // now, so adding the 900-second grace lands past the end, which is at most 600 s away; the stale
  // date therefore comes out as `end`.
  std::set<Instant> boundaries{shifted(now, previewBoundary)};
  for (Instant b : p->boundaries)
    if (b > now && b <= end) boundaries.insert(b);
  TripActivityPlan preview;
  preview.planId = id + ":preview";
  preview.tripUuid = id;
  preview.tripName = "Preview \u00b7 Sample trip";
  preview.startAt = now;
  preview.endAt = end;
  preview.boundaries.assign(boundaries.begin(), boundaries.end());
  preview.staleAt = staleDate(now, preview.boundaries, end);
  // Keeps the sample plan's content but replaces its trip name and uuid with the preview ones.
  preview.state = std::move(p->state);
  preview.state.trip = preview.tripName;
  preview.state.tripUuid = id;
  return preview;
}

bool TripActivityPlanner::isOver(const TripActivityState& state, Instant now) {
  // Goes through glance(), so times come back at their rounded stored precision. An empty state
  // counts as over, and a moment without an end never counts as current.
  for (const GlanceMoment& m : state.glance().moments)
    if (auto end = m.effectiveEnd(); end && *end > now) return false;
  return true;
}

}  // namespace wendlow
