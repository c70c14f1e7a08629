/*
 * Builds the glance, meaning upcoming trips plus a short time-ordered list of moments, and fetches
 * the data it needs. fetch gets the trip list on the calling thread while a JobGroup runs the
 * today, leave-by-preference, per-trip detail and per-trip alert requests. It then hands the
 * results to build. build filters and caps the trips, takes moments from each detailed trip, and
 * keeps those inside a time window around now. sample returns a fixed Porto trip placed relative
 * to now, without any request.
 */
#include "WendlowKit/Glance/GlanceAssembly.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Coding/EnrichText.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Enrichment/Enrich.h"
#include "WendlowKit/Enrichment/TripAlert.h"
#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Model/LeaveByPrefs.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"

namespace wendlow {

namespace {

// Seconds in a day; Instant shifts here are in seconds.
constexpr double oneDay = 86400;

/// An epoch value that counts: present and above 0.
bool counts(const std::optional<double>& epochMillis) { return epochMillis && *epochMillis > 0; }

// Only alerts for the same object and seq count, and none once the item ended more than an hour
// ago. Among matches the latest detectedAt wins, and on a tie the earlier alert in the list stays.
std::optional<GlanceAlert> alertFor(const TripItem& item, const std::vector<TripAlert>& alerts, Instant now) {
  const TripAlert* best = nullptr;
  for (const TripAlert& a : alerts) {
    if (!a.objUuid || *a.objUuid != item.objUuid || a.seq != item.seq) continue;
    if (counts(item.endEpoch) && now > shifted(instantFromMillis(*item.endEpoch), 3600)) continue;
    if (!best || best->detectedAt < a.detectedAt) best = &a;
  }
  if (!best) return std::nullopt;
  return GlanceAlert{std::string(best->badge()), best->line(), std::string(rawValue(best->tone()))};
}

// For any "lodging…" kind the room count is cut from the title, and surrounding spaces and tabs
// are trimmed.
std::string stayTitle(const TripItem& item) {
  if (!item.kind.starts_with("lodging")) return item.title;
  std::string t = std::string(enrichtext::beforeRoomCount(item.title));
  return std::string(text::trimSpacesAndTabs(t));
}

// A flight's end comes only from its epoch, so a flight without one has no end. Other kinds may
// also be built from the day, local time and zone.
std::optional<Instant> endOf(const TripItem& item, Instant start, const TimeZone& deviceZone) {
  if (item.kind == "flight") {
    if (counts(item.endEpoch)) return instantFromMillis(*item.endEpoch);
    return std::nullopt;
  }
  auto end = GlanceFormat::instant(item.endEpoch, item.dayISO, item.endLocalTime, item.tz, deviceZone);
  // An evening that ends after midnight: the typed end time belongs to the next day.
  if (end && !counts(item.endEpoch) && !(*end > start)) end = shifted(*end, oneDay);
  return end;
}

}  // namespace

// Uses the leave-by time from the today line only when that line is about this very flight. In
// every other case it returns the fallback.
Instant GlanceAssembly::leaveBy(const TripItem& item, Instant start, const std::optional<Enrich::FlightRoute>& route,
                                const std::optional<std::string>& todayLeaveBy, std::int64_t driveMin,
                                std::int64_t cushionMin, const TimeZone& deviceZone) {
  // Example: 30 minutes of driving and a 90-minute cushion give 7200 seconds before the start.
  const Instant fallback = shifted(start, -static_cast<double>(driveMin + cushionMin) * 60);
  if (!todayLeaveBy || !route) return fallback;
  const std::string line = text::lower(*todayLeaveBy);
  // Compared lower-cased, so "UA 415 · leave by 7:45 pm" matches a route with airline "UA" and
  // flight number "415".
  if (!line.starts_with(text::lower(route->airline + " " + route->flnum))) return fallback;
  const auto match = enrichtext::firstMatch(R"((?i)leave by ~?\s*([0-9:]+\s*[ap]m))", *todayLeaveBy, false);
  if (!match || match->empty()) return fallback;
  // Keeps only the clock part of the match, such as "7:45 pm", and reads it on the item's day in
  // the item's zone.
  const std::string clock = enrichtext::removeMatches(R"((?i)leave by ~?\s*)", (*match)[0], false);
  auto leave = GlanceFormat::instant(std::nullopt, item.dayISO, clock, item.tz, deviceZone);
  if (!leave) return fallback;
  // A leave time later than the start belongs to the day before, e.g. 11:30 pm for a 6:00 am
  // flight.
  if (*leave > start) leave = shifted(*leave, -oneDay);
  // The result is accepted only when the leave time lies less than 43200 seconds (12 hours) from
  // the start. Otherwise the fallback is used.
  if (secondsBetween(*leave, start) < 43200) return *leave;
  return fallback;
}

// Notes and items whose start cannot be worked out produce no moment. Leave-by, boarding and entry
// checks are filled for flights only.
std::vector<GlanceMoment> GlanceAssembly::moments(const Trip& trip, const std::vector<TripAlert>& alerts,
                                                  const std::optional<std::string>& todayLeaveBy, std::int64_t driveMin,
                                                  std::int64_t cushionMin, Instant now, const TimeZone& deviceZone) {
  std::vector<GlanceMoment> out;
  for (const TripItem& item : trip.items) {
    if (item.kind == "note") continue;
    const auto start = GlanceFormat::instant(item.startEpoch, item.dayISO, item.startLocalTime, item.tz, deviceZone);
    if (!start) continue;
    GlanceMoment m;
    // For example "obj1-2-flight". Object, seq and kind together tell moments apart within the
    // glance.
    m.id = item.objUuid + "-" + std::to_string(item.seq) + "-" + item.kind;
    m.tripUuid = trip.uuid;
    m.tripName = trip.name;
    m.kind = item.kind;
    m.title = stayTitle(item);
    m.sub = item.sub;
    m.start = start;
    m.end = endOf(item, *start, deviceZone);
    m.startLocal = item.startLocalTime;
    m.endLocal = item.endLocalTime;
    m.dayISO = item.dayISO;
    m.tz = item.tz;
    m.location = item.location;
    // An empty confirmation field falls back to the item's "Confirmation" detail.
    m.confirmation = !item.confirmation.empty() ? item.confirmation : Enrich::detailValue(item, "Confirmation");
    m.facts = GlanceMoment::factsFrom(item);
    const auto route = item.kind == "flight" ? Enrich::flightRoute(item) : std::nullopt;
    if (route)
      m.flight = GlanceFlight{route->airline, route->flnum,       route->origin,
                              route->dest,    route->depTerminal, route->arrTerminal};
    m.alert = alertFor(item, alerts, now);
    if (item.kind == "flight") {
      m.leaveBy = leaveBy(item, *start, route, todayLeaveBy, driveMin, cushionMin, deviceZone);
      if (item.boardingTimes)
        m.boarding = GlanceBoarding(
            instantFromMillis(item.boardingTimes->startEpoch), item.boardingTimes->startPublished,
            item.boardingTimes->finalEpoch ? std::optional(instantFromMillis(*item.boardingTimes->finalEpoch))
                                           : std::nullopt);
      if (item.arrival && item.arrival->entryChecks) m.entryChecks = true;
    }
    m.obj = item.objUuid;
    m.seq = item.seq;
    out.push_back(std::move(m));
  }
  return out;
}

// ISO day strings are compared as text, which orders them the same way as the days. Trips are
// capped after sorting, so the earliest-starting ones are kept.
Glance GlanceAssembly::build(const std::optional<std::string>& account, std::vector<TripSummary> trips,
                             const std::vector<Trip>& details,
                             const std::map<std::string, std::vector<TripAlert>>& alertsByTrip,
                             const std::optional<std::string>& todayLeaveBy, std::int64_t driveMin,
                             std::int64_t cushionMin, Instant now, const TimeZone& deviceZone) {
  const std::string today = GlanceFormat::dayISO(now, deviceZone);
  std::erase_if(trips, [&](const TripSummary& t) { return t.isPast || t.end < today; });
  sortInTripStartOrder(trips);
  if (trips.size() > maxTrips) trips.resize(maxTrips);
  std::vector<GlanceTrip> listed;
  listed.reserve(trips.size());
  for (const TripSummary& t : trips) listed.push_back({t.uuid, t.name, t.start, t.end, t.location, t.travelers});

  static const std::vector<TripAlert> noAlerts;
  std::vector<GlanceMoment> kept;
  // The window bounds are inclusive on both sides. Moments without a start are dropped here too.
  const Instant from = shifted(now, -windowBefore), to = shifted(now, windowAfter);
  for (const Trip& trip : details) {
    auto found = alertsByTrip.find(trip.uuid);
    for (GlanceMoment& m : moments(trip, found == alertsByTrip.end() ? noAlerts : found->second, todayLeaveBy, driveMin,
                                   cushionMin, now, deviceZone))
      if (m.start && *m.start >= from && *m.start <= to) kept.push_back(std::move(m));
  }
  // Moments from all trips are merged and sorted before the cap, so the cap keeps the earliest
  // ones overall.
  sortByStart(kept);
  if (kept.size() > maxMoments) kept.resize(maxMoments);
  return Glance(now, account, std::move(listed), std::move(kept));
}

// ---------------------------------------------------------------------------------------------
// Fetch

namespace {

/// Jobs started through a starter (or on threads of their own), and a wait for all of them.
class JobGroup {
 public:
  // Only a reference to the starter is kept, so the starter must outlive the group. An empty
  // starter gives each job its own thread.
  explicit JobGroup(const JobStarter& start) : start_(start) {}
  // Waiting in the destructor means no job can outlive locals that were declared before the group.
  ~JobGroup() { wait(); }
  JobGroup(const JobGroup&) = delete;
  JobGroup& operator=(const JobGroup&) = delete;

