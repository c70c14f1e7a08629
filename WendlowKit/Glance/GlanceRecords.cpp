/*
 * Converts instants between the clock's range and the reference-date seconds of the glance file,
 * with shifts and differences that hold at the ends of the range, and maps the two enums to and
 * from their raw texts. It also writes the records as JSON, turns trip-item detail rows into
 * facts, and sorts moments and trips. Every instant is written through the reference-time encoder,
 * so start, end, leaveBy, boarding times and generatedAt share one form. The Glance constructor
 * sorts moments, while decoding keeps the written order.
 */
#include "WendlowKit/Glance/GlanceRecords.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>

#include "WendlowKit/Model/TripItem.h"
#include "WendlowKit/Model/TripList.h"

namespace wendlow {

// ---------------------------------------------------------------------------------------------
// Instants

namespace referenceTime {

namespace {
using Ns = std::chrono::nanoseconds;
// Whole seconds since 1970 that an instant can hold, with room for the nanosecond part.
constexpr std::int64_t maxWholeSeconds = std::numeric_limits<Ns::rep>::max() / 1'000'000'000 - 1;
}  // namespace

// The bounds are written as negated tests, so a NaN fails the first one and returns distantFuture.
// Example: -0.25 has whole -1 and fraction 0.75, which gives 978307199 seconds plus 750000000 ns
// since 1970.
Instant instant(double seconds) {
  const double whole = std::floor(seconds);
  if (!(whole + static_cast<double>(epochOffset) < static_cast<double>(maxWholeSeconds))) return distantFuture;
  if (!(whole + static_cast<double>(epochOffset) > -static_cast<double>(maxWholeSeconds))) return distantPast;
  // The fraction of a double is exact after taking away its whole part.
  const double fraction = seconds - whole;
  // A fraction just below 1 can round to a full 1e9 ns; since it is added as nanoseconds, it
  // simply carries into the next second.
  auto ns = static_cast<std::int64_t>(std::llround(fraction * 1e9));
  const auto wholeSince1970 = static_cast<std::int64_t>(whole) + epochOffset;
  return Instant(std::chrono::duration_cast<Instant::duration>(std::chrono::seconds(wholeSince1970) + Ns(ns)));
}

double seconds(Instant t) {
  // The two ends map to their written constants, so they read back through instant() as the same
  // ends.
  if (t == distantPast) return distantPastSeconds;
  if (t == distantFuture) return distantFutureSeconds;
  const auto since1970 = std::chrono::duration_cast<Ns>(t.time_since_epoch());
  // Rounding down rather than truncating keeps the rest within [0, 1) s, also before 1970.
  const auto whole = std::chrono::floor<std::chrono::seconds>(since1970);
  const auto rest = since1970 - whole;
  // The whole part is exact; the sum rounds once, to the double nearest the instant.
  return static_cast<double>(whole.count() - epochOffset) + static_cast<double>(rest.count()) / 1e9;
}

Instant decode(const json::value& v) { return instant(coding::readDouble(v)); }

json::value encode(Instant t, json::storage_ptr sp) { return coding::writeDouble(seconds(t), std::move(sp)); }

}  // namespace referenceTime

Instant shifted(Instant t, double seconds) {
  // A NaN shift leaves t unchanged. The sum is checked in double seconds first, and any target
  // within a second of either end is held at that end.
  if (std::isnan(seconds)) return t;
  const double base = std::chrono::duration<double>(t.time_since_epoch()).count();
  const double target = base + seconds;
  const double limit = std::chrono::duration<double>(Instant::max().time_since_epoch()).count();
  // A second of margin: the sum below must not round past the ends.
  if (target >= limit - 1) return Instant::max();
  if (target <= -limit + 1) return Instant::min();
  const auto step = [](double s) {
    return std::chrono::duration_cast<Instant::duration>(std::chrono::duration<double>(s));
  };
  if (std::abs(seconds) < limit - 1) return t + step(seconds);
  // A shift from near one end of the range to the other is longer than a duration can hold: go
  // there in two halves (the midpoint lies between two instants of the range).
  const double half = seconds / 2;
  return t + step(half) + step(seconds - half);
}

double secondsBetween(Instant a, Instant b) {
  // Equal instants, including two identical ends, give exactly 0.
  if (a == b) return 0;
  // Subtract in whole seconds first: the ends of the range are too far apart for one duration.
  // Whole seconds and the rest by truncating division, which (unlike rounding down) never leaves
  // the range near its lower end.
  constexpr std::chrono::seconds second{1};
  // Example: a at -1.5 s and b at 0.5 s since 1970 give sa -1, ra -0.5 s, sb 0 and rb 0.5 s, so
  // the result is 1 + 1 = 2 seconds.
  const auto sa = a.time_since_epoch() / second;
  const auto sb = b.time_since_epoch() / second;
  const auto ra = a.time_since_epoch() % second;
  const auto rb = b.time_since_epoch() % second;
  return static_cast<double>(sb - sa) + std::chrono::duration<double>(rb - ra).count();
}

// ---------------------------------------------------------------------------------------------
// Enums

namespace {
// Each case appears once in each table, and lookups in both directions scan the table in order.
constexpr std::pair<GlanceCountTo, std::string_view> countToTable[] = {{GlanceCountTo::boarding, "boarding"},
                                                                       {GlanceCountTo::departure, "departure"}};
constexpr std::pair<GlancePhase, std::string_view> phaseTable[] = {
    {GlancePhase::leave, "leave"},   {GlancePhase::board, "board"},       {GlancePhase::boarding, "boarding"},
    {GlancePhase::depart, "depart"}, {GlancePhase::inFlight, "inFlight"}, {GlancePhase::landed, "landed"},
    {GlancePhase::starts, "starts"}, {GlancePhase::wendlow, "wendlow"}};
}  // namespace

// A value not in the table is written as "boarding".
std::string_view rawValue(GlanceCountTo c) {
  for (const auto& [value, raw] : countToTable)
    if (value == c) return raw;
  return "boarding";
}

// Matches exactly, letter case included; any other text gives none.
std::optional<GlanceCountTo> glanceCountToFromRaw(std::string_view raw) {
  for (const auto& [value, text] : countToTable)
    if (text == raw) return value;
  return std::nullopt;
}

std::string_view rawValue(GlancePhase p) {
  for (const auto& [value, raw] : phaseTable)
    if (value == p) return raw;
  return "starts";
}

std::optional<GlancePhase> glancePhaseFromRaw(std::string_view raw) {
  for (const auto& [value, text] : phaseTable)
    if (text == raw) return value;
  return std::nullopt;
}

// Unknown text fails the decode instead of falling back to a case.
GlanceCountTo Coder<GlanceCountTo>::decode(const json::value& v) {
  auto c = glanceCountToFromRaw(coding::readString(v));
  if (!c) coding::fail("not a count-to value");
  return *c;
}

// ---------------------------------------------------------------------------------------------
// Records

std::string GlanceFlight::designator() const {
  // Example: "UA" and "415" give "UA 415", and an empty airline gives "415".
  if (airline.empty()) return number;
  if (number.empty()) return airline;
  return airline + " " + number;
}

GlanceBoarding::GlanceBoarding(Instant at_, bool published_, std::optional<Instant> final_)
    : at(at_), published(published_) {
  // A final call for an unpublished time, or one earlier than boarding, is dropped, so make never
  // counts down to it.
  if (published_ && final_ && *final_ >= at_) final = final_;
}

namespace {

// An absent instant writes no key. An encoding error gets this key put in front of its path before
// it is rethrown.
void putInstant(json::object& o, std::string_view key, const std::optional<Instant>& t, json::storage_ptr sp) {
  if (!t) return;
  try {
    o.emplace(key, referenceTime::encode(*t, sp));
  } catch (EncodeError& e) {
    e.prependKey(key);
    throw;
  }
}

template <class T, class F>
void encodeOne(json::object& o, const T& record, const F& f, json::storage_ptr sp) {
  coding::encodeField(o, record, f, sp);
}

}  // namespace

json::value GlanceBoarding::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  putInstant(o, "at", at, sp);
  o.emplace("published", published);
  putInstant(o, "final", final, sp);
  return json::value(std::move(o));
}

