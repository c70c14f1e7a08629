/*
 * Builds a trip live activity's content (its moments and state) and writes it as JSON. It also
 * compares and hashes plans, and turns a plan into the registration and plan-upload bodies, with
 * instants rounded to whole epoch seconds. The constructors normalize the boarding, final-call,
 * moment-count and countTo fields. Each toJson applies the boarding and final-call rules again on
 * output, because the members are public and can change after construction or decoding.
 */
#include "WendlowKit/Glance/TripActivityRecords.h"

#include <cmath>

namespace wendlow {

namespace {

// Every double this file writes goes through coding::writeDouble with the caller's storage, so all
// numbers share one encoding.
json::value number(double d, json::storage_ptr sp) { return coding::writeDouble(d, std::move(sp)); }

}  // namespace

// boardPublished is kept only when board_ > 0. final then reads the member boardPublished, which
// is declared and initialized before final. For example, board 0, boardPublished true and final
// 500 give false and 0. timesAt always starts at 0 here.
TripActivityMoment::TripActivityMoment(std::string id_, std::string obj_, std::int64_t seq_, std::string kind_,
                                       std::string title_, std::string sub_, double start_, double end_, double leave_,
                                       std::string startLocal_, std::string endLocal_, std::string tz_,
                                       std::string gate_, std::string term_, std::string seat_, std::string conf_,
                                       std::string place_, std::optional<TripActivityAlert> alert_, double board_,
                                       bool boardPublished_, double final_, bool entryChecks_)
    : id(std::move(id_)),
      obj(std::move(obj_)),
      seq(seq_),
      kind(std::move(kind_)),
      title(std::move(title_)),
      sub(std::move(sub_)),
      start(start_),
      end(end_),
      leave(leave_),
      startLocal(std::move(startLocal_)),
      endLocal(std::move(endLocal_)),
      tz(std::move(tz_)),
      gate(std::move(gate_)),
      term(std::move(term_)),
      seat(std::move(seat_)),
      conf(std::move(conf_)),
      place(std::move(place_)),
      alert(std::move(alert_)),
      board(board_),
      boardPublished(boardPublished_ && board_ > 0),
      final(boardPublished ? final_ : 0),
      timesAt(0),
      entryChecks(entryChecks_) {}

// Keys are written in the fixed order below. Each string is copied into sp's storage.
json::value TripActivityMoment::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  auto text = [&](std::string_view key, const std::string& s) { o.emplace(key, json::string(s, sp)); };
  text("id", id);
  text("obj", obj);
  o.emplace("seq", seq);
  text("kind", kind);
  text("title", title);
  text("sub", sub);
  o.emplace("start", number(start, sp));
  o.emplace("end", number(end, sp));
  o.emplace("leave", number(leave, sp));
  text("startLocal", startLocal);
  text("endLocal", endLocal);
  text("tz", tz);
  text("gate", gate);
  text("term", term);
  text("seat", seat);
  text("conf", conf);
  text("place", place);
  // An absent alert is written as an explicit null, not left out, so the key is always present.
  if (alert)
    o.emplace("alert", encodeValue(*alert, sp));
  else
    o.emplace("alert", nullptr);
  // This is recomputed rather than trusting boardPublished, since the fields may have been set
  // directly.
  const bool published = boardPublished && board > 0;
  o.emplace("board", number(board, sp));
  o.emplace("boardPublished", published);
  // final is written only when boarding is published and final is not before board. For example,
  // board 1000 with final 900 writes 0, and board 1000 with final 1200 writes 1200.
  o.emplace("final", number(published && board <= final ? final : 0, sp));
  o.emplace("timesAt", number(timesAt, sp));
  // The key is left out entirely, rather than written as false, unless it is true on a "flight".
  if (entryChecks && kind == "flight") o.emplace("entryChecks", true);
  return json::value(std::move(o));
}

// countTo is reduced to one of the two values, so "Departure" or "" both become "boarding".
TripActivityState::TripActivityState(std::string trip_, std::string tripUuid_, std::vector<TripActivityMoment> moments_,
                                     double updated_, const std::string& countTo_)
    : trip(std::move(trip_)),
      tripUuid(std::move(tripUuid_)),
      moments(std::move(moments_)),
      updated(updated_),
      countTo(countTo_ == "departure" ? "departure" : "boarding") {
  // Extra moments past maxMoments are dropped from the end, so six moments keep the first four in
  // their given order.
  if (moments.size() > maxMoments) moments.resize(maxMoments);
}