  // The count goes up before the job is started, so a wait that begins right after run cannot miss
  // it.
  void run(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      ++pending_;
    }
    // The job's exceptions are swallowed, so a failing job just leaves its result unset. The count
    // is lowered and waiters are woken under the lock.
    auto wrapped = [this, job = std::move(job)] {
      try {
        job();
      } catch (...) {
      }
      std::lock_guard lock(mutex_);
      --pending_;
      done_.notify_all();
    };
    if (start_) {
      start_(std::move(wrapped));
    } else {
      threads_.emplace_back(std::move(wrapped));
    }
  }

  /// Waits until `ready` holds (checked under the group's lock whenever a job ends).
  template <class P>
  void waitUntil(P ready) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return ready(); });
  }

  // The count reaching zero covers jobs handed to the starter. Own threads are joined afterwards
  // and then forgotten.
  void wait() {
    waitUntil([this] { return pending_ == 0; });
    for (std::thread& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

  std::mutex& mutex() { return mutex_; }

 private:
  const JobStarter& start_;
  std::mutex mutex_;
  std::condition_variable done_;
  int pending_ = 0;
  std::vector<std::thread> threads_;
};

struct TripResult {
  std::optional<Trip> detail;
  std::vector<TripAlert> alerts;
  // A trip counts as finished when this reaches 2, that is, when both its detail and alert
  // requests have ended.
  int parts = 0;  // requests ended, of two
};

}  // namespace

