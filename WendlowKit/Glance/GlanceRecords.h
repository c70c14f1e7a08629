#pragma once
// The glance: a compact document of what comes next for one traveler (the current and coming
// trips and their timed moments), written as "glance.json" for widgets and read back by the
// up-next snapshot and the live-activity planner.
//
// In the file every instant is a JSON number of seconds since 2001-01-01T00:00:00Z (fractions
// allowed, negative before). A required key that is missing, null or of the wrong type fails the
// whole document; absent optional fields are left out when writing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

struct TripItem;
struct TripSummary;

inline void hashAppend(Hasher& h, Instant t) { h.feed(static_cast<std::uint64_t>(t.time_since_epoch().count())); }

/// Instants as seconds since 2001-01-01T00:00:00Z, the form of the snapshot files.
namespace referenceTime {
/// 2001-01-01T00:00:00Z in seconds since 1970.
inline constexpr std::int64_t epochOffset = 978307200;
/// 0001-01-01T00:00:00Z and 4001-01-01T00:00:00Z, the written forms of `distantPast` and `distantFuture`.
inline constexpr double distantPastSeconds = -63114076800.0;
inline constexpr double distantFutureSeconds = 63113904000.0;
/// An instant holds about 1678 to 2262; the ends stand for "before everything" and "after everything".
inline constexpr Instant distantPast = Instant::min();
inline constexpr Instant distantFuture = Instant::max();

/// The instant `seconds` after the reference date, to the nanosecond; beyond what an instant holds
/// it saturates at `distantPast` or `distantFuture`. Needs a finite number.
Instant instant(double seconds);
/// Seconds since the reference date; `distantPast` and `distantFuture` give their written forms.
/// A number read by `instant` comes back as the same number.
double seconds(Instant t);

/// A JSON number (integer or finite double) as an instant; fails (DecodeError) for anything else.
Instant decode(const json::value& v);
json::value encode(Instant t, json::storage_ptr sp = {});
}  // namespace referenceTime

/// `t` moved by `seconds`, held at the ends of the range instead of overflowing.
Instant shifted(Instant t, double seconds);
/// Seconds from `a` to `b` (negative when `b` is earlier).
double secondsBetween(Instant a, Instant b);

/// What a flight countdown counts to.
enum class GlanceCountTo { boarding, departure };
std::string_view rawValue(GlanceCountTo c);
std::optional<GlanceCountTo> glanceCountToFromRaw(std::string_view raw);
inline void hashAppend(Hasher& h, GlanceCountTo c) { h.feed(text::canonicalHash(rawValue(c))); }

/// The phase of the moment in focus.
enum class GlancePhase { leave, board, boarding, depart, inFlight, landed, starts, wendlow };
std::string_view rawValue(GlancePhase p);
std::optional<GlancePhase> glancePhaseFromRaw(std::string_view raw);
inline void hashAppend(Hasher& h, GlancePhase p) { h.feed(text::canonicalHash(rawValue(p))); }

/// A JSON string naming a case exactly; any other text or JSON value fails.
template <>
struct Coder<GlanceCountTo> {
  static GlanceCountTo decode(const json::value& v);
  static json::value encode(GlanceCountTo c, json::storage_ptr sp) {
    return json::value(json::string(rawValue(c), sp));
  }
};

struct GlanceFact {
  std::string label;
  std::string value;

  static constexpr auto wire = fields(req(&GlanceFact::label, "label"), req(&GlanceFact::value, "value"));
  WL_EQUALITY(GlanceFact)
  WL_HASHING(GlanceFact)
};

struct GlanceFlight {
  std::string airline;
  std::string number;
  std::string origin;
  std::string dest;
  std::optional<std::string> depTerminal;
  std::optional<std::string> arrTerminal;

  static constexpr auto wire =
      fields(req(&GlanceFlight::airline, "airline"), req(&GlanceFlight::number, "number"),
             req(&GlanceFlight::origin, "origin"), req(&GlanceFlight::dest, "dest"),
             opt(&GlanceFlight::depTerminal, "depTerminal"), opt(&GlanceFlight::arrTerminal, "arrTerminal"));
  WL_EQUALITY(GlanceFlight)
  WL_HASHING(GlanceFlight)

  /// Airline and number, the empty ones left out, joined by one blank.
  std::string designator() const;
};

struct GlanceAlert {
  std::string badge;
  std::string line;
  std::string tone;