// "v" is written as currentVersion whatever the member v holds.
json::value TripActivityState::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  o.emplace("v", currentVersion);
  o.emplace("trip", json::string(trip, sp));
  o.emplace("tripUuid", json::string(tripUuid, sp));
  o.emplace("moments", encodeValue(moments, sp));
  o.emplace("updated", number(updated, sp));
  o.emplace("countTo", json::string(countTo, sp));
  return json::value(std::move(o));
}

namespace {
// The tick count is cast to unsigned 64 bits. Instants before the epoch wrap around, but they
// still feed the same value each time.
void hashInstant(Hasher& h, Instant t) { h.feed(static_cast<std::uint64_t>(t.time_since_epoch().count())); }
}  // namespace

// Strings compare in canonical form. hashAppend uses canonicalHash on the same three fields, so
// plans that are equal here also hash equal.
bool operator==(const TripActivityPlan& a, const TripActivityPlan& b) {
  return text::canonicalEqual(a.planId, b.planId) && text::canonicalEqual(a.tripUuid, b.tripUuid) &&
         text::canonicalEqual(a.tripName, b.tripName) && a.startAt == b.startAt && a.endAt == b.endAt &&
         a.staleAt == b.staleAt && a.state == b.state && a.boundaries == b.boundaries;
}

void hashAppend(Hasher& h, const TripActivityPlan& p) {
  h.feed(text::canonicalHash(p.planId));
  h.feed(text::canonicalHash(p.tripUuid));
  h.feed(text::canonicalHash(p.tripName));
  hashInstant(h, p.startAt);
  hashInstant(h, p.endAt);
  hashInstant(h, p.staleAt);
  hashAppend(h, p.state);
  // The count is fed before the instants, so lists of different lengths cannot produce the same
  // stream of values.
  h.feed(p.boundaries.size());
  for (Instant t : p.boundaries) hashInstant(h, t);
}

// The time is converted to fractional seconds, then std::round rounds halves away from zero: 1.5 s
// gives 2 and -1.5 s gives -2.
double roundedEpochSeconds(Instant t) {
  return std::round(std::chrono::duration<double>(t.time_since_epoch()).count());
}

namespace {
// Keeps order and duplicates; only each instant's precision changes.
std::vector<double> roundedAll(const std::vector<Instant>& instants) {
  std::vector<double> out;
  out.reserve(instants.size());
  for (Instant t : instants) out.push_back(roundedEpochSeconds(t));
  return out;
}
}  // namespace

// The content comes from the caller, not from plan.state. Only the trip id, boundaries, stale time
// and end time are taken from the plan.
TripActivityRegistration::TripActivityRegistration(std::string activityId_, std::string pushToken_, std::string env_,
                                                   const TripActivityPlan& plan, TripActivityState content_)
    : activityId(std::move(activityId_)),
      pushToken(std::move(pushToken_)),
      env(std::move(env_)),
      tripUuid(plan.tripUuid),
      content(std::move(content_)),
      boundaries(roundedAll(plan.boundaries)),
      staleAt(roundedEpochSeconds(plan.staleAt)),
      endAt(roundedEpochSeconds(plan.endAt)) {}

// Unlike the registration, the content here is the plan's own state, and the attributes pair the
// plan's trip id and name.
TripActivityPlanUpload::TripActivityPlanUpload(const TripActivityPlan& plan)
    : planId(plan.planId),
      startAt(roundedEpochSeconds(plan.startAt)),
      attributes{plan.tripUuid, plan.tripName},
      content(plan.state),
      boundaries(roundedAll(plan.boundaries)),
      staleAt(roundedEpochSeconds(plan.staleAt)),
      endAt(roundedEpochSeconds(plan.endAt)) {}

// Emits the coding for TripActivityState in this file only.
WL_CODING_INSTANCE(TripActivityState);

}  // namespace wendlow
