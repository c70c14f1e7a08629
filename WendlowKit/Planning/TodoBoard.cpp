/*
 * Derives the board's counts and card texts. A lane or board built without a server count gets one
 * computed from its items or from its lanes. An item's card line and its "more notes" test compare
 * summary and detail as Unicode text. The board helpers list lanes, test for items and copy the
 * board with one item's due day changed.
 */
#include "WendlowKit/Planning/TodoBoard.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace wendlow {

namespace {

std::int64_t openItems(const std::vector<WLTodoItem>& items) {
  std::int64_t n = 0;
  for (const WLTodoItem& item : items)
    if (!item.done) ++n;
  return n;
}

std::int64_t openInLanes(const WLTodoLane& mine, const std::vector<WLTodoLane>& others) {
  std::int64_t total = mine.openCount;
  // The lanes' counts are summed as they stand, not recounted from their items.
  for (const WLTodoLane& lane : others) total += lane.openCount;
  return total;
}

/// The text's pieces between white-space characters (line breaks included), joined by one blank.
std::string collapseWhitespace(std::string_view s) {
  std::string out;
  std::size_t pieceStart = 0;
  bool inPiece = false;
  // The offsets are int32 because ICU's U8_NEXT works with them.
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(s.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves i past one code point. A malformed byte gives a negative c, which counts as
    // not space, so it stays inside a piece.
    U8_NEXT(s.data(), i, length, c);
    const bool space = c >= 0 && u_isUWhiteSpace(c);
    if (space && inPiece) {
      // A blank goes only between pieces, so leading and trailing white space disappear: "  a \n\t
      // b " becomes "a b".
      if (!out.empty()) out.push_back(' ');
      out.append(s.substr(pieceStart, static_cast<std::size_t>(start) - pieceStart));
      inPiece = false;
    } else if (!space && !inPiece) {
      pieceStart = static_cast<std::size_t>(start);
      inPiece = true;
    }
  }
  if (inPiece) {
    if (!out.empty()) out.push_back(' ');
    out.append(s.substr(pieceStart));
  }
  return out;
}

}  // namespace

std::string WLTodoItem::cardLine() const {
  // A view into the summary itself: value_or would hand back a temporary copy.
  std::string_view trimmed = summary ? text::trimWhitespaceAndNewlines(*summary) : std::string_view();
  // A summary that trims to nothing falls back to detail.
  if (!trimmed.empty()) return std::string(trimmed);
  return detail;
}

bool WLTodoItem::hasMoreNotes() const {
  if (detail.empty()) return false;
  const std::string line = cardLine();
  if (text::canonicalEqual(line, detail)) return false;
  // With summary "Pack bags" and detail "Pack\n  bags", the collapsed detail matches the line, so
  // there are no more notes.
  return !text::canonicalEqual(line, collapseWhitespace(detail));
}

WLTodoLane WLTodoLane::make(std::string slug, std::string name, std::vector<WLTodoItem> items,
                            std::optional<std::int64_t> openCount) {
  // A given count wins even when it disagrees with the items.
  const std::int64_t count = openCount ? *openCount : openItems(items);
  return {std::move(slug), std::move(name), std::move(items), count};
}

WLTodoLane WLTodoLane::fallbackMine() { return {"mine", "My travel", {}, 0}; }

WLTodoBoard WLTodoBoard::make(WLTodoLane mine, std::vector<WLTodoLane> others, std::optional<std::int64_t> totalOpen,
                              std::int64_t badgeCount, std::optional<std::string> digest) {
  const std::int64_t total = totalOpen ? *totalOpen : openInLanes(mine, others);
  return {std::move(mine), std::move(others), total, badgeCount, std::move(digest)};
}

const WLTodoBoard& WLTodoBoard::empty() {
  static const WLTodoBoard board{};
  return board;
}

std::vector<WLTodoLane> WLTodoBoard::lanes() const {
  std::vector<WLTodoLane> out;
  out.reserve(others.size() + 1);
  // Each lane, with its items, is copied into the result.
  out.push_back(mine);
  out.insert(out.end(), others.begin(), others.end());
  return out;
}

bool WLTodoBoard::isEmpty() const {
  if (!mine.items.empty()) return false;
  for (const WLTodoLane& lane : others)
    if (!lane.items.empty()) return false;
  return true;
}

WLTodoBoard WLTodoBoard::movingDue(std::string_view itemID, const std::string& dueDate) const {
  WLTodoBoard out = *this;
  auto move = [&](WLTodoLane& lane) {
    for (WLTodoItem& item : lane.items)
      if (text::canonicalEqual(item.id, itemID)) item.dueDate = dueDate;
  };
  move(out.mine);
  for (WLTodoLane& lane : out.others) move(lane);
  // openCount and totalOpen are left as they were, even if the items were otherwise edited.
  return out;
}

WL_CODING_INSTANCE(WLTodoItem);
WL_CODING_INSTANCE(WLTodoBoard);
WL_CODING_INSTANCE(WLTodoBadge);

}  // namespace wendlow
