/*
 * Arranges its items in rows, left to right, and starts a new row when the next item's size hint
 * would pass the right edge. A single routine, place, both measures and positions, and its apply
 * flag picks which. heightForWidth runs it to get a height without moving anything, and
 * setGeometry runs it to move the items. sizeHint reports everything on one row, while minimumSize
 * asks only for the largest single item. Items handed in through addItem belong to the layout and
 * are deleted with it.
 */
#include "FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace vuzavovid {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) {
  // The layout starts with no margins, so any margins come only from a later setContentsMargins
  // call.
  setContentsMargins(0, 0, 0, 0);
  setSpacing(spacing);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

int FlowLayout::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
  // An index out of range gives null rather than failing, and QLayout's own iteration relies on
  // that null to stop.
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// The layout claims no extra space in either direction; it grows only through its
// height-for-width.
Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

// A rect of zero height is enough here, because place reads only the width and the top-left, and
// apply is false so no item is moved.
int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

// The width and height are maxima taken separately, so they can come from two different items;
// hidden (empty) items are skipped.
QSize FlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One line when there is room for it.
  int width = 0, height = 0, shown = 0;
  for (const QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // Spacing goes before every shown item except the first: hints 40, 60 and 30 wide with spacing
    // 6 give 40 + 66 + 36 = 142.
    width += hint.width() + (shown++ ? spacing() : 0);
    height = std::max(height, hint.height());
  }
  const QMargins m = contentsMargins();
  return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  place(rect, true);
}

// Returns the height used, counted from rect's top and including the bottom margin, whether or not
// apply is set.
int FlowLayout::place(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x(), y = area.y(), lineHeight = 0;
  // Each line's items share its height and are centred on it.
  QList<QPair<QLayoutItem*, QPoint>> line;
  // Items are queued per line because their vertical offset depends on the line's final height: a
  // 20-high item on a 30-high line is placed 5 lower.
  auto finishLine = [&] {
    if (apply)
      for (const auto& [item, at] : line) {
        const QSize hint = item->sizeHint();
        item->setGeometry(QRect(QPoint(at.x(), at.y() + (lineHeight - hint.height()) / 2), hint));
      }
    line.clear();
  };
  for (QLayoutItem* item : items_) {
    if (item->isEmpty()) continue;
    const QSize hint = item->sizeHint();
    // The right edge is exclusive at right() + 1, because QRect::right() is x + width - 1; in an
    // area 100 wide, an item 40 wide at x 60 still fits. The non-empty check means an item wider
    // than the area gets a line to itself instead of forcing a wrap before it on every pass.
    if (!line.isEmpty() && x + hint.width() > area.right() + 1) {
      finishLine();
      x = area.x();
      y += lineHeight + spacing();
      lineHeight = 0;
    }
    line.append({item, QPoint(x, y)});
    // x keeps a trailing spacing after each item, but the wrap test adds only the next item's
    // width, so that trailing gap never causes a wrap.
    x += hint.width() + spacing();
    lineHeight = std::max(lineHeight, hint.height());
  }
  finishLine();
  const QMargins m = contentsMargins();
  // y started at the area's top, which already includes the top margin. With no shown items
  // lineHeight stays 0, so the result is the top plus bottom margins.
  return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace vuzavovid
