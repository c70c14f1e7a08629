#include "VUZavoVid/ReadingOrder.h"

#include <QAccessible>
#include <QLayout>
#include <QWidget>

#include <vector>

namespace vuzavovid {

namespace {

void laidOut(const QLayout* layout, const QWidget* parent, std::vector<QWidget*>& out) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* w = item->widget()) {
      if (w->parentWidget() == parent) out.push_back(w);
    } else if (const QLayout* inner = item->layout()) {
      laidOut(inner, parent, out);
    }
  }
}

// A widget Tab stops at: it takes the focus from the keyboard itself, not through another.
bool isStop(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy(); }

void stopsIn(const QWidget* widget, std::vector<QWidget*>& out) {
  for (QObject* child : widget->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow()) continue;
    if (isStop(w))
      out.push_back(w);
    else
      stopsIn(w, out);
  }
}

}  // namespace

bool vqReadInLayoutOrder(QWidget* parent) {
  const QLayout* layout = parent ? parent->layout() : nullptr;
  if (!layout) return false;
  std::vector<QWidget*> order;
  laidOut(layout, parent, order);
  bool moved = false;
  // From the end: each widget goes right under the one after it, which is already in its place among the rest.
  for (std::size_t i = order.size(); i-- > 1;) {
    QWidget* w = order[i - 1];
    QWidget* next = order[i];
    const QObjectList& children = parent->children();
    if (children.indexOf(w) < children.indexOf(next)) continue;
    w->stackUnder(next);
    moved = true;
  }
  if (moved) {
    QAccessibleEvent event(parent, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
  }
  return moved;
}

void vqTabInReadingOrder(QWidget* root) {
  if (!root) return;
  std::vector<QWidget*> stops;
  stopsIn(root, stops);
  if (stops.empty()) return;
  // The focus chain is a ring through the window, and Tab from nowhere starts at the window. While the stops are
  // chained the window counts as a stop of its own, so that a stop that comes round after the window is not taken
  // as already in its place after the last one.
  QWidget* window = root->window();
  const bool marks = window->focusPolicy() == Qt::NoFocus && !window->focusProxy();
  if (marks) window->setFocusPolicy(Qt::TabFocus);
  // The stops come right after the stop outside `root` that comes before it, or first in the window.
  QWidget* before = root == window ? window : root->previousInFocusChain();
  while (before != window && (!(before->focusPolicy() & Qt::TabFocus) || root->isAncestorOf(before)))
    before = before->previousInFocusChain();
  if (before != window || marks) QWidget::setTabOrder(before, stops.front());
  for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
  if (marks) window->setFocusPolicy(Qt::NoFocus);
}

}  // namespace vuzavovid
