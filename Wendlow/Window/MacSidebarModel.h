#pragma once
// The sidebar as one flat list of rows: the "Lanes" section with a row per lane (and its count), then
// what the current lane lists (trips, trips grouped by the person they are planned for, dream boards,
// or a hint), then the past-trips toggle. Rows keep their identity across a refresh, so a view keeps
// its selection and scroll position. Only trip and board rows can be selected.

#include "WendlowKit/Coding/Json.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Wendlow/Core/KeyedListModel.h"
#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Model/TripList.h"

namespace wendlow {

class AppModel;
struct DreamsResponse;
struct TodayHubFeed;

struct SidebarRow {
  enum class Kind { header, lane, trip, board, hint, pastToggle };
  Kind kind = Kind::hint;
  std::string key;         // identity among the rows
  std::string id;          // lane id, trip uuid or board id
  std::string title;       // shown as plain text
  std::string subtitle;    // board place count (trip rows: see `subtitleOf`)
  std::string start, end;  // a trip row's first and last day
  std::optional<std::int64_t> count;
  bool current = false;  // the current lane's row
  bool operator==(const SidebarRow&) const = default;
};

struct SidebarRowKey {
  std::string operator()(const SidebarRow& r) const { return r.key; }
};

/// One lane of the sidebar.
struct SidebarLane {
  const char* id;
  const char* title;
  const char* symbol;
};
inline constexpr SidebarLane sidebarLanes[] = {{"travel", "My Travel", "airplane"},
                                               {"others", "For Others", "person.2"},
                                               {"dreams", "Dreams", "sparkles"},
                                               {"today", "Today", "bell"},
                                               {"ask", "Ask AI", "sparkle"}};

class MacSidebarModel final : public KeyedListModel<SidebarRow, SidebarRowKey> {
  Q_OBJECT
 public:
  enum Role { KindRole = Qt::UserRole + 1, IdRole, SubtitleRole, CountRole, CurrentRole, SymbolRole };

  /// The symbol of a lane; empty for an unknown id.
  static QString laneSymbol(const std::string& lane);

  /// What the sidebar shows, read from the app model (the lists are not copied: the input is used
  /// while the model stays as it was).
  struct Input {
    std::string activeTab;
    bool loading = false;
    std::span<const TripSummary> trips, pastTrips;
    std::span<const OthersGroup> others;
    const DreamsResponse* dreams = nullptr;
    const TodayHubFeed* hub = nullptr;
    Instant now;
    TimeZone zone;
  };
  static Input inputFrom(const AppModel& model);

  /// The trips the current lane lists (the sidebar's list and the detail choice share it).
  static std::vector<TripSummary> laneTrips(const std::string& lane, const std::vector<TripSummary>& trips,
                                            const std::vector<TripSummary>& pastTrips,
                                            const std::vector<OthersGroup>& others, Instant now, const TimeZone& zone);
  /// Trips that overlap today through seven days ahead (the seventh included), in input order.
  static std::vector<TripSummary> tripsThisWeek(std::span<const TripSummary> trips, Instant now, const TimeZone& zone);
  static std::string placesText(std::int64_t count);
  /// Every row, in order, for `input`.
  static std::vector<SidebarRow> rowsFor(const Input& input);
  /// The second line of a row: a trip's dates (made when the row is shown, not for every trip of
  /// the list), a board's place count.
  static std::string subtitleOf(const SidebarRow& row);

  using KeyedListModel::KeyedListModel;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  /// The first selectable row with that id, or -1.
  int selectableRow(const std::string& id) const;
};

}  // namespace wendlow
