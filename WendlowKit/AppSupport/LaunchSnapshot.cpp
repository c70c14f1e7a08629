/*
 * Reads and writes the launch snapshot file in three strengths: a full strict decode, a head
 * decode that counts the cached trip details without building them, and a details-only decode.
 * Each goes through `decodeJson` with a wire struct whose `wire` list says which keys it reads and
 * which are required. `fromWire` turns the wire form into a `LaunchSnapshot`, converting
 * `SnapshotInstant` texts to instants. `load` reads the file through `LaunchCache` and rejects
 * another account's file. `save` hands an encoding closure to the cache's writer, so the encoding
 * runs on that writer's queue.
 */
#include "WendlowKit/AppSupport/LaunchSnapshot.h"

#include "WendlowKit/AppSupport/LaunchCache.h"

namespace wendlow {
namespace {
/// A cached trip detail that is counted, not built: its value is read for its syntax only.
struct UnbuiltDetail {};
}  // namespace

template <>
struct Coder<UnbuiltDetail> {
  static UnbuiltDetail decode(const json::value&) { return {}; }
};

namespace coding::engine {
template <>
struct Sink<UnbuiltDetail> {
  // When a detail value opens an object or array, the engine skips past the rest of it, so no Trip
  // is built; a scalar needs no skipping.
  static void read(Engine& engine, UnbuiltDetail&, const Event& e) {
    if (e.opens()) engine.skipOpenValue();
  }
};
}  // namespace coding::engine

SnapshotInstant Coder<SnapshotInstant>::fromText(std::string_view text) {
  auto t = IsoDate::parse(text);
  // A date that does not parse fails the decode, so a bad `savedAt` rejects the whole snapshot
  // instead of turning into a zero instant.
  if (!t) coding::fail("not an internet date-time in UTC with whole seconds");
  return SnapshotInstant{*t};
}

SnapshotInstant Coder<SnapshotInstant>::decode(const json::value& v) { return fromText(coding::readString(v)); }

namespace {

// The snapshot without its cached trip details: their entries are counted and their values read
// for their syntax, never built.
struct SnapshotHeadWire : LaunchSnapshotWire {
  // Reading the details through `UnbuiltDetail` lets each entry be counted by key without decoding
  // any Trip.
  std::optional<std::map<std::string, UnbuiltDetail>> detailEntries;
  // This list has the same keys, and the same required ones, as the full wire, with two
  // differences: "details" fills `detailEntries`, and "detailsSavedAt" is not listed, so it is
  // never read here.
  static constexpr auto wire =
      fields(req(&LaunchSnapshotWire::account, "account"), req(&LaunchSnapshotWire::savedAt, "savedAt"),
             req(&LaunchSnapshotWire::todoBadge, "todoBadge"), opt(&LaunchSnapshotWire::trips, "trips"),
             opt(&LaunchSnapshotWire::today, "today"), opt(&LaunchSnapshotWire::hub, "hub"),
             opt(&LaunchSnapshotWire::me, "me"), opt(&LaunchSnapshotWire::workspace, "workspace"),
             opt(&LaunchSnapshotWire::viewPrefs, "viewPrefs"), opt(&LaunchSnapshotWire::todo, "todo"),
             opt(&LaunchSnapshotWire::todoSavedAt, "todoSavedAt"), opt(&SnapshotHeadWire::detailEntries, "details"));
};

// Only the account and the cached trip details, by the same rules as the whole snapshot.
struct SnapshotDetailsWire : LaunchSnapshotWire {
  // Only these three keys are listed, so the other records in the file are not decoded; "account"
  // stays required.
  static constexpr auto wire =
      fields(req(&LaunchSnapshotWire::account, "account"), opt(&LaunchSnapshotWire::details, "details"),
             opt(&LaunchSnapshotWire::detailsSavedAt, "detailsSavedAt"));
};

std::optional<std::map<std::string, Instant>> instants(std::optional<std::map<std::string, SnapshotInstant>>&& in) {
  if (!in) return std::nullopt;
  std::map<std::string, Instant> out;
  // The source map is already in key order, so a hint at the end makes each insertion constant
  // time.
  for (auto& [id, t] : *in) out.emplace_hint(out.end(), id, t.at);
  return out;
}

}  // namespace

LaunchSnapshot LaunchSnapshot::fromWire(LaunchSnapshotWire&& w) {
  LaunchSnapshot s;
  s.account = std::move(w.account);
  s.savedAt = w.savedAt.at;
  s.trips = std::move(w.trips);
  s.today = std::move(w.today);
  s.hub = std::move(w.hub);
  s.me = std::move(w.me);
  s.workspace = std::move(w.workspace);
  s.viewPrefs = std::move(w.viewPrefs);
  s.todoBadge = w.todoBadge;
  s.details = std::move(w.details);
  s.detailsSavedAt = instants(std::move(w.detailsSavedAt));
  s.todo = std::move(w.todo);
  if (w.todoSavedAt) s.todoSavedAt = w.todoSavedAt->at;
  return s;
}

json::value LaunchSnapshot::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  o["account"] = json::string(account, sp);
  o["savedAt"] = json::string(IsoDate::format(savedAt), sp);
  if (trips) o["trips"] = encodeValue(*trips, sp);
  if (today) o["today"] = encodeValue(*today, sp);
  if (hub) o["hub"] = encodeValue(*hub, sp);
  if (me) o["me"] = encodeValue(*me, sp);
  if (workspace) o["workspace"] = encodeValue(*workspace, sp);
  if (viewPrefs) o["viewPrefs"] = encodeValue(*viewPrefs, sp);
  o["todoBadge"] = todoBadge;
  if (details) o["details"] = encodeValue(*details, sp);
  // Each date in the map is written as the same ISO text that `SnapshotInstant` parses on the way
  // in.
  if (detailsSavedAt) {
    json::object dates(sp);
    for (const auto& [id, t] : *detailsSavedAt) dates[id] = json::string(IsoDate::format(t), sp);
    o["detailsSavedAt"] = std::move(dates);
  }
  if (todo) o["todo"] = encodeValue(*todo, sp);
  if (todoSavedAt) o["todoSavedAt"] = json::string(IsoDate::format(*todoSavedAt), sp);
  return json::value(std::move(o));
}

