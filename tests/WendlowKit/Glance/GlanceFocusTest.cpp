/*
 * Table-driven tests for the glance logic and its text helpers, all built from fixed UTC instants
 * with New York as the reader's zone. GlanceFocus::make turns one moment, a now and a count-to
 * choice into a phase, a countdown target, a range start, a verb and a headline. Glance picks
 * which moment is in focus, lists later moments, finds the current trip, scores relevance and
 * lists the instants at which the glance must be redrawn. GlanceFormat supplies the countdown,
 * day, instant-parsing and clock texts that those headlines and dates rest on.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Glance/GlanceFixtures.h"
#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Glance/GlanceRecords.h"

namespace wendlow {
namespace {

using namespace glancetest;

// Passed as the reader's zone to every call; instants with no zone of their own, such as leave-by,
// are shown on this clock.
const TimeZone newYork = zone("America/New_York");

// A flight out of Newark at 18:45 local (22:45 UTC), landing at 06:40 UTC the next day.
GlanceMoment flight() {
  // In mid-March 2026 New York is on UTC-4, so 22:45 UTC is the typed 6:45 PM, boarding at 22:05
  // reads 6:05pm and the final call falls at 22:30.
  GlanceMoment m = moment("F", "flight", utcAt(2026, 3, 14, 22, 45), utcAt(2026, 3, 15, 6, 40));
  m.startLocal = "6:45 PM";
  m.endLocal = "7:40 AM";
  m.tz = "America/New_York";
  m.leaveBy = utcAt(2026, 3, 14, 19, 30);  // 3:30pm in New York
  // The estimated variant below passes false with the same time and no final call, and its texts
  // gain "about", so this flag separates confirmed boarding from estimated boarding.
  m.boarding = GlanceBoarding(utcAt(2026, 3, 14, 22, 5), true, utcAt(2026, 3, 14, 22, 30));
  return m;
}

// One row of the phase table; target is the instant the countdown runs to, or none when nothing is
// counted.
struct PhaseCase {
  const char* what;
  GlanceMoment m;
  Instant now;
  GlanceCountTo countTo;
  GlancePhase phase;
  std::optional<Instant> target;
  Instant rangeStart;
  const char* verb;
  const char* headline;
};

TEST(GlanceFocus, PhaseTable) {
  const GlanceMoment f = flight();
  GlanceMoment estimated = f;
  // Same boarding time with no final call, so once boarding begins the phase goes straight to
  // depart.
  estimated.boarding = GlanceBoarding(f.boarding->at, false, std::nullopt);
  GlanceMoment noBoarding = f;
  noBoarding.boarding.reset();
  noBoarding.leaveBy.reset();
  GlanceMoment noEnd = noBoarding;
  noEnd.end.reset();
  // With neither an end instant nor a typed arrival, the in-flight headline falls back to the
  // departure clock.
  noEnd.endLocal = "";
  GlanceMoment noEndButLocal = noEnd;
  // A typed arrival alone is enough for the "Lands … local" headline, though the target stays
  // empty without an end instant.
  noEndButLocal.endLocal = "7:40 AM";
  GlanceMoment delayed = f;
  // After landing, this alert's text replaces the headline.
  delayed.alert = GlanceAlert{"Delayed", "Delayed 2h: now 9:40am", "update"};
  GlanceMoment gate = f;
  gate.alert = GlanceAlert{"Gate", "Gate change", "update"};
  // The gate alert's text never shows here; with no typed arrival the landed headline is the bare
  // word.
  gate.endLocal = "";
  GlanceMoment checkIn = moment("H", "lodging-checkin", utcAt(2026, 3, 15, 15), utcAt(2026, 3, 18, 11));
  checkIn.startLocal = "3:00 PM";
  GlanceMoment dinner = moment("R", "restaurant", utcAt(2026, 3, 15, 19), utcAt(2026, 3, 15, 21));
  // The headline comes from the typed text, normalised to "7:30pm", not from the instant, which is
  // 3pm in New York; the check-in likewise shows 3pm while its 15:00 UTC start is 11am there.
  dinner.startLocal = "7:30 pm";
  GlanceMoment capital = noBoarding;
  // Kinds match case-sensitively, so this moment gets the generic starts phase and a six-hour
  // range.
  capital.kind = "Flight";

  const Instant start = *f.start, leave = *f.leaveBy, board = f.boarding->at, final = *f.boarding->final;
  const Instant end = *f.end;
  // Range starts show the lead windows: three hours before leave-by (-10800), three hours before
  // departure when there is no boarding (-10800), and six hours before a non-flight start
  // (-21600). Each boundary belongs to the later phase, so now equal to leave-by is already board.
  const PhaseCase cases[] = {
      {"before leave-by", f, at(leave, -60), GlanceCountTo::boarding, GlancePhase::leave, leave, at(leave, -10800),
       "Leave in", "Leave by 3:30pm"},
      {"at leave-by the leave phase is over", f, leave, GlanceCountTo::boarding, GlancePhase::board, board, leave,
       "Boards in", "Boards 6:05pm · departs 6:45pm"},
      {"counting to departure", f, leave, GlanceCountTo::departure, GlancePhase::depart, start, leave, "Departs in",
       "Boards 6:05pm · departs 6:45pm"},
      {"estimated boarding", estimated, leave, GlanceCountTo::boarding, GlancePhase::board, board, leave,
       "Boards in about", "Boards about 6:05pm · departs 6:45pm"},
      {"boarding with a final call", f, board, GlanceCountTo::boarding, GlancePhase::boarding, final, board,
       "Final boarding in", "Boarding now · departs 6:45pm"},
      {"after the final call", f, final, GlanceCountTo::boarding, GlancePhase::depart, start, board, "Departs in",
       "Boarding now · departs 6:45pm"},
      {"estimated boarding has begun", estimated, board, GlanceCountTo::boarding, GlancePhase::depart, start, board,
       "Departs in", "Departs 6:45pm"},
      {"no boarding times", noBoarding, at(start, -60), GlanceCountTo::boarding, GlancePhase::depart, start,
       at(start, -10800), "Departs in", "Departs 6:45pm"},
      {"in the air", f, start, GlanceCountTo::boarding, GlancePhase::inFlight, end, start, "Lands in",
       "Lands 7:40am local"},
      {"in the air without an end", noEnd, start, GlanceCountTo::boarding, GlancePhase::inFlight, std::nullopt, start,
       "In flight", "Departed 6:45pm"},
      {"without an end but a typed arrival", noEndButLocal, start, GlanceCountTo::boarding, GlancePhase::inFlight,
       std::nullopt, start, "In flight", "Lands 7:40am local"},
      {"landed", f, end, GlanceCountTo::boarding, GlancePhase::landed, std::nullopt, end, "Landed",
       "Landed 7:40am local"},
      {"landed with a delay alert", delayed, end, GlanceCountTo::boarding, GlancePhase::landed, std::nullopt, end,
       "Landed", "Delayed 2h: now 9:40am"},
      {"landed with a gate alert and no typed arrival", gate, end, GlanceCountTo::boarding, GlancePhase::landed,
       std::nullopt, end, "Landed", "Landed"},
      {"check-in ahead", checkIn, utcAt(2026, 3, 15, 12), GlanceCountTo::boarding, GlancePhase::starts, *checkIn.start,
       at(*checkIn.start, -21600), "Check-in in", "Check in from 3pm"},
      {"check-in under way ignores its end", checkIn, *checkIn.start, GlanceCountTo::boarding, GlancePhase::wendlow,
       std::nullopt, *checkIn.start, "Now", "Started 3pm"},
      {"dinner under way counts to its end", dinner, at(*dinner.start, 60), GlanceCountTo::boarding,
       GlancePhase::wendlow, *dinner.end, *dinner.start, "Ends in", "Started 7:30pm"},
      {"a kind Flight is another kind", capital, at(start, -60), GlanceCountTo::boarding, GlancePhase::starts, start,
       at(start, -21600), "Starts in", "Starts 6:45pm"},
  };
  for (const PhaseCase& c : cases) {
    auto focus = GlanceFocus::make(c.m, c.now, c.countTo, newYork);
    // ASSERT stops this row before the checks below dereference an empty result.
    ASSERT_TRUE(focus) << c.what;
    EXPECT_EQ(focus->phase, c.phase) << c.what << ": " << rawValue(focus->phase);
    EXPECT_EQ(focus->target, c.target) << c.what;
    EXPECT_EQ(focus->rangeStart, c.rangeStart) << c.what;
    EXPECT_EQ(focus->verb, c.verb) << c.what;
    EXPECT_EQ(focus->headline, c.headline) << c.what;
    // The focus carries the moment unchanged.
    EXPECT_EQ(focus->moment, c.m) << c.what;
  }
  // A moment without a start gives no focus at all.
  EXPECT_FALSE(
      GlanceFocus::make(moment("x", "flight", std::nullopt), utcAt(2026, 1, 1), GlanceCountTo::boarding, newYork));
}

TEST(GlanceFocus, ClocksOfInstantsFollowTheirZones) {
  // Departure clock in the airport's zone, the leave-by clock in the reader's zone.
  GlanceMoment m = moment("F", "flight", utcAt(2026, 7, 1, 6, 5));  // 07:05 in Lisbon
  m.tz = "Europe/Lisbon";
  // 03:00 UTC is 11pm the night before in New York; the leave-by clock uses the reader's zone even
  // though the moment has its own.
  m.leaveBy = utcAt(2026, 7, 1, 3);
  auto leave = GlanceFocus::make(m, utcAt(2026, 7, 1, 2), GlanceCountTo::boarding, newYork);
  EXPECT_EQ(leave->headline, "Leave by 11pm");
  // Past leave-by with no boarding data, so the flight is in its depart phase.
  auto depart = GlanceFocus::make(m, utcAt(2026, 7, 1, 4), GlanceCountTo::boarding, newYork);
  EXPECT_EQ(depart->headline, "Departs 7:05am");
}

TEST(GlanceFocus, WhichMomentIsInFocus) {
  const Instant now = utcAt(2026, 3, 14, 12);
  GlanceMoment endsNow = moment("endsNow", "restaurant", at(now, -3600), now);
  GlanceMoment weekAway = moment("week", "activity", at(now, 604800));
  GlanceMoment tooFar = moment("far", "activity", at(now, 604801));
  // The moment ending exactly at now is dropped, and a start exactly 604800 s (7 days) out is kept
  // while one second more is not.
  Glance g(now, std::nullopt, {}, {endsNow, weekAway, tooFar});
  EXPECT_EQ(g.focus(now, newYork)->moment.id, "week") << "effective end equal to now is over; 7 days is in";
  // With only the moment past the window, nothing is in focus.
  g.moments = {tooFar};
  EXPECT_FALSE(g.focus(now, newYork));

  GlanceMoment a = moment("a", "rail", at(now, 7200));
  GlanceMoment b = moment("b", "rail", at(now, 7200));
  GlanceMoment early = moment("early", "flight", at(now, 10800));
  early.leaveBy = at(now, 3600);
  g.moments = {a, b};
  // Equal keys keep glance order.
  EXPECT_EQ(g.focus(now, newYork)->moment.id, "a") << "ties go to the first in the glance";
  g.moments = {a, early};
  // The leave-by at +1h ranks early ahead of a rail start at +2h, so a moment's leave-by counts in
  // the ordering.
  EXPECT_EQ(g.focus(now, newYork)->moment.id, "early") << "an earlier leave-by wins over a later start";

  GlanceMoment flightMoment = flight();
  flightMoment.leaveBy.reset();
  g.moments = {flightMoment};
  // leaveBy was cleared, so one minute before boarding can only be board or depart, depending on
  // countTo.
  const Instant beforeBoarding = at(flightMoment.boarding->at, -60);
  EXPECT_EQ(g.focus(beforeBoarding, newYork)->phase, GlancePhase::board) << "no count-to means boarding";
  g.countTo = GlanceCountTo::departure;
  EXPECT_EQ(g.focus(beforeBoarding, newYork)->phase, GlancePhase::depart);

  // Flights without an end stay 4 hours, with an end an hour past it.
  GlanceMoment noEnd = moment("n", "flight", now);
  g.moments = {noEnd};
  // A flight without an end stays in focus until start + 14400 s, exclusive.
  EXPECT_TRUE(g.focus(at(now, 14399), newYork));
  EXPECT_FALSE(g.focus(at(now, 14400), newYork));
  g.moments = {moment("e", "flight", now, at(now, 7200))};
  EXPECT_EQ(g.focus(at(now, 7199), newYork)->phase, GlancePhase::inFlight);
  // With an end at +7200 the flight reads as landed for the following hour and drops out at end +
  // 3600.
  EXPECT_EQ(g.focus(at(now, 7200 + 3599), newYork)->phase, GlancePhase::landed);
  EXPECT_FALSE(g.focus(at(now, 7200 + 3600), newYork));
}

TEST(GlanceFocus, LaterMomentsAndCurrentTrip) {
  const Instant now = utcAt(2026, 3, 14, 12);
  Glance g(now, std::nullopt, {},
           {moment("f", "rail", at(now, 60)), moment("f", "rail", at(now, 120)), moment("x", "rail", at(now, 180)),
            moment("gone", "rail", at(now, -10000)), moment("far", "activity", at(now, 30 * 86400))});
  // The focused id "f" matches two moments and both are excluded, "gone" is past, and "far" at 30
  // days is still listed, so there is no 7-day window.
  auto later = g.laterMoments(now, 5, newYork);
  ASSERT_EQ(later.size(), 2u) << "both moments sharing the focused id are left out; no 7-day window here";
  EXPECT_EQ(later[0].id, "x");
  EXPECT_EQ(later[1].id, "far");
  EXPECT_TRUE(g.laterMoments(now, 0, newYork).empty());

  // 01:00 UTC on the 15th is still the 14th in New York.
  const Instant lateEvening = utcAt(2026, 3, 15, 1);
  // Fields as used here: uuid, name, first day and last day. Trip days are compared in the given
  // zone: 01:00 UTC on the 15th is 21:00 on the 14th in New York, inside "today", but in UTC it is
  // past both trips.
  g.trips = {{"old", "Old", "2026-03-01", "2026-03-13", "", {}},
             {"today", "Today", "2026-03-10", "2026-03-14", "", {}}};
  EXPECT_EQ(g.currentTrip(lateEvening, newYork)->uuid, "today");
  EXPECT_FALSE(g.currentTrip(lateEvening, TimeZone::utc()));
  // With no trips there is no current trip.
  EXPECT_FALSE(Glance(now, std::nullopt, {}, {}).currentTrip(now, newYork));
}

TEST(GlanceFocus, RelevanceTable) {
  const Instant now = utcAt(2026, 3, 14, 12);
  GlanceMoment inFlight = moment("f", "flight", at(now, -60), at(now, 8 * 3600));
  GlanceMoment urgent = moment("u", "activity", at(now, 30 * 3600));
  urgent.alert = GlanceAlert{"Canceled", "Canceled", "urgent"};
  GlanceMoment running = moment("r", "activity", at(now, -60));
  struct Case {
    const char* what;
    std::vector<GlanceMoment> moments;
    double expected;
  };
  // Scores are fixed levels compared exactly: empty 0.05; in flight or carrying an urgent alert
  // 1.0, even 30 hours out; a check-in 1.0 at 2h, 0.7 at 5h, 0.4 at 20h, 0.1 at 3 days; a started
  // moment without an end 0.6.
  const Case cases[] = {
      {"empty", {}, 0.05},
      {"in flight, landing hours away", {inFlight}, 1.0},
      {"urgent alert", {urgent}, 1.0},
      {"check-in in 2 hours", {moment("c", "lodging-checkin", at(now, 2 * 3600))}, 1.0},
      {"check-in in 5 hours", {moment("c", "lodging-checkin", at(now, 5 * 3600))}, 0.7},
      {"check-in in 20 hours", {moment("c", "lodging-checkin", at(now, 20 * 3600))}, 0.4},
      {"check-in in 3 days", {moment("c", "lodging-checkin", at(now, 72 * 3600))}, 0.1},
      {"in progress without end", {running}, 0.6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Glance(now, std::nullopt, {}, c.moments).relevance(now, newYork), c.expected) << c.what;
}

TEST(GlanceFocus, RefreshDatesCandidates) {
  const Instant now = utcAt(2026, 3, 14, 12);  // 08:00 in New York
  Glance empty(now, std::nullopt, {}, {});
  // A zero horizon gives only now; a horizon ending exactly at the next New York midnight (04:00
  // UTC) includes that midnight.
  EXPECT_EQ(empty.refreshDates(now, 0, newYork), std::vector<Instant>{now});
  const Instant nextMidnight = localAt("America/New_York", 2026, 3, 15);
  EXPECT_EQ(empty.refreshDates(now, secondsBetween(now, nextMidnight), newYork),
            (std::vector<Instant>{now, nextMidnight}));

  GlanceMoment noEnd = moment("f", "flight", at(now, 3600));
  noEnd.boarding = GlanceBoarding(at(now, 1800), true, at(now, 3000));
  GlanceMoment startsNow = moment("s", "lodging-checkin", now);
  GlanceMoment twin = moment("t", "rail", at(now, 3600));
  GlanceMoment nineDays = moment("n", "activity", at(now, 9 * 86400));
  Glance g(now, std::nullopt, {}, {noEnd, startsNow, twin, nineDays});
  // Expected instants are sorted and unique: the check-in starting at now adds nothing new; its
  // effective end, like the rail's, is 45 minutes (2700 s) after an endless start; the flight and
  // rail starts at +3600 appear once; the endless flight leaves at +4h; UTC midnights fall inside
  // 72h up to the 17th (+60h); and the nine-day activity enters the 7-day window at +2 days, while
  // its own start lies beyond the horizon.
  auto dates = g.refreshDates(now, 3 * 86400, TimeZone::utc());
  const std::vector<Instant> expected = {now,
                                         at(now, 1800),
                                         at(now, 2700),  // the check-in's effective end
                                         at(now, 3000),
                                         at(now, 3600),  // once for two starts
                                         at(now, 3600 + 2700),
                                         at(now, 3600 + 14400),
                                         utcAt(2026, 3, 15),
                                         utcAt(2026, 3, 16),
                                         at(now, 2 * 86400),  // nine days out, less the seven-day window
                                         utcAt(2026, 3, 17)};
  EXPECT_EQ(dates, expected);
}

TEST(GlanceFocus, RefreshDatesAcrossASkippedMidnight) {
  // Santiago skips 00:00-00:59 on 2022-09-11 and Beirut on 2023-03-26: those days begin at 01:00,
  // and every later day still begins at its own midnight.
  struct Case {
    const char* zone;
    int y, mo, d;
  };
  // From 20:00 local a 72-hour horizon reaches the next three day starts (+5h, +28h, +52h) but not
  // the fourth (+76h), hence four entries.
  for (const Case c : {Case{"America/Santiago", 2022, 9, 10}, Case{"Asia/Beirut", 2023, 3, 25}}) {
    const TimeZone z = zone(c.zone);
    const Instant now = localAt(c.zone, c.y, c.mo, c.d, 20);
    auto dates = Glance(now, std::nullopt, {}, {}).refreshDates(now, 3 * 86400, z);
    ASSERT_EQ(dates.size(), 4u) << c.zone;
    EXPECT_EQ(dates[0], now) << "the list begins with now, without the start of today";
    const CivilTime skipped = z.civil(dates[1]);
    EXPECT_EQ(skipped.hour, 1) << c.zone << ": the skipped midnight's day starts at 01:00";
    // The first day start is on the skipped day itself, at 01:00, and the later starts fall on the
    // following dates at 00:00.
    EXPECT_EQ(skipped.date, (CivilDay{c.y, c.mo, c.d}.addingDays(1)));
    for (std::size_t i = 2; i < dates.size(); ++i) {
      const CivilTime t = z.civil(dates[i]);
      EXPECT_EQ(t.hour, 0) << c.zone << " " << i;
      EXPECT_EQ(t.minute, 0);
      EXPECT_EQ(t.date, (CivilDay{c.y, c.mo, c.d}.addingDays(static_cast<int>(i))));
    }
  }
}

TEST(GlanceFormat, CountdownTexts) {
  // Minutes are floored with a floor of 1, so 0, negatives and 119 s show "1m" and 150 s shows
  // "2m". Whole hours drop the zero minutes ("1h"), a single day keeps "0h", and from two days on
  // only days show. Fractions are truncated: 3600.9 s is "1h".
  const std::pair<double, const char*> cases[] = {{0, "1m"},          {-5, "1m"},         {119, "1m"},
                                                  {150, "2m"},        {3600, "1h"},       {3659, "1h"},
                                                  {3660, "1h 1m"},    {86399, "23h 59m"}, {86400, "1d 0h"},
                                                  {172799, "1d 23h"}, {172800, "2d"},     {13 * 86400 + 5, "13d"},
                                                  {59.9, "1m"},       {3600.9, "1h"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(GlanceFormat::countdown(seconds), text) << seconds;
}

TEST(GlanceFormat, DaysUntilAndItemInstants) {
  // 02:00 UTC on the 15th is 22:00 on the 14th in New York, so days are counted from the 14th
  // there but from the 15th in UTC; a text that is not a date gives no value.
  const Instant now = utcAt(2026, 3, 15, 2);  // the 14th in New York
  EXPECT_EQ(GlanceFormat::daysUntil("2026-03-14", now, newYork), 0);
  EXPECT_EQ(GlanceFormat::daysUntil("2026-03-15", now, newYork), 1);
  EXPECT_EQ(GlanceFormat::daysUntil("2026-03-13", now, newYork), -1);
  EXPECT_EQ(GlanceFormat::daysUntil("2026-03-15", now, TimeZone::utc()), 0);
  EXPECT_FALSE(GlanceFormat::daysUntil("soon", now, newYork));

  const std::optional<std::string> lisbon = "Europe/Lisbon";
  struct Case {
    const char* what;
    std::optional<double> millis;
    const char* day;
    const char* time;
    std::optional<std::string> tz;
    std::optional<Instant> expected;
  };
  // A positive epoch wins even over junk texts, while 0 falls back to day and time. Lisbon in July
  // is UTC+1, so 18:20 becomes 17:20 UTC; with no zone or an unknown one the New York reading
  // gives 22:20. A doubled hyphen is tolerated, but two date numbers, a 24-hour time or an empty
  // time give no instant.
  const Case cases[] = {
      {"positive epoch wins", 1773446400000.0, "junk", "junk", lisbon, utcAt(2026, 3, 14)},
      {"epoch 0 falls back to the texts", 0.0, "2026-07-01", "6:20 PM", lisbon, utcAt(2026, 7, 1, 17, 20)},
      {"no zone: the reader's", std::nullopt, "2026-07-01", "6:20 PM", std::nullopt, utcAt(2026, 7, 1, 22, 20)},
      {"unknown zone: the reader's", std::nullopt, "2026-07-01", "6:20 PM", "Mars/Olympus", utcAt(2026, 7, 1, 22, 20)},
      {"doubled hyphen", std::nullopt, "2026--07-01", "12:05 am", lisbon, utcAt(2026, 6, 30, 23, 5)},
      {"two numbers", std::nullopt, "2025-06", "6:20 PM", lisbon, std::nullopt},
      {"24-hour text", std::nullopt, "2026-07-01", "18:30", lisbon, std::nullopt},
      {"no time", std::nullopt, "2026-07-01", "", lisbon, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GlanceFormat::instant(c.millis, c.day, c.time, c.tz, newYork), c.expected) << c.what;
}

TEST(GlanceFormat, ClockAndDayTextsInNewYorkLisbonAndUtc) {
  // 01:30 UTC on 2 March 2025 is 8:30pm on 1 March in New York (UTC-5) and 1:30am in Lisbon
  // (UTC+0).
  const Instant t = utcAt(2025, 3, 2, 1, 30);
  const TimeZone lisbonZone = zone("Europe/Lisbon");
  struct Case {
    std::optional<std::string> id;
    const TimeZone& device;
    const char* clock;
  };
  // A known zone id wins over the device zone; a missing or unknown id falls back to the device's
  // zone.
  const Case cases[] = {{"America/New_York", lisbonZone, "8:30pm"},
                        {"Europe/Lisbon", newYork, "1:30am"},
                        {"UTC", newYork, "1:30am"},
                        {std::nullopt, newYork, "8:30pm"},
                        {"Nowhere/Special", lisbonZone, "1:30am"}};
  for (const Case& c : cases) EXPECT_EQ(GlanceFormat::clock(t, c.id, "", c.device), c.clock) << c.id.value_or("-");
  EXPECT_EQ(GlanceFormat::dayISO(t, newYork), "2025-03-01");
  EXPECT_EQ(GlanceFormat::dayISO(t, lisbonZone), "2025-03-02");
  EXPECT_EQ(GlanceFormat::dayISO(t, TimeZone::utc()), "2025-03-02");
  // Typed 12-hour texts are trimmed and lowercased, with ":00" dropped. 24-hour texts and "13:00
  // pm", which is no valid 12-hour time, come back unchanged.
  for (auto [typed, shown] : {std::pair{"7:30 PM", "7:30pm"},
                              {" 7 pm ", "7pm"},
                              {"12:00 am", "12am"},
                              {"19:30", "19:30"},
                              {"7:30", "7:30"},
                              {"13:00 pm", "13:00 pm"}})
    EXPECT_EQ(GlanceFormat::clock(std::string_view(typed)), shown) << typed;
  // Symbols are picked by exact, case-sensitive kind, with "calendar" for any kind not matched,
  // including empty.
  for (auto [kind, symbol] : {std::pair{"lodging", "calendar"},
                              {"note", "calendar"},
                              {"", "calendar"},
                              {"car-pickup", "car"},
                              {"car-dropoff", "car"},
                              {"transport", "car.side"},
                              {"Flight", "calendar"},
                              {"flight", "airplane"}})
    EXPECT_EQ(GlanceMoment::symbolName(kind), symbol) << kind;
}

}  // namespace
}  // namespace wendlow