// Fields are written in wire order. Positions 6, 7 and 17 (start, end, leaveBy) go through
// putInstant and the rest through their wire field; the 22 reserved slots match the 22 wire
// fields.
json::value GlanceMoment::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  o.reserve(22);
  const auto& w = wire;
  encodeOne(o, *this, coding::fieldAt<0>(w), sp);
  encodeOne(o, *this, coding::fieldAt<1>(w), sp);
  encodeOne(o, *this, coding::fieldAt<2>(w), sp);
  encodeOne(o, *this, coding::fieldAt<3>(w), sp);
  encodeOne(o, *this, coding::fieldAt<4>(w), sp);
  encodeOne(o, *this, coding::fieldAt<5>(w), sp);
  putInstant(o, "start", start, sp);
  putInstant(o, "end", end, sp);
  encodeOne(o, *this, coding::fieldAt<8>(w), sp);
  encodeOne(o, *this, coding::fieldAt<9>(w), sp);
  encodeOne(o, *this, coding::fieldAt<10>(w), sp);
  encodeOne(o, *this, coding::fieldAt<11>(w), sp);
  encodeOne(o, *this, coding::fieldAt<12>(w), sp);
  encodeOne(o, *this, coding::fieldAt<13>(w), sp);
  encodeOne(o, *this, coding::fieldAt<14>(w), sp);
  encodeOne(o, *this, coding::fieldAt<15>(w), sp);
  encodeOne(o, *this, coding::fieldAt<16>(w), sp);
  putInstant(o, "leaveBy", leaveBy, sp);
  encodeOne(o, *this, coding::fieldAt<18>(w), sp);
  encodeOne(o, *this, coding::fieldAt<19>(w), sp);
  encodeOne(o, *this, coding::fieldAt<20>(w), sp);
  encodeOne(o, *this, coding::fieldAt<21>(w), sp);
  return json::value(std::move(o));
}

