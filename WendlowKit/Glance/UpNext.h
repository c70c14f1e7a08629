#pragma once
// The up-next snapshot: a short, self-contained list of the traveler's next moments for a
// home-screen widget, derived from a glance and kept in "upnext.json" beside it. Instants in the
// file are seconds since 2001-01-01T00:00:00Z; every key but "end" and "tz" is required.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Glance/GlanceRecords.h"

namespace wendlow {

struct UpNextMoment {
  std::string id;
  std::string tripUuid;
  std::string tripName;
  std::string kind;
  std::string title;
  std::string place;
  std::string startLocal;
  Instant start;
  std::optional<Instant> end;
  std::string dayISO;
  std::optional<std::string> tz;

  static constexpr auto wire = fields(
      req(&UpNextMoment::id, "id"), req(&UpNextMoment::tripUuid, "tripUuid"), req(&UpNextMoment::tripName, "tripName"),
      req(&UpNextMoment::kind, "kind"), req(&UpNextMoment::title, "title"), req(&UpNextMoment::place, "place"),
      req(&UpNextMoment::startLocal, "startLocal"), req(&UpNextMoment::start, "start", referenceTime::decode),
      opt(&UpNextMoment::end, "end", referenceTime::decode), req(&UpNextMoment::dayISO, "dayISO"),
      opt(&UpNextMoment::tz, "tz"));
  json::value toJson(json::storage_ptr sp) const;
  WL_EQUALITY(UpNextMoment)
  WL_HASHING(UpNextMoment)

  /// When the moment leaves the list.
  Instant goneAt() const;
  /// "wendlow://trip/<tripUuid>" as stored; none when the id is not a valid trip id (a link with
  /// any other id could reach further into the app than one trip).
  std::optional<std::string> deepLink() const;
  /// The clock text of the start in the given hour format ("24" or anything else for 12-hour).
  std::string timeText(std::string_view hourFormat, const TimeZone& deviceZone) const;
  /// "Today", "Tomorrow", "Sat, Mar 14", or the stored day.
  std::string dayText(Instant now, const TimeZone& deviceZone) const;
};

struct UpNextSnapshot {
  static constexpr std::string_view widgetKind = "WendlowUpNext";

  Instant generatedAt;
  std::string hourFormat = "12";  // assignable; stored as given
  std::vector<UpNextMoment> moments;

  UpNextSnapshot() = default;
  /// "24" stays "24", any other hour format is "12"; the moments are sorted by start (stable).
  UpNextSnapshot(Instant generatedAt, std::string_view hourFormat, std::vector<UpNextMoment> moments);
  /// The first `limit` moments of the glance (in its order) that are still up at `now`, sorted.
  UpNextSnapshot(const Glance& glance, std::string_view hourFormat, Instant now, std::size_t limit);
  static const UpNextSnapshot& empty();

  static constexpr auto wire =
      fields(req(&UpNextSnapshot::generatedAt, "generatedAt", referenceTime::decode),
             req(&UpNextSnapshot::hourFormat, "hourFormat"), req(&UpNextSnapshot::moments, "moments"));
  json::value toJson(json::storage_ptr sp) const;
  WL_EQUALITY(UpNextSnapshot)

  /// The stored moments still up at `now`, at most `limit`, in stored order.
  std::vector<UpNextMoment> upcoming(Instant now, std::size_t limit) const;
  /// `now`, the starts, ends and gone-at instants within the horizon, and the local midnights.
  std::vector<Instant> refreshDates(Instant now, double horizonSeconds, const TimeZone& deviceZone) const;

  std::optional<std::string> encoded() const;
  /// Keeps the stored hour format and moment order; none for anything that does not decode whole.
  static std::optional<UpNextSnapshot> decoded(std::string_view bytes);
};

/// "upnext.json" in a folder shared with the widget; silent on every failure.
struct UpNextStore {
  static constexpr std::string_view appGroup = "group.com.halvornstudios.wendlow";
  static constexpr const char* fileName = "upnext.json";

  /// The app group's container (created 0700), else the app's cache folder; looked up once.
  explicit UpNextStore(const std::optional<std::string>& appGroup);
  explicit UpNextStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

  const std::filesystem::path& directory() const { return directory_; }
  std::filesystem::path fileURL() const { return directory_ / fileName; }

  std::optional<UpNextSnapshot> load() const;
  /// False when the snapshot cannot be encoded or written (a missing folder is not created).
  bool save(const UpNextSnapshot& snapshot) const;
  void clear() const;

 private:
  std::filesystem::path directory_;
};

// Coded once, in UpNext.cpp.
WL_CODING_EXTERN(UpNextSnapshot);

}  // namespace wendlow
