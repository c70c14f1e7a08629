#pragma once
// The launch snapshot: the signed-in account's last good refresh, kept in one compact JSON file so
// that the first frame of the next launch shows real trips. A snapshot belongs to one account and is
// never applied to another. Dates are "yyyy-MM-ddTHH:mm:ssZ" texts; absent values are left out.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/TodayHubFeed.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"
#include "WendlowKit/Model/Workspace.h"
#include "WendlowKit/Planning/TodoBoard.h"
#include "WendlowKit/Settings/ViewPrefs.h"

namespace wendlow {

struct LaunchSnapshot {
  std::string account;
  Instant savedAt{};
  std::optional<TripsResponse> trips;
  std::optional<TodayResponse> today;
  std::optional<TodayHubFeed> hub;
  std::optional<Me> me;
  std::optional<WorkspaceResponse> workspace;
  std::optional<ViewPrefs> viewPrefs;
  std::int64_t todoBadge = 0;
  std::optional<std::map<std::string, Trip>> details;
  std::optional<std::map<std::string, Instant>> detailsSavedAt;
  std::optional<WLTodoBoard> todo;
  std::optional<Instant> todoSavedAt;

  /// Strict reading: `account`, `savedAt` and `todoBadge` are required; a wrong type anywhere or a
  /// nested record its own decoder refuses fails the whole snapshot (DecodeError). Unknown keys are ignored.
  static LaunchSnapshot fromJson(const json::value& v);
  json::value toJson(json::storage_ptr sp = {}) const;

  /// The file's snapshot when it belongs to `account`; none for an empty account, a missing,
  /// unreadable or undecodable file, or another account's file.
  static std::optional<LaunchSnapshot> load(const std::string& account);
  /// Queues a background save of a copy of `snapshot` (newest pending save wins).
  static void save(LaunchSnapshot snapshot);
  /// Decodes file bytes (for `load` and for measurements).
  static std::optional<LaunchSnapshot> decode(std::string_view bytes);
};

}  // namespace wendlow