  static constexpr auto wire =
      fields(req(&GlanceAlert::badge, "badge"), req(&GlanceAlert::line, "line"), req(&GlanceAlert::tone, "tone"));
  WL_EQUALITY(GlanceAlert)
  WL_HASHING(GlanceAlert)

  /// `tone` is exactly "urgent".
  bool isUrgent() const { return tone == "urgent"; }
};

struct GlanceBoarding {
  Instant at;
  bool published = false;
  std::optional<Instant> final;

  GlanceBoarding() = default;
  /// Keeps `final` only when published and not earlier than `at`.
  GlanceBoarding(Instant at, bool published, std::optional<Instant> final);

  /// Decoding stores the three values as they are (the rule of the constructor is not applied).
  static constexpr auto wire =
      fields(req(&GlanceBoarding::at, "at", referenceTime::decode), req(&GlanceBoarding::published, "published"),
             opt(&GlanceBoarding::final, "final", referenceTime::decode));
  json::value toJson(json::storage_ptr sp) const;
  WL_EQUALITY(GlanceBoarding)
  WL_HASHING(GlanceBoarding)
};

struct GlanceTrip {
  std::string uuid;
  std::string name;
  std::string start;  // "yyyy-MM-dd"
  std::string end;    // "yyyy-MM-dd"
  std::string location;
  std::vector<std::string> travelers;

  static constexpr auto wire = fields(req(&GlanceTrip::uuid, "uuid"), req(&GlanceTrip::name, "name"),
                                      req(&GlanceTrip::start, "start"), req(&GlanceTrip::end, "end"),
                                      req(&GlanceTrip::location, "location"), req(&GlanceTrip::travelers, "travelers"));
  WL_EQUALITY(GlanceTrip)
  WL_HASHING(GlanceTrip)
  const std::string& id() const { return uuid; }
};

/// One timed item of a trip. Identity: `id`.
struct GlanceMoment {
  std::string id;
  std::string tripUuid;
  std::string tripName;
  std::string kind;
  std::string title;
  std::string sub;
  std::optional<Instant> start;
  std::optional<Instant> end;
  std::string startLocal;
  std::string endLocal;
  std::string dayISO;
  std::optional<std::string> tz;
  std::string location;
  std::string confirmation;
  std::vector<GlanceFact> facts;
  std::optional<GlanceFlight> flight;
  std::optional<GlanceAlert> alert;
  std::optional<Instant> leaveBy;
  std::optional<std::string> obj;
  std::optional<std::int64_t> seq;
  std::optional<GlanceBoarding> boarding;
  std::optional<bool> entryChecks;

  static constexpr auto wire = fields(
      req(&GlanceMoment::id, "id"), req(&GlanceMoment::tripUuid, "tripUuid"), req(&GlanceMoment::tripName, "tripName"),
      req(&GlanceMoment::kind, "kind"), req(&GlanceMoment::title, "title"), req(&GlanceMoment::sub, "sub"),
      opt(&GlanceMoment::start, "start", referenceTime::decode), opt(&GlanceMoment::end, "end", referenceTime::decode),
      req(&GlanceMoment::startLocal, "startLocal"), req(&GlanceMoment::endLocal, "endLocal"),
      req(&GlanceMoment::dayISO, "dayISO"), opt(&GlanceMoment::tz, "tz"), req(&GlanceMoment::location, "location"),
      req(&GlanceMoment::confirmation, "confirmation"), req(&GlanceMoment::facts, "facts"),
      opt(&GlanceMoment::flight, "flight"), opt(&GlanceMoment::alert, "alert"),
      opt(&GlanceMoment::leaveBy, "leaveBy", referenceTime::decode), opt(&GlanceMoment::obj, "obj"),
      opt(&GlanceMoment::seq, "seq"), opt(&GlanceMoment::boarding, "boarding"),
      opt(&GlanceMoment::entryChecks, "entryChecks"));
  json::value toJson(json::storage_ptr sp) const;
  WL_EQUALITY(GlanceMoment)
  WL_HASHING(GlanceMoment)

  /// The labels whose detail rows become facts, in the order of the facts.
  static constexpr std::string_view factLabels[13] = {
      "Gate",         "Dep terminal",  "Terminal", "Seats", "Seat",  "Class", "Boarding",
      "Arr terminal", "Baggage claim", "Aircraft", "Room",  "Rooms", "Phone"};
  /// The facts of a trip item: per label, the first row of two or more texts with that label
  /// (letter case ignored) gives a fact when its value has 1 to 40 characters.
  static std::vector<GlanceFact> factsFrom(const TripItem& item);