std::optional<LaunchSnapshot> LaunchSnapshot::decode(std::string_view bytes) {
  try {
    // Any DecodeError, from malformed JSON to a nested record its decoder refuses, becomes none;
    // other exception types are not caught here.
    return decodeJson<LaunchSnapshot>(bytes);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

std::optional<LaunchSnapshot> LaunchSnapshot::decodeWithoutDetails(std::string_view bytes, std::size_t* detailCount) {
  try {
    SnapshotHeadWire head = decodeJson<SnapshotHeadWire>(bytes);
    // Zero both when "details" is absent and when it is an empty object.
    if (detailCount) *detailCount = head.detailEntries ? head.detailEntries->size() : 0;
    // Binds the head as its base wire. Its base `details` and `detailsSavedAt` were never filled,
    // so the snapshot has none for both.
    return fromWire(std::move(head));
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

std::optional<LaunchSnapshot::Details> LaunchSnapshot::decodeDetails(std::string_view bytes) {
  try {
    SnapshotDetailsWire w = decodeJson<SnapshotDetailsWire>(bytes);
    return Details{std::move(w.account), std::move(w.details), instants(std::move(w.detailsSavedAt))};
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

std::optional<LaunchSnapshot> LaunchSnapshot::load(const std::string& account) {
  // An empty account never matches, not even a file whose account is also empty.
  if (account.empty()) return std::nullopt;
  auto read = LaunchCache::read();
  // Missing, unreadable and every other non-ok status all give no snapshot.
  if (read.status != AtomicFile::ReadStatus::ok) return std::nullopt;
  auto snapshot = decode(read.bytes);
  if (!snapshot || snapshot->account != account) return std::nullopt;
  return snapshot;
}

void LaunchSnapshot::save(LaunchSnapshot snapshot) {
  // The snapshot is moved into the closure, so later changes by the caller do not reach the save;
  // encoding happens when the writer runs the closure.
  LaunchCache::save([snapshot = std::move(snapshot)]() -> std::optional<std::string> {
    try {
      return encodeJson(snapshot);
    } catch (const EncodeError&) {
      // An encode failure returns none, which the writer takes as "write nothing".
      return std::nullopt;
    }
  });
}

}  // namespace wendlow