// Only a failed trip list or a stop request makes fetch throw. Failed today, preference, detail or
// alert calls just leave gaps, filled with defaults or skipped trips.
Glance GlanceAssembly::fetch(const WLClient& client, const std::optional<std::string>& account, Instant now,
                             const TimeZone& deviceZone, const JobStarter& start, std::stop_token stop) {
  std::stop_source cancel;
  // A stop from the caller also stops the internal source, which is passed to every request.
  std::stop_callback forward(stop, [&] { cancel.request_stop(); });
  const std::stop_token token = cancel.get_token();

  std::optional<TodayResponse> today;
  std::optional<LeaveByPrefs> prefs;
  std::vector<TripResult> results;
  std::vector<std::size_t> finished;  // indices into results, in the order the trips completed
  results.reserve(maxDetailedTrips);

  JobGroup group(start);
  group.run([&] {
    auto reply = client.today(token);
    std::lock_guard lock(group.mutex());
    today = std::move(reply);
  });
  group.run([&] {
    auto reply = client.fetchLeaveByPrefs(token);
    std::lock_guard lock(group.mutex());
    prefs = std::move(reply);
  });

  TripsResponse trips;
  // When the trip list fails, the side requests are cancelled and waited for before rethrowing,
  // because they write into locals of this frame.
  try {
    trips = client.trips(token);
  } catch (...) {
    cancel.request_stop();
    group.wait();
    throw;
  }

  const std::string todayDay = GlanceFormat::dayISO(now, deviceZone);
  const std::string horizonDay = GlanceFormat::dayISO(shifted(now, detailLookAhead), deviceZone);
  std::vector<TripSummary> chosen;
  // Detail is fetched only for trips that are not past and that overlap the span from today to the
  // day detailLookAhead seconds ahead. The earliest maxDetailedTrips of these are kept.
  for (const TripSummary& t : trips.trips)
    if (!t.isPast && !(t.end < todayDay) && !(t.start > horizonDay)) chosen.push_back(t);
  sortInTripStartOrder(chosen);
  if (chosen.size() > maxDetailedTrips) chosen.resize(maxDetailedTrips);

  results.resize(chosen.size());
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    // Called under the group's lock by both of the trip's jobs. Whichever ends second records the
    // index, so `finished` lists trips in the order they completed.
    auto ended = [&, i] {
      if (++results[i].parts == 2) finished.push_back(i);
    };
    const std::string uuid = chosen[i].uuid;
    // `uuid` is copied into each job so the jobs do not depend on `chosen`. Each job catches its
    // own error so that it still reaches ended().
    group.run([&, i, uuid, ended] {
      std::optional<Trip> detail;
      try {
        detail = client.trip(uuid, token);
      } catch (...) {
      }
      std::lock_guard lock(group.mutex());
      results[i].detail = std::move(detail);
      ended();
    });
    group.run([&, i, uuid, ended] {
      std::vector<TripAlert> list;
      try {
        list = alerts(client, uuid, token);
      } catch (...) {
      }
      std::lock_guard lock(group.mutex());
      results[i].alerts = std::move(list);
      ended();
    });
  }
  group.wait();
  // A stop from the caller wins over any partial results, even though every job has ended.
  if (stop.stop_requested()) throw TransportError(TransportError::Kind::cancelled);

  std::vector<Trip> details;
  std::map<std::string, std::vector<TripAlert>> alertsByTrip;
  // Trips whose detail failed are dropped along with their alerts. Alerts are keyed by the uuid of
  // the returned detail.
  for (std::size_t i : finished) {
    if (!results[i].detail) continue;
    alertsByTrip[results[i].detail->uuid] = std::move(results[i].alerts);
    details.push_back(std::move(*results[i].detail));
  }
  return build(account, std::move(trips.trips), details, alertsByTrip, today ? today->leaveBy : std::nullopt,
               prefs ? prefs->driveMin : defaultDriveMin, prefs ? prefs->cushionMin : defaultCushionMin, now,
               deviceZone);
}

