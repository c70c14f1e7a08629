#pragma once
// The to-do board: the server's lanes of things still to do (the person's own lane first, then
// the others in the server's order), with the open total, the badge count and a digest; and the
// smaller badge answer. Decoding is lenient field by field; the server's grouping is kept as it
// comes, never regrouped or sorted.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/StayProposal.h"

namespace wendlow {

/// A task (the person's own to-do) or a to-do the server derives.
enum class WLTodoKind { task, derived };

/// On its own only "task" and "derived" decode; inside an item any other text reads as `derived`.
constexpr EnumTable<WLTodoKind, 2> wireTexts(WLTodoKind) {
  return {{{{WLTodoKind::task, "task"}, {WLTodoKind::derived, "derived"}}}, "to-do kind"};
}

/// One to-do. Identity: `id`. Only a value that is not an object, or an "id" that is not text, fails.
struct WLTodoItem {
  std::string id;
  WLTodoKind kind = WLTodoKind::derived;
  std::string title;
  std::string detail;
  std::optional<std::string> summary;
  std::string dueDate;
  bool done = false;
  std::string tripUUID;
  std::string tripName;
  std::string severity = "open";
  bool editable = false;
  std::optional<WLStayProposal> stayProposal;

  static constexpr auto wire = fields(
      req(&WLTodoItem::id, "id"), keep(&WLTodoItem::kind, "kind"), keep(&WLTodoItem::title, "title"),
      keep(&WLTodoItem::detail, "detail"), lenient(&WLTodoItem::summary, "summary"),
      keep(&WLTodoItem::dueDate, "dueDate"), keep(&WLTodoItem::done, "done"), keep(&WLTodoItem::tripUUID, "tripUuid"),
      keep(&WLTodoItem::tripName, "tripName"), keep(&WLTodoItem::severity, "severity"),
      keep(&WLTodoItem::editable, "editable"), lenient(&WLTodoItem::stayProposal, "stayProposal"));

  bool isCritical() const { return severity == "critical"; }
  /// The trimmed summary when it holds anything, else `detail` as stored.
  std::string cardLine() const;
  /// Whether `detail` says more than `cardLine()`, white-space runs in it counting as one blank.
  bool hasMoreNotes() const;

  WL_EQUALITY(WLTodoItem)
  WL_HASHING(WLTodoItem)
};

/// A lane as the server sends it: a field that is missing, null or of another kind keeps its
/// initial value (the count is absent then); items that do not decode are dropped.
struct WLTodoLaneWire {
  std::string slug = "mine";
  std::string name;
  std::vector<WLTodoItem> items;
  std::optional<std::int64_t> openCount;

  static constexpr auto wire =
      fields(keep(&WLTodoLaneWire::slug, "slug"), keep(&WLTodoLaneWire::name, "name"),
             salvage(&WLTodoLaneWire::items, "items"), lenient(&WLTodoLaneWire::openCount, "openCount"));
};

/// One lane. Identity: `slug`. Items that do not decode are skipped one by one; a missing or
/// unreadable "openCount" is the number of items not done.
struct WLTodoLane {
  std::string slug = "mine";
  std::string name;
  std::vector<WLTodoItem> items;
  std::int64_t openCount = 0;

  /// A lane whose count, when not given, is the number of items not done.
  static WLTodoLane make(std::string slug, std::string name, std::vector<WLTodoItem> items,
                         std::optional<std::int64_t> openCount = std::nullopt);
  /// The person's own lane when the server gives none: "mine", "My travel", empty.
  static WLTodoLane fallbackMine();

  static constexpr auto wire = fields(req(&WLTodoLane::slug, "slug"), req(&WLTodoLane::name, "name"),
                                      req(&WLTodoLane::items, "items"), req(&WLTodoLane::openCount, "openCount"));
  using WireForm = WLTodoLaneWire;
  static WLTodoLane fromWire(WLTodoLaneWire&& w) {
    return make(std::move(w.slug), std::move(w.name), std::move(w.items), w.openCount);
  }

  const std::string& id() const { return slug; }
  WL_EQUALITY(WLTodoLane)
  WL_HASHING(WLTodoLane)
};

/// The board as the server sends it: a field that is missing, null or of another kind keeps its
/// initial value (the total is absent then).
struct WLTodoBoardWire {
  WLTodoLane mine = WLTodoLane::fallbackMine();
  std::vector<WLTodoLane> others;
  std::optional<std::int64_t> totalOpen;
  std::int64_t badgeCount = 0;
  std::optional<std::string> digest;

  static constexpr auto wire =
      fields(keep(&WLTodoBoardWire::mine, "mine"), keep(&WLTodoBoardWire::others, "others"),
             lenient(&WLTodoBoardWire::totalOpen, "totalOpen"), keep(&WLTodoBoardWire::badgeCount, "badgeCount"),
             lenient(&WLTodoBoardWire::digest, "digest"));
};

/// The whole board. A bad "mine" is the fallback lane; one lane of "others" that is not an object
/// empties "others"; a missing or unreadable "totalOpen" is the sum of the lanes' counts. Counts
/// the server sends stand as sent.
struct WLTodoBoard {
  WLTodoLane mine = WLTodoLane::fallbackMine();
  std::vector<WLTodoLane> others;
  std::int64_t totalOpen = 0;
  std::int64_t badgeCount = 0;
  std::optional<std::string> digest;

  /// A board whose total, when not given, is the sum of the lanes' `openCount`.
  static WLTodoBoard make(WLTodoLane mine, std::vector<WLTodoLane> others, std::optional<std::int64_t> totalOpen,
                          std::int64_t badgeCount, std::optional<std::string> digest);
  /// The empty board, built once.
  static const WLTodoBoard& empty();

  static constexpr auto wire = fields(req(&WLTodoBoard::mine, "mine"), req(&WLTodoBoard::others, "others"),
                                      req(&WLTodoBoard::totalOpen, "totalOpen"),
                                      req(&WLTodoBoard::badgeCount, "badgeCount"), opt(&WLTodoBoard::digest, "digest"));
  using WireForm = WLTodoBoardWire;
  static WLTodoBoard fromWire(WLTodoBoardWire&& w) {
    return make(std::move(w.mine), std::move(w.others), w.totalOpen, w.badgeCount, std::move(w.digest));
  }

  /// `mine` first, then `others` in order.
  std::vector<WLTodoLane> lanes() const;
  /// True when no lane holds an item (whatever the counts say).
  bool isEmpty() const;
  /// A copy in which every item with that id, in any lane, is due on `dueDate`; counts unchanged.
  WLTodoBoard movingDue(std::string_view itemID, const std::string& dueDate) const;

  WL_EQUALITY(WLTodoBoard)
  WL_HASHING(WLTodoBoard)
};

/// The badge answer: both numbers 0 when missing or unreadable; only a non-object fails.
struct WLTodoBadge {
  std::int64_t badge = 0;
  std::int64_t open = 0;

  static constexpr auto wire = fields(keep(&WLTodoBadge::badge, "badge"), keep(&WLTodoBadge::open, "open"));
  WL_EQUALITY(WLTodoBadge)
  WL_HASHING(WLTodoBadge)
};

// Coded once, in TodoBoard.cpp.
WL_CODING_EXTERN(WLTodoItem);
WL_CODING_EXTERN(WLTodoBoard);
WL_CODING_EXTERN(WLTodoBadge);

}  // namespace wendlow
