#pragma once
// What was shared for a trip item, remembered on the device: whether the shared text included the
// confirmation and when it was shared. Entries are keyed by an item id and a number the caller
// picks; at most the 200 newest stay. The map lives in one entry of the defaults store the caller
// passes in and is loaded afresh by every operation.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

class DefaultsStore;

/// One remembered share. Both keys are required; "at" is seconds (with fraction) since
/// 2001-01-01 00:00:00 UTC as a JSON number.
struct ShareRecord {
  bool includedConfirmation = false;
  Instant at;

  /// "at" as an instant; fails for a value that is not a number or lies beyond what an instant holds.
  static Instant readAt(const json::value& v);

  static constexpr auto wire = fields(req(&ShareRecord::includedConfirmation, "includedConfirmation"),
                                      req(&ShareRecord::at, "at", &ShareRecord::readAt));
  json::value toJson(json::storage_ptr sp) const;
  friend bool operator==(const ShareRecord& a, const ShareRecord& b) {
    return a.includedConfirmation == b.includedConfirmation && a.at == b.at;
  }
};

struct ShareMemory {
  ShareMemory() = delete;

  using Map = std::map<std::string, ShareRecord>;

  static constexpr std::string_view storeKey = "wl.shareMemory.v1";
  static constexpr std::size_t capacity = 200;

  /// The item id, "#", then the number in decimal ("item7#2", "item7#-1").
  static std::string key(std::string_view objUuid, std::int64_t seq);
  /// The whole map; empty when nothing is stored, the stored value is not data, or it does not decode.
  static Map load(const DefaultsStore& store);
  static std::optional<ShareRecord> last(std::string_view objUuid, std::int64_t seq, const DefaultsStore& store);
  /// Stores a new record under the entry key (replacing an earlier one), keeps the 200 newest
  /// entries and writes the map back; returns the record. A map that cannot be encoded leaves the
  /// stored value as it was.
  static ShareRecord record(std::string_view objUuid, std::int64_t seq, bool includedConfirmation, Instant at,
                            DefaultsStore& store);
  static void forgetAll(DefaultsStore& store);
  /// The entries sorted by `at`, newest first; equal instants keep the map's order.
  static std::vector<std::pair<std::string, ShareRecord>> newestFirst(const Map& map);
};

}  // namespace wendlow