// Facts follow the order of factLabels, not row order. For each label only the first row of two or
// more texts counts: an empty value or one over 40 characters yields no fact for that label, even
// if a later row would fit.
std::vector<GlanceFact> GlanceMoment::factsFrom(const TripItem& item) {
  std::vector<GlanceFact> out;
  for (std::string_view label : factLabels) {
    const std::string wanted = text::lower(label);
    for (const auto& row : item.details) {
      if (row.size() < 2) continue;
      if (text::lower(row[0]) != wanted) continue;
      const std::size_t length = text::graphemeCount(row[1]);
      if (length >= 1 && length <= 40) out.push_back({row[0], row[1]});
      break;
    }
  }
  return out;
}

void sortInMomentOrder(std::vector<GlanceMoment>& moments) {
  // A missing start sorts as distantFuture, and the stable sort keeps equal starts in input order.
  // Moments without a start therefore come last, in the order they were given.
  std::stable_sort(moments.begin(), moments.end(), [](const GlanceMoment& a, const GlanceMoment& b) {
    return a.start.value_or(referenceTime::distantFuture) < b.start.value_or(referenceTime::distantFuture);
  });
}

void sortByStart(std::vector<GlanceMoment>& moments) { sortInMomentOrder(moments); }

void sortInTripStartOrder(std::vector<TripSummary>& trips) {
  // Compares the first-day texts, so zero-padded day texts sort the way their dates do.
  std::stable_sort(trips.begin(), trips.end(), [](const TripSummary& a, const TripSummary& b) {
    return text::canonicalCompare(a.start, b.start) < 0;
  });
}

// ---------------------------------------------------------------------------------------------
// The document

Glance::Glance(Instant generatedAt_, std::optional<std::string> account_, std::vector<GlanceTrip> trips_,
               std::vector<GlanceMoment> moments_)
    : generatedAt(generatedAt_), account(std::move(account_)), trips(std::move(trips_)), moments(std::move(moments_)) {
  // Moments are sorted only here; decoding does not run this constructor and keeps the written
  // order.
  sortInMomentOrder(moments);
}

const Glance& Glance::empty() {
  // Built once, on first use, and shared by every caller.
  static const Glance e(referenceTime::distantPast, std::nullopt, {}, {});
  return e;
}

json::value Glance::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  putInstant(o, "generatedAt", generatedAt, sp);
  if (account) o.emplace("account", json::string(*account, sp));
  o.emplace("trips", encodeValue(trips, sp));
  // An error while writing the moments gets "moments" put in front of its key path.
  try {
    o.emplace("moments", encodeValue(moments, sp));
  } catch (EncodeError& e) {
    e.prependKey("moments");
    throw;
  }
  // countTo is written only when set, so an absent value reads back absent and focus then counts
  // to boarding.
  if (countTo) o.emplace("countTo", json::string(rawValue(*countTo), sp));
  return json::value(std::move(o));
}

// Any failure to write becomes none rather than an exception.
std::optional<std::string> Glance::encodedData() const { return encodeJsonOrNone(*this); }

std::optional<Glance> Glance::decoded(std::string_view bytes) { return decodeJsonOrNone<Glance>(bytes); }

}  // namespace wendlow

namespace wendlow {
// The document has no equality; its parts do.
static_assert(!std::equality_comparable<Glance>);
// Moments and focuses compare and hash field by field; the document does neither.
static_assert(std::equality_comparable<GlanceMoment> && HashableRecord<GlanceMoment>);
static_assert(std::equality_comparable<GlanceFocus> && HashableRecord<GlanceFocus>);
WL_CODING_INSTANCE(Glance);

}  // namespace wendlow
