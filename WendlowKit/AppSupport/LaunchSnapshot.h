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

/// An instant of the snapshot file: a "yyyy-MM-ddTHH:mm:ssZ" text.
struct SnapshotInstant {
  Instant at{};
};

template <>
struct Coder<SnapshotInstant> {
  static SnapshotInstant fromText(std::string_view text);
  static SnapshotInstant decode(const json::value& v);
};

/// The snapshot file as it is read: LaunchSnapshot's fields in the order they are checked.
struct LaunchSnapshotWire {
  std::string account;
  SnapshotInstant savedAt;
  std::int64_t todoBadge = 0;
  std::optional<TripsResponse> trips;
  std::optional<TodayResponse> today;
  std::optional<TodayHubFeed> hub;
  std::optional<Me> me;
  std::optional<WorkspaceResponse> workspace;
  std::optional<ViewPrefs> viewPrefs;
  std::optional<std::map<std::string, Trip>> details;
  std::optional<std::map<std::string, SnapshotInstant>> detailsSavedAt;
  std::optional<WLTodoBoard> todo;
  std::optional<SnapshotInstant> todoSavedAt;

  static constexpr auto wire =
      fields(req(&LaunchSnapshotWire::account, "account"), req(&LaunchSnapshotWire::savedAt, "savedAt"),
             req(&LaunchSnapshotWire::todoBadge, "todoBadge"), opt(&LaunchSnapshotWire::trips, "trips"),
             opt(&LaunchSnapshotWire::today, "today"), opt(&LaunchSnapshotWire::hub, "hub"),
             opt(&LaunchSnapshotWire::me, "me"), opt(&LaunchSnapshotWire::workspace, "workspace"),
             opt(&LaunchSnapshotWire::viewPrefs, "viewPrefs"), opt(&LaunchSnapshotWire::details, "details"),
             opt(&LaunchSnapshotWire::detailsSavedAt, "detailsSavedAt"), opt(&LaunchSnapshotWire::todo, "todo"),
             opt(&LaunchSnapshotWire::todoSavedAt, "todoSavedAt"));
};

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
  using WireForm = LaunchSnapshotWire;
  static LaunchSnapshot fromWire(LaunchSnapshotWire&& w);
  json::value toJson(json::storage_ptr sp = {}) const;

  /// The file's snapshot when it belongs to `account`; none for an empty account, a missing,
  /// unreadable or undecodable file, or another account's file.
  static std::optional<LaunchSnapshot> load(const std::string& account);
  /// Queues a background save of a copy of `snapshot` (newest pending save wins).
  static void save(LaunchSnapshot snapshot);
  /// Decodes file bytes (for `load` and for measurements).
  static std::optional<LaunchSnapshot> decode(std::string_view bytes);

  /// Decodes everything but the cached trip details, which are read for their syntax only and never
  /// built: what the first frame needs. None when the file (details included) is not valid JSON or the rest does
  /// not decode. `detailCount`, when given, receives the number of cached trip details the file holds.
  static std::optional<LaunchSnapshot> decodeWithoutDetails(std::string_view bytes, std::size_t* detailCount = nullptr);
  struct Details {
    std::string account;  // whose details they are: the caller checks it before using them
    std::optional<std::map<std::string, Trip>> details;
    std::optional<std::map<std::string, Instant>> detailsSavedAt;
  };
  /// Decodes only the file's account and its cached trip details, in one pass (to be done after the
  /// first frame, off the GUI thread). None when the text is not valid JSON, the account is missing
  /// or the details do not decode.
  static std::optional<Details> decodeDetails(std::string_view bytes);
};

// Coded once, in LaunchSnapshotCoding.cpp.
WL_CODING_EXTERN(LaunchSnapshot);

}  // namespace wendlow