// ---------------------------------------------------------------------------------------------
// Sample

Glance GlanceAssembly::sample(Instant now, double leaveInMinutes, const TimeZone& deviceZone) {
  // The flight's leave-by is `base`, so the sample always says to leave in `leaveInMinutes`. The
  // other times follow from it in seconds: the flight departs 3 h 15 min later and lands 6 h 48
  // min after that. Check-in is 8 h after landing, dinner 5 h after check-in, and the boat day 13
  // h after dinner.
  const Instant base = shifted(now, leaveInMinutes * 60);
  const Instant t1 = shifted(base, 11700), t2 = shifted(t1, 24480);
  const Instant t3 = shifted(t2, 28800), t4 = shifted(t3, 18000), t5 = shifted(t4, 46800);
  const std::optional<std::string> lisbon = "Europe/Lisbon";
  auto clock = [&](Instant t, const std::optional<std::string>& zone) {
    return GlanceFormat::clock(t, zone, "", deviceZone);
  };
  auto day = [&](Instant t) { return GlanceFormat::dayISO(t, deviceZone); };
  auto moment = [&](std::string id, std::string kind, std::string title, std::string sub, Instant start,
                    std::optional<Instant> end) {
    GlanceMoment m;
    m.id = std::move(id);
    m.tripUuid = "sample-1";
    m.tripName = "Sample trip · Porto";
    m.kind = std::move(kind);
    m.title = std::move(title);
    m.sub = std::move(sub);
    m.start = start;
    m.end = end;
    m.dayISO = day(start);
    m.obj = "sample-" + m.id;
    m.seq = 1;
    return m;
  };

  // The departure clock is read in the device's zone and the arrival clock in Lisbon's, as for a
  // flight from the device's region.
  GlanceMoment f1 = moment("f1", "flight", "UA 415 · EWR → OPO", "United · Polaris", t1, t2);
  f1.startLocal = clock(t1, std::nullopt);
  f1.endLocal = clock(t2, lisbon);
  f1.confirmation = "TEST42";
  f1.facts = {{"Gate", "C71"},      {"Dep terminal", "C"}, {"Seats", "2A, 2B"},
              {"Class", "Polaris"}, {"Arr terminal", "1"}, {"Aircraft", "Boeing 767-400"}};
  f1.flight = GlanceFlight{"UA", "415", "EWR", "OPO", "C", "1"};
  f1.alert = GlanceAlert{"Gate", "Gate changed: now C71", "update"};
  f1.leaveBy = base;

  GlanceMoment h1 =
      moment("h1", "lodging-checkin", "Check in · Sample Hotel", "2 rooms · river view", t3, shifted(t3, 345600));
  h1.startLocal = clock(t3, lisbon);
  h1.endLocal = clock(shifted(t3, 345600), lisbon);
  h1.tz = lisbon;
  h1.location = "Rua de Exemplo 1, Porto";
  h1.confirmation = "TEST-7781";
  h1.facts = {{"Rooms", "2"}};

  GlanceMoment r1 = moment("r1", "restaurant", "Dinner · Sample Bistro", "Table for 4", t4, std::nullopt);
  r1.startLocal = clock(t4, lisbon);
  r1.tz = lisbon;
  r1.location = "Ribeira, Porto";
  r1.confirmation = "TEST-19";

  GlanceMoment a1 = moment("a1", "activity", "Boat day on the river", "Meet at the marina", t5, shifted(t5, 21600));
  a1.startLocal = clock(t5, lisbon);
  a1.endLocal = clock(shifted(t5, 21600), lisbon);
  a1.tz = lisbon;
  a1.location = "Porto Marina";

  // The Porto trip runs from the flight's day to 8 days later. The Banff trip starts 62 days and
  // ends 67 days after now.
  std::vector<GlanceTrip> trips = {
      {"sample-1", "Sample trip · Porto", day(t1), day(shifted(t1, 691200)), "Portugal", {"Test User", "Sample Guest"}},
      {"sample-2",
       "Sample trip · Banff",
       day(shifted(now, 5356800)),
       day(shifted(now, 5788800)),
       "Alberta",
       {"Test User"}}};
  return Glance(now, std::string("test.user@example.com"), std::move(trips),
                {std::move(f1), std::move(h1), std::move(r1), std::move(a1)});
}

}  // namespace wendlow
