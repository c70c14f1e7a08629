/*
 * Checks TripActivityPlanner, which turns a glance into live-activity plans. It picks an anchor
 * moment, places it in eight-hour windows and chooses which moments of the same trip to show. From
 * those it derives start, end, boundary and stale instants and a TripActivityState. Further tests
 * cover chains of plans, the preview plan, isOver, conversion between glance moments and
 * TripActivityMoment, and fit's size cut. Every case uses UTC and a store with no countTo
 * preference unless it sets one.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Glance/GlanceFixtures.h"
#include "WendlowKit/Glance/TripActivityPlanner.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {
namespace {

using namespace glancetest;

const TimeZone utc = TimeZone::utc();
const Instant day = utcAt(2026, 6, 1);
// hour(h) is h hours after midnight of the test day; values past 24 fall on later days.
Instant hour(double h) { return at(day, h * 3600); }

/// A store with nothing in it (no file behind it).
const DefaultsStore& noPreference() {
  // Static, so the pointer handed to plan stays valid across calls.
  static DefaultsStore store(std::nullopt);
  return store;
}

GlanceMoment flightLeaving(std::string id, double leaveHour, double departHour, std::optional<double> landHour) {
  // A flight departing at departHour, optionally landing at landHour, with leaveBy set.
  GlanceMoment m =
      moment(std::move(id), "flight", hour(departHour), landHour ? std::optional(hour(*landHour)) : std::nullopt);
  m.leaveBy = hour(leaveHour);
  return m;
}

Glance glanceOf(std::vector<GlanceMoment> moments) { return Glance(day, std::nullopt, {}, std::move(moments)); }

TEST(TripActivityPlanner, NoPlanWithoutAnAnchorOrTooFarAhead) {
  // No moments means no plan; restaurants, activities, notes, lodging checkouts and car drop-offs
  // are never anchors.
  EXPECT_FALSE(TripActivityPlanner::plan(glanceOf({}), hour(9), utc, &noPreference()));
  EXPECT_FALSE(TripActivityPlanner::plan(
      glanceOf({moment("r", "restaurant", hour(10)), moment("a", "activity", hour(11)), moment("n", "note", hour(12)),
                moment("o", "lodging-checkout", hour(13)), moment("d", "car-dropoff", hour(14))}),
      hour(9), utc, &noPreference()));
  const Glance ahead = glanceOf({moment("f", "flight", hour(33))});
  // With now at 09:00 a flight at 33:00 is exactly 24 hours ahead and gets no plan; one second
  // later it does, so the anchor must be less than 24 hours away.
  EXPECT_FALSE(TripActivityPlanner::plan(ahead, hour(9), utc, &noPreference())) << "24 hours ahead";
  EXPECT_TRUE(TripActivityPlanner::plan(ahead, at(hour(9), 1), utc, &noPreference())) << "a second less";
}

TEST(TripActivityPlanner, WindowsOfAnAnchor) {
  // Leave-by at 14:00: window 0 runs from 13:00 to 21:00.
  const Glance g = glanceOf({flightLeaving("f", 14, 17, 30)});
  auto first = TripActivityPlanner::plan(g, hour(9), utc, &noPreference());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->startAt, hour(13)) << "a plan more than an hour ahead starts in the future";
  // The flight lands at 30:00, so the plan ends at the window's end.
  EXPECT_EQ(first->endAt, hour(21));
  EXPECT_EQ(first->planId, "T1:2026-06-01:f");
  EXPECT_EQ(first->tripName, "Porto");

  // At 21:00 window 1 applies (21:00 to 29:00), and its planId gains "#w1"; window 0 has no
  // suffix.
  auto second = TripActivityPlanner::plan(g, hour(21), utc, &noPreference());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->startAt, hour(21));
  EXPECT_EQ(second->endAt, hour(29));
  EXPECT_EQ(second->planId, "T1:2026-06-01:f#w1");

  const Instant base = hour(13);
  struct Case {
    double after;
    std::int64_t k;
  };
  // Time after the window base is rounded to whole seconds before dividing by 28800 (eight hours):
  // 28799.4 gives window 0 and 28799.5 gives window 1. Times before the base stay at window 0.
  for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{28799.4, 0}, Case{28799.5, 1}, Case{28800, 1}, Case{57600, 2}})
    EXPECT_EQ(TripActivityPlanner::window(hour(14), at(base, c.after)).number, c.k) << c.after;
}

TEST(TripActivityPlanner, ShownMomentsEndAndBoundaries) {
  GlanceMoment f = flightLeaving("f", 10, 13, 15);  // effective end 16:00
  GlanceMoment other = moment("x", "rail", hour(11));
  other.tripUuid = "T2";
  GlanceMoment dinner = moment("dinner", "restaurant", hour(16), hour(17));
  GlanceMoment before = moment("b", "activity", hour(9.5));
  // Now is 09:00 and the anchor f leaves by 10:00.
  auto p = TripActivityPlanner::plan(glanceOf({f, other, dinner, before}), hour(9), utc, &noPreference());
  ASSERT_TRUE(p);
  ASSERT_EQ(p->state.moments.size(), 2u) << "another trip's moment and one before the anchor are not shown";
  EXPECT_EQ(p->state.moments[0].id, "f");
  EXPECT_EQ(p->state.moments[1].id, "dinner") << "any kind of the same trip is shown";
  EXPECT_EQ(p->startAt, hour(9));
  EXPECT_EQ(p->endAt, hour(17)) << "the latest effective end of the shown moments";
  // These are f's leave-by 10:00, start 13:00, landing 15:00 and 16:00 (also dinner's start) and
  // dinner's end 17:00; 16:00 appears once, so duplicates merge.
  const std::vector<Instant> expected = {hour(10), hour(13), hour(15), hour(16), hour(17)};
  EXPECT_EQ(p->boundaries, expected) << "after the start, up to and including the end";
  // staleAt is the first boundary plus 900 seconds.
  EXPECT_EQ(p->staleAt, at(hour(10), 900));

  std::vector<GlanceMoment> six;
  // Six pickups 30 minutes apart from 10:00; the fourth shown is at 11:30, and without an end it
  // counts 2700 seconds (45 minutes). The late activity ending 20:00 is not shown, so it does not
  // stretch the end.
  for (int i = 0; i < 6; ++i) six.push_back(moment("c" + std::to_string(i), "car-pickup", hour(10 + i * 0.5)));
  six.push_back(moment("late", "activity", hour(12), hour(20)));
  auto capped = TripActivityPlanner::plan(glanceOf(six), hour(9), utc, &noPreference());
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->state.moments.size(), 4u);
  EXPECT_EQ(capped->endAt, at(hour(11.5), 2700)) << "the end depends only on the four shown";

  std::vector<GlanceMoment> many;
  for (int i = 0; i < 45; ++i) many.push_back(moment("m" + std::to_string(i), "rail", at(hour(10), i * 60)));
  // Only four moments are shown, so at most a handful of boundaries come from them here; the cut
  // at 40 is what keeps a plan small whatever the refresh instants are.
  auto busy = TripActivityPlanner::plan(glanceOf(many), hour(9), utc, &noPreference());
  // maxBoundaries caps the boundary list whatever the moments are.
  EXPECT_LE(busy->boundaries.size(), TripActivityPlanner::maxBoundaries);

  const GlanceMoment longFlight = flightLeaving("lf", 10, 11, 40);
  // The flight leaves by 10:00, so its window runs 09:00 to 17:00, and landing at 40:00 cannot
  // push the end past 17:00.
  auto windowEnd = TripActivityPlanner::plan(glanceOf({longFlight}), hour(9), utc, &noPreference());
  EXPECT_EQ(windowEnd->endAt, hour(17)) << "shown moments ending after the window end at the window";
}

TEST(TripActivityPlanner, StaleDates) {
  const Instant start = hour(10), end = hour(18);
  // With no boundaries the stale date is the end. A boundary 600 s before the end plus 900 s would
  // pass the end, so it is capped there. A boundary equal to start is skipped, so start+60 gives
  // start+960.
  EXPECT_EQ(TripActivityPlanner::staleDate(start, {}, end), end);
  EXPECT_EQ(TripActivityPlanner::staleDate(start, {at(end, -600)}, end), end);
  EXPECT_EQ(TripActivityPlanner::staleDate(start, {start, at(start, 60)}, end), at(start, 960));
}

TEST(TripActivityPlanner, StateTextsAndCountTo) {
  GlanceMoment f = flightLeaving("f", 10, 13, 15);
  // 60 characters are kept; 61 become 59 plus an ellipsis, while the plan's own tripName stays
  // whole.
  f.tripName = std::string(60, 'n');
  auto p = TripActivityPlanner::plan(glanceOf({f}), hour(9), utc, &noPreference());
  EXPECT_EQ(p->state.trip, std::string(60, 'n'));
  f.tripName = std::string(61, 'n');
  p = TripActivityPlanner::plan(glanceOf({f}), hour(9), utc, &noPreference());
  EXPECT_EQ(p->state.trip, std::string(59, 'n') + "\u2026");
  EXPECT_EQ(p->tripName, std::string(61, 'n'));
  // State version 2, and updated is now as rounded epoch seconds.
  EXPECT_EQ(p->state.v, 2);
  EXPECT_EQ(p->state.updated, roundedEpochSeconds(hour(9)));
  EXPECT_EQ(p->state.countTo, "boarding");

  // A stored "departure" preference is used and an unknown "Departure" is ignored (default
  // boarding). The glance's own countTo beats any preference.
  DefaultsStore prefers(std::nullopt);
  prefers.setString(TripActivityPlanner::countToKey, "departure");
  EXPECT_EQ(TripActivityPlanner::plan(glanceOf({f}), hour(9), utc, &prefers)->state.countTo, "departure");
  prefers.setString(TripActivityPlanner::countToKey, "Departure");
  EXPECT_EQ(TripActivityPlanner::plan(glanceOf({f}), hour(9), utc, &prefers)->state.countTo, "boarding");
  Glance says = glanceOf({f});
  says.countTo = GlanceCountTo::departure;
  EXPECT_EQ(TripActivityPlanner::plan(says, hour(9), utc, &noPreference())->state.countTo, "departure");
  says.countTo = GlanceCountTo::boarding;
  prefers.setString(TripActivityPlanner::countToKey, "departure");
  EXPECT_EQ(TripActivityPlanner::plan(says, hour(9), utc, &prefers)->state.countTo, "boarding");
}

TEST(TripActivityPlanner, ChainsOfPlans) {
  struct Case {
    const char* what;
    std::vector<GlanceMoment> moments;
    std::size_t limit;
    std::vector<std::pair<double, double>> spans;  // start and end hour of each plan
  };
  // A long flight stays live across windows; a check-in within the hour after a plan's end
  // continues the chain; one further out starts a plan an hour before it and ends the chain.
  GlanceMoment longHaul = flightLeaving("f", 10, 12, 30);  // live until 31:00
  GlanceMoment nearStay = moment("near", "lodging-checkin", hour(13.5));
  nearStay.tripUuid = "T2";
  GlanceMoment farRail = moment("far", "rail", hour(20));
  farRail.tripUuid = "T2";
  GlanceMoment shortHop = flightLeaving("s", 10, 11, 12);  // live until 13:00
  // The long flight's windows give 09:00 to 17:00, 17:00 to 25:00 and 25:00 to 31:00. The limit
  // caps the count, but 0 still yields the first plan. The short hop ends at 13:00: the check-in
  // at 13:30 is within the hour, so the next plan runs 13:00 to 14:15 (start plus 45 minutes). The
  // rail at 20:00 is further out, so its plan runs 19:00 to 20:45 and the chain stops.
  const Case cases[] = {
      {"one long flight", {longHaul}, 5, {{9, 17}, {17, 25}, {25, 31}}},
      {"limit", {longHaul}, 2, {{9, 17}, {17, 25}}},
      {"limit 0 still gives the first", {longHaul}, 0, {{9, 17}}},
      {"next anchor within the hour", {shortHop, nearStay}, 5, {{9, 13}, {13, 14.25}}},
      {"gap: included, then stop", {shortHop, farRail}, 5, {{9, 13}, {19, 20 + 0.75}}},
  };
  for (const Case& c : cases) {
    auto chain = TripActivityPlanner::plans(glanceOf(c.moments), hour(9), c.limit, utc, &noPreference());
    ASSERT_EQ(chain.size(), c.spans.size()) << c.what;
    for (std::size_t i = 0; i < chain.size(); ++i) {
      EXPECT_EQ(chain[i].startAt, hour(c.spans[i].first)) << c.what << " #" << i;
      EXPECT_EQ(chain[i].endAt, hour(c.spans[i].second)) << c.what << " #" << i;
    }
  }
  // No anchor gives an empty chain.
  auto none = TripActivityPlanner::plans(glanceOf({}), hour(9), 5, utc, &noPreference());
  EXPECT_TRUE(none.empty());
}

TEST(TripActivityPlanner, PreviewAndIsOver) {
  // 12:00 plus 0.7 seconds, so the id must drop a fraction.
  const Instant now = at(utcAt(2026, 6, 1, 12), 0.7);
  auto preview = TripActivityPlanner::previewPlan(now, utc, &noPreference());
  ASSERT_TRUE(preview);
  const std::string id = "preview-" + std::to_string(epochMillis(now) / 1000);
  EXPECT_EQ(preview->tripUuid, id) << "the fraction is dropped";
  EXPECT_EQ(preview->planId, id + ":preview");
  EXPECT_EQ(preview->state.tripUuid, id);
  EXPECT_EQ(preview->state.trip, "Preview \u00b7 Sample trip");
  // The preview starts now, lasts at most ten minutes and has a boundary three minutes in.
  EXPECT_EQ(preview->startAt, now);
  EXPECT_LE(preview->endAt, at(now, 600));
  EXPECT_NE(std::find(preview->boundaries.begin(), preview->boundaries.end(), at(now, 180)), preview->boundaries.end());

  TripActivityState running("Porto", "T1", {TripActivityMoment(moment("a", "activity", hour(10), hour(12)))}, 0, "");
  // The end is exclusive: the state is over once now reaches 12:00.
  EXPECT_FALSE(TripActivityPlanner::isOver(running, hour(11)));
  EXPECT_TRUE(TripActivityPlanner::isOver(running, hour(12)));
  // An empty state is over, and so is one whose only moment has no start.
  EXPECT_TRUE(TripActivityPlanner::isOver(TripActivityState(), hour(0)));
  TripActivityState noStart("Porto", "T1", {TripActivityMoment(moment("n", "rail", std::nullopt))}, 0, "");
  EXPECT_TRUE(TripActivityPlanner::isOver(noStart, hour(0)));
  TripActivityState mixed = running;
  mixed.moments.push_back(TripActivityMoment(moment("f", "flight", hour(11))));
  // The flight at 11:00 without an end runs until 15:00, so at 14:00 the mix is not over.
  EXPECT_FALSE(TripActivityPlanner::isOver(mixed, hour(14))) << "a flight without end runs four hours";
}

TEST(TripActivityContent, MomentFromAGlanceMoment) {
  // 100.5 Unix seconds expressed in reference seconds by subtracting 978307200.
  GlanceMoment g = moment("F", "flight", referenceTime::instant(100.5 - 978307200));
  g.startLocal = "7:30 pm";
  g.facts = {{"Seat", "12A"}, {"Seats", "12A, 12B"}, {"gate", std::string(13, 'g')}};
  g.flight = GlanceFlight{"AA", "100", "JFK", "LAX", "B", {}};
  g.alert = GlanceAlert{std::string(17, 'b'), std::string(91, 'l'), "urgent"};
  g.boarding = GlanceBoarding(referenceTime::instant(100.4 - 978307200), true, std::nullopt);
  g.location = std::string(81, 'p');
  g.entryChecks = true;
  TripActivityMoment m(g);
  // Start rounds to 101 and boarding's 100.4 s to 100; absent times become 0.
  EXPECT_EQ(m.start, 101);
  EXPECT_EQ(m.board, 100);
  EXPECT_EQ(m.end, 0);
  EXPECT_EQ(m.leave, 0);
  // startLocal gets the typed-time treatment of GlanceFormat::clock.
  EXPECT_EQ(m.startLocal, "7:30pm");
  EXPECT_EQ(m.endLocal, "");
  // The title is the designator, then origin and destination joined by an arrow.
  EXPECT_EQ(m.title, "AA 100 JFK\u2192LAX");
  // Seats wins over Seat. term falls back to the flight's terminal. Caps include 12 characters for
  // gate (13 g become 11 plus an ellipsis), 80 for place, 90 for the alert line and 16 for the
  // badge.
  EXPECT_EQ(m.seat, "12A, 12B");
  EXPECT_EQ(m.term, "B") << "the flight's terminal without a Dep terminal fact";
  EXPECT_EQ(m.gate, std::string(11, 'g') + "\u2026");
  EXPECT_EQ(m.place, std::string(79, 'p') + "\u2026");
  ASSERT_TRUE(m.alert);
  EXPECT_EQ(m.alert->line, std::string(89, 'l') + "\u2026");
  EXPECT_EQ(m.alert->badge, std::string(15, 'b') + "\u2026");
  EXPECT_EQ(m.alert->at, 0);
  EXPECT_TRUE(m.boardPublished);
  // final is 0 because the boarding was built without one.
  EXPECT_EQ(m.final, 0);
  EXPECT_TRUE(m.entryChecks);
  EXPECT_EQ(m.obj, "");
  EXPECT_EQ(m.seq, 0);

  g.facts = {{"Dep terminal", "4"}, {"Seat", "12A"}};
  // Unpublished with a final: the constructor drops final, so it becomes 0.
  g.boarding = GlanceBoarding(referenceTime::instant(1000), false, referenceTime::instant(2000));
  TripActivityMoment other(g);
  EXPECT_EQ(other.term, "4");
  EXPECT_EQ(other.seat, "12A");
  EXPECT_FALSE(other.boardPublished);
  EXPECT_EQ(other.final, 0);

  // Back into a glance moment: the flight is parsed from the title.
  TripActivityState state("Porto", "T1", {m}, 0, "departure");
  // glanceMoment rebuilds the flight by parsing the title, and depTerminal comes back from term.
  const GlanceMoment back = state.glanceMoment(m);
  ASSERT_TRUE(back.flight);
  EXPECT_EQ(back.flight->origin, "JFK");
  EXPECT_EQ(back.flight->dest, "LAX");
  EXPECT_EQ(back.flight->depTerminal, "B");
  EXPECT_EQ(state.glance().countTo, GlanceCountTo::departure);
  struct Title {
    const char* title;
    std::optional<std::pair<const char*, const char*>> ends;
  };
  // Without an arrow only origin is found; with no space inside the designator there is no flight;
  // spaces around the arrow leave dest empty.
  for (const Title& t : {Title{"AA 100 JFK", std::pair{"JFK", ""}}, Title{"AA100 JFK\u2192LAX", std::nullopt},
                         Title{"AA 100 JFK \u2192 LAX", std::pair{"JFK", ""}}}) {
    TripActivityMoment copy = m;
    copy.title = t.title;
    const auto flight = state.glanceMoment(copy).flight;
    ASSERT_EQ(flight.has_value(), t.ends.has_value()) << t.title;
    if (flight) {
      EXPECT_EQ(flight->origin, t.ends->first) << t.title;
      EXPECT_EQ(flight->dest, t.ends->second) << t.title;
    }
  }
  TripActivityMoment seatOnly = m;
  seatOnly.gate = seatOnly.term = "";
  seatOnly.seat = "3C";
  // A lone seat comes back as a "Seats" fact.
  EXPECT_EQ(state.glanceMoment(seatOnly).facts, (std::vector<GlanceFact>{{"Seats", "3C"}}));
  TripActivityMoment zero = m;
  zero.start = 0;
  TripActivityMoment ten = m;
  ten.start = 10;
  // A start of 0 reads as absent, so the moment at 10 seconds (10000 ms) sorts first and the other
  // goes last.
  EXPECT_EQ(TripActivityState("P", "T", {zero, ten}, 0, "").glance().moments.front().start,
            instantFromEpochMillis(10000));
}

TEST(TripActivityContent, FitDropsTrailingMomentsOnly) {
  auto sized = [](std::size_t titleLength) {
    TripActivityMoment m;
    m.title = std::string(titleLength, 't');  // titles are not cut here: the state is built directly
    return m;
  };
  // Four moments whose JSON is exactly 3001 bytes.
  TripActivityState four("P", "T", {sized(0), sized(0), sized(0), sized(0)}, 0, "");
  const std::size_t fourSize = encodeJson(four).size();
  ASSERT_LT(fourSize, 3001u);
  // The last title is padded until the JSON is exactly 3001 bytes, one over the limit, so fit
  // drops that moment.
  four.moments[3].title = std::string(3001 - fourSize, 't');
  ASSERT_EQ(encodeJson(four).size(), 3001u);
  EXPECT_EQ(TripActivityPlanner::fit(four).moments.size(), 3u);
  TripActivityState one("P", "T", {sized(10000)}, 0, "");
  // A lone oversized moment is kept: fit never drops the first.
  EXPECT_EQ(TripActivityPlanner::fit(one).moments.size(), 1u);
  TripActivityState three("P", "T", {sized(10), sized(10), sized(10)}, 0, "");
  // A state already within the limit comes back equal.
  EXPECT_EQ(TripActivityPlanner::fit(three), three);
}

}  // namespace
}  // namespace wendlow
