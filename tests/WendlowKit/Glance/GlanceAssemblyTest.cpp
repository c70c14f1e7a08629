/*
 * Tests GlanceAssembly, which turns trips, their items and alerts into timed glance moments with
 * leave-by times, boarding calls and arrival steps. moments works on one trip. leaveBy picks a
 * departure time from the today line or falls back to two minute amounts. build applies the time
 * window and the caps across trips. fetch requests the trip list and the optional today and
 * preference data, then details and alerts for the earliest trips through a job starter.
 * Everything is checked against a fixed now in the New York zone, and the last three tests drive
 * fetch against a fake server on loopback.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Enrichment/Enrich.h"
#include "WendlowKit/Enrichment/TripAlert.h"
#include "WendlowKit/Glance/GlanceAssembly.h"
#include "WendlowKit/Glance/GlanceFixtures.h"
#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using namespace glancetest;

// The reader's zone, used for typed times that have no zone of their own, as the dinner shows.
const TimeZone newYork = zone("America/New_York");
const Instant buildNow = utcAt(2026, 6, 1, 12);  // 08:00 in New York

// Every item falls on the same day with no times set; each test adds the start, end and zone it
// needs.
TripItem item(std::string kind, std::string obj, std::int64_t seq, std::string title) {
  TripItem i;
  i.kind = std::move(kind);
  i.objUuid = std::move(obj);
  i.seq = seq;
  i.title = std::move(title);
  i.dayISO = "2026-06-01";
  return i;
}

// A small trip: a flight with every flight fact, a stay, a dinner past midnight and a note.
Trip fixtureTrip() {
  Trip t;
  t.uuid = "T1";
  t.name = "Porto";
  TripItem f = item("flight", "F1", 3, "UA 415 · EWR → OPO");
  f.sub = "United · Polaris";
  f.startEpoch = static_cast<double>(epochMillis(utcAt(2026, 6, 1, 22, 45)));  // 6:45 pm in New York
  f.endEpoch = static_cast<double>(epochMillis(utcAt(2026, 6, 2, 6, 40)));
  f.startLocalTime = "6:45 PM";
  f.endLocalTime = "7:40 AM";
  f.tz = "America/New_York";
  f.location = "Newark";
  // Confirmation feeds the moment's confirmation and is left out of the facts, and the Notes row
  // with no value is dropped.
  f.details = {{"Confirmation", "ABC123"}, {"Gate", "C71"}, {"Dep terminal", "C"}, {"Seats", "2A, 2B"}, {"Notes"}};
  // A boarding time with its flag and a later time that becomes the final call; the other two
  // fields stay empty.
  f.boardingTimes =
      ItemBoardingTimes{static_cast<double>(epochMillis(utcAt(2026, 6, 1, 22, 5))), true,
                        static_cast<double>(epochMillis(utcAt(2026, 6, 1, 22, 30))), std::nullopt, std::nullopt};
  f.arrival = ItemArrival{true};
  // The bracketed room count is removed from the title; with no epoch, the stay's start comes from
  // its typed time in its own zone.
  TripItem stay = item("lodging-checkin", "H1", 1, "Check in · Hotel Lido (2 rooms)");
  stay.startLocalTime = "3:00 PM";
  stay.tz = "Europe/Lisbon";
  stay.confirmation = "H-9";
  TripItem dinner = item("restaurant", "R1", 1, "Dinner");
  // No zone, so the times read in the reader's zone, and an end earlier than the start moves to
  // the next day.
  dinner.startLocalTime = "7:00 pm";
  dinner.endLocalTime = "1:00 am";
  TripItem note = item("note", "N1", 1, "Adapters");
  note.startLocalTime = "9:00 AM";
  TripItem noStart = item("activity", "A1", 1, "Walk");
  // A 24-hour time is not read as a start, so this item gives no moment, just as the note gives
  // none.
  noStart.startLocalTime = "18:30";
  t.items = {f, stay, dinner, note, noStart};
  return t;
}

TripAlert alert(std::string obj, std::int64_t seq, std::string title, std::optional<std::string> subtitle,
                std::string detectedAt, std::string kind = "gate") {
  TripAlert a;
  a.objUuid = std::move(obj);
  a.seq = seq;
  a.kind = std::move(kind);
  a.title = std::move(title);
  a.subtitle = std::move(subtitle);
  a.severity = "info";
  a.detectedAt = std::move(detectedAt);
  return a;
}

TEST(GlanceAssembly, FixtureTripThroughTheMomentBuilder) {
  // Two alerts match the flight's seq and the later detection wins; the third has another seq and
  // is ignored.
  const std::vector<TripAlert> alerts = {
      alert("F1", 3, "Gate change", "now C71", "2025-06-01T10:00:00Z"),
      alert("F1", 3, "Gate change", "now C72", "2025-06-01T11:00:00Z"),
      alert("F1", 4, "Wrong seq", std::nullopt, "2025-06-01T12:00:00Z"),
  };
  // With no today line, leave-by is the start less 45 plus 150, that is 195 minutes.
  auto moments = GlanceAssembly::moments(fixtureTrip(), alerts, std::nullopt, 45, 150, buildNow, newYork);
  ASSERT_EQ(moments.size(), 3u) << "the note and the item without a start give none";

  const GlanceMoment& f = moments[0];
  EXPECT_EQ(f.id, "F1-3-flight");
  EXPECT_EQ(f.tripUuid, "T1");
  EXPECT_EQ(f.tripName, "Porto");
  EXPECT_EQ(f.start, utcAt(2026, 6, 1, 22, 45));
  EXPECT_EQ(f.end, utcAt(2026, 6, 2, 6, 40));
  EXPECT_EQ(f.confirmation, "ABC123") << "from the details row when the item has none";
  EXPECT_EQ(f.facts, (std::vector<GlanceFact>{{"Gate", "C71"}, {"Dep terminal", "C"}, {"Seats", "2A, 2B"}}));
  ASSERT_TRUE(f.flight);
  EXPECT_EQ(f.flight->designator(), "UA 415");
  EXPECT_EQ(f.flight->origin, "EWR");
  EXPECT_EQ(f.flight->dest, "OPO");
  // cleanTitle drops the separator dot and closes up the arrow.
  EXPECT_EQ(f.cleanTitle(), "UA 415 EWR\u2192OPO");
  // The alert kind gives the Gate heading, title and subtitle are joined, and an info alert takes
  // the update tone.
  EXPECT_EQ(f.alert, (GlanceAlert{"Gate", "Gate change: now C72", "update"}));
  EXPECT_EQ(f.leaveBy, utcAt(2026, 6, 1, 19, 30)) << "start less 195 minutes";
  EXPECT_EQ(f.boarding, GlanceBoarding(utcAt(2026, 6, 1, 22, 5), true, utcAt(2026, 6, 1, 22, 30)));
  EXPECT_EQ(f.entryChecks, true);
  EXPECT_EQ(f.obj, "F1");
  EXPECT_EQ(f.seq, 3);

  const GlanceMoment& stay = moments[1];
  EXPECT_EQ(stay.title, "Check in · Hotel Lido") << "the room count goes, the check-in word stays";
  EXPECT_EQ(stay.cleanTitle(), "Hotel Lido");
  EXPECT_EQ(stay.start, utcAt(2026, 6, 1, 14)) << "3 pm in Lisbon";
  EXPECT_FALSE(stay.leaveBy);
  EXPECT_FALSE(stay.entryChecks);

  const GlanceMoment& dinner = moments[2];
  EXPECT_EQ(dinner.start, utcAt(2026, 6, 1, 23)) << "7 pm in the reader's zone";
  EXPECT_EQ(dinner.end, utcAt(2026, 6, 2, 5)) << "1 am of the next day";

  // Passing a flight as the next moment adds bag drop, while a stay or nothing does not; a moment
  // without entry checks gives no steps.
  EXPECT_EQ(f.arrivalSteps(&stay), "Passport control, bags, then customs");
  EXPECT_EQ(f.arrivalSteps(&f), "Passport control, bags, customs, then bag drop");
  EXPECT_EQ(f.arrivalSteps(nullptr), "Passport control, bags, then customs");
  EXPECT_FALSE(stay.arrivalSteps(nullptr));
}

TEST(GlanceAssembly, EndsAlertsAndBoardingEdgeCases) {
  Trip t;
  t.uuid = "T";
  TripItem dinner = item("restaurant", "R", 1, "Dinner");
  dinner.startLocalTime = "7:00 pm";
  dinner.endLocalTime = "1:00 am";
  dinner.endEpoch = static_cast<double>(epochMillis(utcAt(2026, 6, 1, 20)));  // before its start: kept
  TripItem zeroEnd = dinner;
  zeroEnd.objUuid = "Z";
  zeroEnd.endEpoch = 0;  // an epoch of 0 is no epoch: the typed end, moved a day on
  // The title is not a flight line, so no flight facts come from it, and a flight's typed end is
  // never used.
  TripItem flight = item("flight", "F", 1, "Not a flight line");
  flight.startEpoch = static_cast<double>(epochMillis(utcAt(2026, 6, 1, 15)));
  flight.endLocalTime = "9:00 PM";
  flight.endEpoch = 0;
  // The boarding start is not published, and a final call is given.
  flight.boardingTimes = ItemBoardingTimes{static_cast<double>(epochMillis(utcAt(2026, 6, 1, 14))),
                                           false,
                                           static_cast<double>(epochMillis(utcAt(2026, 6, 1, 14, 30))),
                                           {},
                                           {}};
  flight.arrival = ItemArrival{false};
  TripItem early = flight;
  early.objUuid = "E";
  // A published start with a final call an hour before boarding, and an end two hours before now.
  early.boardingTimes->startPublished = true;
  early.boardingTimes->finalEpoch = static_cast<double>(epochMillis(utcAt(2026, 6, 1, 13)));
  early.endEpoch = static_cast<double>(epochMillis(utcAt(2026, 6, 1, 10)));
  t.items = {dinner, zeroEnd, flight, early};
  // The detection time is not a time at all; the alert still applies to a recent item, as the
  // second call shows.
  const std::vector<TripAlert> alerts = {alert("E", 1, "Delayed", std::nullopt, "x", "delay")};

  auto ms = GlanceAssembly::moments(t, alerts, std::nullopt, 45, 150, buildNow, newYork);
  ASSERT_EQ(ms.size(), 4u);
  EXPECT_EQ(ms[0].end, utcAt(2026, 6, 1, 20)) << "an end from an epoch never moves";
  EXPECT_EQ(ms[1].end, utcAt(2026, 6, 2, 5));
  EXPECT_FALSE(ms[2].end) << "a flight's typed end is never used";
  EXPECT_FALSE(ms[2].flight);
  EXPECT_FALSE(ms[2].boarding->final) << "an estimate has no final call";
  EXPECT_FALSE(ms[2].entryChecks) << "false entry checks are absent, not false";
  EXPECT_FALSE(ms[3].boarding->final) << "a final call before boarding is dropped";
  EXPECT_FALSE(ms[3].alert) << "the item ended more than an hour before now";
  // Half an hour after the end, the delay alert shows with the urgent tone and its title as both
  // heading and line.
  EXPECT_EQ(GlanceAssembly::moments(t, alerts, std::nullopt, 45, 150, utcAt(2026, 6, 1, 10, 30), newYork)[3].alert,
            (GlanceAlert{"Delayed", "Delayed", "urgent"}));
}

TEST(GlanceAssembly, LeaveByFromTheTodayLine) {
  // Only a typed day, time and zone, so the start comes from GlanceFormat::instant.
  auto flightAt = [](const char* day, const char* time) {
    TripItem f = item("flight", "F", 1, "UA 415 · EWR → OPO");
    f.dayISO = day;
    f.startLocalTime = time;
    f.tz = "America/New_York";
    return f;
  };
  struct Case {
    const char* what;
    TripItem flight;
    std::optional<std::string> line;
    std::optional<Instant> expected;  // none: start less drive and cushion
  };
  // The line's time is used when the designator matches and the time comes a plausible span before
  // the start. 4:30 pm works for a 6:45 pm flight. For a 3:10 am flight it is read as the day
  // before, about 10.7 hours earlier. A 9:00 am line for an 11:00 pm flight, 14 hours before,
  // falls back.
  const Case cases[] = {
      {"same day", flightAt("2026-06-01", "6:45 PM"), "UA 415 · Leave by ~4:30 pm",
       localAt("America/New_York", 2026, 6, 1, 16, 30)},
      {"early flight: the day before", flightAt("2026-06-01", "3:10 AM"), "UA 415 · Leave by ~4:30 pm",
       localAt("America/New_York", 2026, 5, 31, 16, 30)},
      {"14 hours before: fallback", flightAt("2026-06-01", "11:00 PM"), "UA 415 · Leave by 9:00 am", std::nullopt},
      {"another flight", flightAt("2026-06-01", "6:45 PM"), "UA 416 · Leave by ~4:30 pm", std::nullopt},
      {"no line", flightAt("2026-06-01", "6:45 PM"), std::nullopt, std::nullopt},
      {"no time in the line", flightAt("2026-06-01", "6:45 PM"), "UA 415 · Leave early", std::nullopt},
  };
  for (const Case& c : cases) {
    const Instant start =
        *GlanceFormat::instant(std::nullopt, c.flight.dayISO, c.flight.startLocalTime, c.flight.tz, newYork);
    const Instant got =
        GlanceAssembly::leaveBy(c.flight, start, Enrich::flightRoute(c.flight), c.line, 45, 150, newYork);
    EXPECT_EQ(got, c.expected.value_or(at(start, -195 * 60))) << c.what;
  }
  // A title that is not a flight line gives no route, so the line is ignored and the fallback uses
  // the given 30 and 60, 90 minutes in all.
  TripItem notAFlightLine = flightAt("2026-06-01", "6:45 PM");
  notAFlightLine.title = "Flight to Porto";
  const Instant start = localAt("America/New_York", 2026, 6, 1, 18, 45);
  EXPECT_EQ(GlanceAssembly::leaveBy(notAFlightLine, start, Enrich::flightRoute(notAFlightLine),
                                    "UA 415 · Leave by ~4:30 pm", 30, 60, newYork),
            at(start, -90 * 60));
}

TripSummary summary(std::string uuid, std::string start, std::string end, bool past = false) {
  TripSummary s;
  s.uuid = std::move(uuid);
  s.name = "Trip " + s.uuid;
  s.start = std::move(start);
  s.end = std::move(end);
  s.isPast = past;
  return s;
}

TEST(GlanceAssembly, BuildKeepsTheWindowAndCaps) {
  // ended is over and past is flagged past even though its dates cover today; endsToday ends today
  // and stays first.
  std::vector<TripSummary> trips = {summary("ended", "2026-05-20", "2026-05-31"),
                                    summary("past", "2026-06-01", "2026-06-09", true),
                                    summary("endsToday", "2026-05-28", "2026-06-01")};
  // Thirteen upcoming trips plus endsToday make fourteen candidates for twelve places.
  for (int i = 0; i < 13; ++i)
    trips.push_back(summary("u" + std::to_string(10 + i), "2026-07-" + std::to_string(10 + i), "2026-08-01"));
  Trip detail;
  detail.uuid = "endsToday";
  detail.name = "Ends today";
  auto timed = [](std::string obj, Instant start) {
    TripItem i = item("activity", std::move(obj), 1, "A");
    i.startEpoch = static_cast<double>(epochMillis(start));
    return i;
  };
  // Starts 25 hours back fall out and 23 hours back stay; 21 days ahead stays and one second later
  // is dropped.
  detail.items = {timed("old", at(buildNow, -25 * 3600)), timed("recent", at(buildNow, -23 * 3600)),
                  timed("edge", at(buildNow, 21 * 86400)), timed("beyond", at(buildNow, 21 * 86400 + 1))};
  for (int i = 0; i < 75; ++i)
    detail.items.push_back(timed("m" + std::to_string(100 + i), at(buildNow, 86400 + i * 60)));

  Glance g = GlanceAssembly::build("a@b.c", trips, {detail}, {}, std::nullopt, 45, 150, buildNow, newYork);
  EXPECT_EQ(g.generatedAt, buildNow);
  EXPECT_EQ(g.account, "a@b.c");
  EXPECT_FALSE(g.countTo);
  ASSERT_EQ(g.trips.size(), 12u);
  EXPECT_EQ(g.trips.front().uuid, "endsToday");
  EXPECT_EQ(g.trips.back().uuid, "u20") << "the latest two of thirteen upcoming trips fall out";
  // Sorted by start, recent and then m100 onward fill the 60 places, so the list ends at m158 and
  // edge, the latest, is cut by the cap.
  ASSERT_EQ(g.moments.size(), 60u);
  EXPECT_EQ(g.moments.front().obj, "recent");
  EXPECT_EQ(g.moments.back().obj, "m158");
  for (const GlanceMoment& m : g.moments) EXPECT_NE(m.obj, "old");
}

TEST(GlanceAssembly, SampleGlance) {
  const Instant now = utcAt(2026, 6, 1, 12);
  Glance g = GlanceAssembly::sample(now, 3, newYork);
  ASSERT_EQ(g.moments.size(), 4u);
  const GlanceMoment& f = g.moments[0];
  EXPECT_EQ(f.id, "f1");
  // Sample times are set from now: leave by three minutes on, start 3 h 18 min on, which is 11:18
  // am in New York.
  EXPECT_EQ(f.leaveBy, at(now, 180));
  EXPECT_EQ(f.start, at(now, 3 * 3600 + 18 * 60));
  EXPECT_EQ(f.startLocal, "11:18am");
  EXPECT_EQ(f.endLocal, "11:06pm") << "the arrival clock in Lisbon";
  EXPECT_EQ(g.moments[1].title, "Check in · Sample Hotel");
  EXPECT_EQ(g.moments[2].kind, "restaurant");
  EXPECT_FALSE(g.moments[2].end);
  EXPECT_EQ(g.trips.size(), 2u);
  EXPECT_EQ(g.trips[1].uuid, "sample-2");
  EXPECT_TRUE(g.account);
}

// ---------------------------------------------------------------------------------------------
// Fetch against a server on loopback

constexpr const char* base = "/wendlow/api/v1/";

// Encodes a trip list the way the server sends it.
std::string tripsReply(const std::vector<TripSummary>& trips) {
  TripsResponse r;
  r.trips = trips;
  return encodeJson(r);
}

// One flight starting at the given instant, so its moment and leave-by can be checked.
std::string tripReply(const std::string& uuid, Instant start) {
  Trip t;
  t.uuid = uuid;
  t.name = "Trip " + uuid;
  TripItem f = item("flight", uuid + "-f", 1, "UA 415 · EWR → OPO");
  f.startEpoch = static_cast<double>(epochMillis(start));
  t.items = {f};
  return encodeJson(t);
}

TEST(GlanceFetch, TripsFailureFailsTheFetchAndAsksForNoDetails) {
  test::FakeServer server;
  // The trip list fails with 401 while the optional routes succeed; the error reaches the caller
  // as a WLError.
  server.route("GET", std::string(base) + "me/trips", test::Reply::error(401, "expired"));
  server.route("GET", std::string(base) + "me/today", test::Reply::json(R"({"day":"x"})"));
  server.route("GET", std::string(base) + "me/leaveby-prefs", test::Reply::json("{}"));
  WLClient client(server.apiBase(), std::string("t401"));
  try {
    GlanceAssembly::fetch(client, std::nullopt, buildNow, newYork);
    FAIL() << "the fetch should fail";
  } catch (const WLError& e) {
    EXPECT_EQ(e.kind(), WLError::Kind::unauthorized);
  }
  // Once the list fails, no per-trip detail path is requested.
  for (const auto& r : server.requests()) EXPECT_FALSE(r.path.starts_with(std::string(base) + "me/trip/")) << r.path;
}

TEST(GlanceFetch, OptionalRequestsMayFail) {
  test::FakeServer server;
  // Five trips; D and far start after the first three.
  server.route(
      "GET", std::string(base) + "me/trips",
      test::Reply::json(tripsReply({summary("A", "2026-06-01", "2026-06-03"), summary("B", "2026-06-02", "2026-06-04"),
                                    summary("C", "2026-06-03", "2026-06-05"), summary("D", "2026-06-04", "2026-06-06"),
                                    summary("far", "2026-06-09", "2026-06-12")})));
  // Today and preferences fail, yet the glance still builds, with leave-by falling back to the
  // default minutes.
  server.route("GET", std::string(base) + "me/today", test::Reply::error(500, "down"));
  server.route("GET", std::string(base) + "me/leaveby-prefs", test::Reply::error(500, "down"));
  server.route("GET", std::string(base) + "me/trip/A", test::Reply::json(tripReply("A", at(buildNow, 3600))));
  // B's detail fails, so B stays in the trip list but gives no moment.
  server.route("GET", std::string(base) + "me/trip/B", test::Reply::error(500, "no"));
  server.route("GET", std::string(base) + "me/trip/C", test::Reply::json(tripReply("C", at(buildNow, 7200))));
  server.route("GET", std::string(base) + "me/alerts",
               test::Reply::json(R"({"alerts":[{"objUuid":"A-f","seq":1,"kind":"gate","title":"Gate C3",)"
                                 R"("severity":"info","detectedAt":"2026-06-01T10:00:00Z"}]})"));
  std::atomic<int> started{0};
  // Counts each started job and runs it on a detached thread, so those requests run side by side.
  JobStarter counting = [&](std::function<void()> job) {
    ++started;
    std::thread(std::move(job)).detach();
  };
  WLClient client(server.apiBase(), std::string("tok"));
  Glance g = GlanceAssembly::fetch(client, "me@example.com", buildNow, newYork, counting);

  EXPECT_EQ(started.load(), 2 + 3 * 2) << "today, preferences, then detail and alerts of three trips";
  EXPECT_EQ(g.trips.size(), 5u) << "a trip whose detail failed is still listed";
  ASSERT_EQ(g.moments.size(), 2u);
  EXPECT_EQ(g.moments[0].tripUuid, "A");
  EXPECT_EQ(g.moments[0].leaveBy, at(buildNow, 3600 - 195 * 60)) << "default minutes without preferences";
  EXPECT_EQ(g.moments[0].alert->line, "Gate C3");
  EXPECT_EQ(g.moments[1].tripUuid, "C");
  int details = 0;
  for (const auto& r : server.requests()) {
    if (r.path.starts_with(std::string(base) + "me/trip/")) ++details;
    EXPECT_NE(r.path, std::string(base) + "me/trip/D") << "only the three earliest trips are fetched";
    if (r.path == std::string(base) + "me/alerts") {
      // Alerts are asked for by a trip query.
      EXPECT_TRUE(r.query.starts_with("trip=")) << r.query;
    }
  }
  EXPECT_EQ(details, 3);
}

TEST(GlanceFetch, AStopRequestCancelsTheFetch) {
  test::FakeServer server;
  test::Reply slow = test::Reply::json("{}");
  // A 30-second delay holds all three first requests open until the stop arrives.
  slow.delay = std::chrono::seconds(30);
  server.route("GET", std::string(base) + "me/trips", slow);
  server.route("GET", std::string(base) + "me/today", slow);
  server.route("GET", std::string(base) + "me/leaveby-prefs", slow);
  WLClient client(server.apiBase(), std::string("tok"));
  std::stop_source stop;
  // Waits until three requests have reached the server, then asks to stop; the fetch must end with
  // a cancelled transport error instead of waiting out the delay.
  std::thread canceller([&] {
    while (server.requestCount() < 3) std::this_thread::yield();
    stop.request_stop();
  });
  try {
    GlanceAssembly::fetch(client, std::nullopt, buildNow, newYork, {}, stop.get_token());
    ADD_FAILURE() << "the fetch should end cancelled";
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), TransportError::Kind::cancelled);
  }
  canceller.join();
}

}  // namespace
}  // namespace wendlow