  bool isUrgent() const { return alert && alert->isUrgent(); }
  /// `kind` is exactly "flight".
  bool isFlight() const { return kind == "flight"; }
  /// The instant after which the moment no longer counts as current; none without a start.
  std::optional<Instant> effectiveEnd() const;
  /// `leaveBy`, else `start`, else the distant future.
  Instant focusInstant() const;
  /// The display title: the flight line "UA 415 EWR→OPO", else the title without a room count and
  /// without a leading check-in or check-out word.
  std::string cleanTitle() const;
  /// The value of the first fact with that label (letter case ignored).
  std::optional<std::string> factValue(std::string_view label) const;
  /// The arrival hint of a flight with entry checks, by what follows it.
  std::optional<std::string> arrivalSteps(const GlanceMoment* following) const;
  /// The symbol drawn for the moment's kind.
  std::string_view symbolName() const { return symbolName(kind); }
  static std::string_view symbolName(std::string_view kind);
};

/// Moment order: by start, moments without a start last, equal starts in input order.
void sortInMomentOrder(std::vector<GlanceMoment>& moments);
/// Sorts moments that all have a start by start (stable).
void sortByStart(std::vector<GlanceMoment>& moments);
/// Trips by their first day as text (canonical order), stable; an empty day first.
void sortInTripStartOrder(std::vector<TripSummary>& trips);

/// The moment in focus with what to show for it. Never written.
struct GlanceFocus {
  GlanceMoment moment;
  GlancePhase phase = GlancePhase::starts;
  std::optional<Instant> target;
  Instant rangeStart;
  std::string verb;
  std::string headline;

  static constexpr auto wire =
      fields(local(&GlanceFocus::moment), local(&GlanceFocus::phase), local(&GlanceFocus::target),
             local(&GlanceFocus::rangeStart), local(&GlanceFocus::verb), local(&GlanceFocus::headline));
  WL_EQUALITY(GlanceFocus)
  WL_HASHING(GlanceFocus)

  /// The focus of `moment` at `now`; none without a start. `deviceZone` makes the clock texts of
  /// instants that carry no zone of their own.
  static std::optional<GlanceFocus> make(const GlanceMoment& moment, Instant now, GlanceCountTo countTo,
                                         const TimeZone& deviceZone);
  static std::string_view countdownVerb(std::string_view kind);
  static std::string_view headlinePrefix(std::string_view kind);
};

/// The document. It has no equality.
struct Glance {
  Instant generatedAt;
  std::optional<std::string> account;
  std::vector<GlanceTrip> trips;
  std::vector<GlanceMoment> moments;
  std::optional<GlanceCountTo> countTo;

  Glance() = default;
  /// Stores the moments in moment order; `countTo` starts absent.
  Glance(Instant generatedAt, std::optional<std::string> account, std::vector<GlanceTrip> trips,
         std::vector<GlanceMoment> moments);
  /// Made in the distant past, with nothing in it.
  static const Glance& empty();
  bool isEmpty() const { return trips.empty() && moments.empty(); }

  // Drives decoding only: the document has no equality.
  static constexpr auto wire =
      fields(req(&Glance::generatedAt, "generatedAt", referenceTime::decode), opt(&Glance::account, "account"),
             req(&Glance::trips, "trips"), req(&Glance::moments, "moments"), opt(&Glance::countTo, "countTo"));
  json::value toJson(json::storage_ptr sp) const;
  /// Compact JSON, or none when a value cannot be written.
  std::optional<std::string> encodedData() const;
  /// Keeps the stored moment order; none for anything that does not decode whole.
  static std::optional<Glance> decoded(std::string_view bytes);

  // Focus and phases; `deviceZone` is the reader's zone.
  std::optional<GlanceFocus> focus(Instant now, const TimeZone& deviceZone) const;
  std::vector<GlanceMoment> laterMoments(Instant now, std::size_t limit, const TimeZone& deviceZone) const;
  std::optional<GlanceTrip> currentTrip(Instant now, const TimeZone& deviceZone) const;

  // Refresh instants and relevance.
  std::vector<Instant> refreshDates(Instant now, double horizonSeconds, const TimeZone& deviceZone) const;
  double relevance(Instant now, const TimeZone& deviceZone) const;
};

// Coded once, in GlanceRecords.cpp.
WL_CODING_EXTERN(Glance);

}  // namespace wendlow
