/*
 * Keeps a map from item key to share record in one data entry of a defaults store, coded as JSON
 * with instants as seconds from the 2001 reference. Every call rebuilds the map through load.
 * record changes one entry, trims the map to capacity by newest instant and writes the whole map
 * back, so calls see each other's work only through the store.
 */
#include "WendlowKit/Planning/ShareMemory.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {

namespace {

/// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr double kReferenceEpoch = 978307200.0;
/// Instants hold about 1678 to 2262; anything outside this is refused rather than wrapped.
constexpr double kMaxSecondsFromReference = 7.0e9;

}  // namespace

Instant ShareRecord::readAt(const json::value& v) {
  const double seconds = coding::readDouble(v);
  // The range check comes before the epoch is added and the cast is made; 8e9 fails with "instant
  // out of range" instead of overflowing the duration cast.
  if (std::fabs(seconds) > kMaxSecondsFromReference) coding::fail("instant out of range");
  const std::chrono::duration<double> sinceEpoch(seconds + kReferenceEpoch);
  // duration_cast truncates the fraction toward zero, down to the Instant's tick.
  return Instant(std::chrono::duration_cast<Instant::duration>(sinceEpoch));
}

json::value ShareRecord::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  o.emplace("includedConfirmation", includedConfirmation);
  // This is the inverse of readAt: the instant's seconds since 1970 less the reference epoch.
  o.emplace("at", coding::writeDouble(epochSecondsDouble(at) - kReferenceEpoch, sp));
  return json::value(std::move(o));
}

std::string ShareMemory::key(std::string_view objUuid, std::int64_t seq) {
  std::string out(objUuid);
  out += '#';
  out += std::to_string(seq);
  return out;
}

ShareMemory::Map ShareMemory::load(const DefaultsStore& store) {
  const std::optional<std::string> data = store.data(storeKey);
  if (!data) return {};
  try {
    // A value that does not decode is treated as nothing stored; it stays in the store until the
    // next record overwrites it.
    return decodeJson<Map>(*data);
  } catch (const DecodeError&) {
    return {};
  }
}

std::optional<ShareRecord> ShareMemory::last(std::string_view objUuid, std::int64_t seq, const DefaultsStore& store) {
  const Map map = load(store);
  auto it = map.find(key(objUuid, seq));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

ShareRecord ShareMemory::record(std::string_view objUuid, std::int64_t seq, bool includedConfirmation, Instant at,
                                DefaultsStore& store) {
  const ShareRecord record{includedConfirmation, at};
  Map map = load(store);
  map.insert_or_assign(key(objUuid, seq), record);
  // With 201 entries, the stable sort puts ties in key order, so among equal oldest instants the
  // entry with the later key is the one dropped.
  if (map.size() > capacity) {
    std::vector<std::pair<std::string, ShareRecord>> entries = newestFirst(map);
    entries.resize(capacity);
    map = Map(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  }
  try {
    store.setData(storeKey, encodeJson(map));
  } catch (const EncodeError&) {
  }
  return record;
}

void ShareMemory::forgetAll(DefaultsStore& store) { store.remove(storeKey); }

std::vector<std::pair<std::string, ShareRecord>> ShareMemory::newestFirst(const Map& map) {
  std::vector<std::pair<std::string, ShareRecord>> entries(map.begin(), map.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second.at > b.second.at; });
  return entries;
}

}  // namespace wendlow
