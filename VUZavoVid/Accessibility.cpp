#include "VUZavoVid/Accessibility.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>

#include <functional>
#include <utility>

#include "VUZavoVid/Dialog.h"
#include "VUZavoVid/DialogCard.h"
#include "VUZavoVid/PopupPanel.h"

namespace vuzavovid {

namespace {

constexpr const char* windowProperty = "vqAccessibleWindow";
constexpr const char* hiddenProperty = "vqAccessibleHidden";
constexpr const char* groupProperty = "vqAccessibleGroup";

// A panel of the kit. One that holds a dialog card is the dialog: an alert when it asks, named by the card's title,
// described by its message, and modal while it blocks the window it is over (a modal run, or the dim layer that
// swallows that window's clicks). The card stays its one child, and the card's own children stay accessible.
class PanelAccessible final : public QAccessibleWidget {
 public:
  explicit PanelAccessible(VQPopupPanel* panel) : QAccessibleWidget(panel) {}

  QAccessible::Role role() const override {
    const VQDialogCard* card = this->card();
    if (!card) return QAccessibleWidget::role();
    return vqDialogIsQuestion(card->content()) ? QAccessible::AlertMessage : QAccessible::Dialog;
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    if (card() && blocks()) state.modal = true;
    return state;
  }
  QString text(QAccessible::Text t) const override {
    const VQDialogCard* card = this->card();
    if (card && widget()->accessibleName().isEmpty() && t == QAccessible::Name)
      return vqReadableText(card->content().title);
    if (card && widget()->accessibleDescription().isEmpty() && t == QAccessible::Description)
      return card->content().message;
    return QAccessibleWidget::text(t);
  }

 private:
  const VQDialogCard* card() const {
    auto* panel = static_cast<const VQPopupPanel*>(widget());
    return qobject_cast<const VQDialogCard*>(panel->content());
  }
  bool blocks() const {
    const QWidget* panel = widget();
    if (!panel->isVisible()) return false;
    if (panel->windowModality() != Qt::NonModal) return true;
    const QWidget* over = panel->parentWidget();
    if (!over) return false;
    for (const VQDimWindow* dim : over->findChildren<VQDimWindow*>(Qt::FindDirectChildrenOnly))
      if (dim->isVisible() && dim->keyTarget == panel) return true;
    return false;
  }
};

// Not read: no name, no text, no children, never shown to the reader.
class HiddenAccessible final : public QAccessibleWidget {
 public:
  explicit HiddenAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    state.focusable = false;
    return state;
  }
  QString text(QAccessible::Text) const override { return {}; }
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// A scroll view, read as Qt reads one: its viewport, then each scroll bar and the corner widget while they show.
// Qt's own reading hands out a child by its index without looking at the count: a reader that counted the
// children while a scroll bar showed, and asks for the last of them once it hid (the view scrolled no more, or
// was hidden with its page), read past the end of the list and took what lay there for a widget. Here an index
// past the children is no child.
class ScrollAreaAccessible final : public QAccessibleWidget {
 public:
  explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

  bool isValid() const override { return QAccessibleWidget::isValid() && area()->viewport(); }
  int childCount() const override { return static_cast<int>(parts().size()); }
  QAccessibleInterface* child(int index) const override {
    const QWidgetList shown = parts();
    if (index < 0 || index >= shown.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(shown.at(index));
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child || !child->object()) return -1;
    return static_cast<int>(parts().indexOf(qobject_cast<QWidget*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!area()->isVisible()) return nullptr;
    for (QWidget* part : parts())
      if (QRect(part->mapToGlobal(QPoint(0, 0)), part->size()).contains(x, y))
        return QAccessible::queryAccessibleInterface(part);
    return nullptr;
  }

 private:
  QAbstractScrollArea* area() const { return static_cast<QAbstractScrollArea*>(widget()); }
  // A scroll bar is read through the box that holds it in the view (one of Qt's own, by its name).
  QWidgetList parts() const {
    QWidgetList shown;
    const QAbstractScrollArea* view = area();
    if (QWidget* viewport = view->viewport()) shown << viewport;
    const std::pair<const QScrollBar*, QLatin1String> bars[] = {
        {view->horizontalScrollBar(), QLatin1String("qt_scrollarea_hcontainer")},
        {view->verticalScrollBar(), QLatin1String("qt_scrollarea_vcontainer")}};
    for (const auto& [bar, box] : bars)
      if (bar && bar->isVisible() && bar->parentWidget() && bar->parentWidget()->objectName() == box)
        shown << bar->parentWidget();
    if (QWidget* corner = view->cornerWidget(); corner && corner->isVisible()) shown << corner;
    return shown;
  }
};

// Asked for each class of an object, the most derived first; this factory, installed after Qt's, is asked before it.
QAccessibleInterface* kitInterface(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (widget->property(hiddenProperty).toBool()) return new HiddenAccessible(widget);
  if (auto* panel = qobject_cast<VQPopupPanel*>(widget)) return new PanelAccessible(panel);
  if (widget->property(windowProperty).toBool()) return new QAccessibleWidget(widget, QAccessible::Window);
  if (widget->property(groupProperty).toBool()) return new QAccessibleWidget(widget, QAccessible::Grouping);
  // Only where Qt would read the view as a bare scroll view: views with a reading of their own (text editors,
  // item views) reach Qt's factory under their own class first.
  if (className == QLatin1String("QScrollArea") || className == QLatin1String("QAbstractScrollArea"))
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) return new ScrollAreaAccessible(area);
  return nullptr;
}

// A widget marked after its interface was made gets a fresh one from the factory.
void renew(QWidget* widget, const std::function<bool(QAccessibleInterface*)>& current) {
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
  if (made && !current(made)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

}  // namespace

void vqInstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(kitInterface);
    return true;
  }();
  (void)installed;
}

bool vqDialogIsQuestion(const VQDialogContent& content) { return content.cancelLabel().has_value(); }

void vqPresentAsWindow(QWidget* window) {
  vqInstallAccessibility();
  window->setProperty(windowProperty, true);
  renew(window, [](QAccessibleInterface* made) { return made->role() == QAccessible::Window; });
}

void vqPresentAsGroup(QWidget* widget) {
  vqInstallAccessibility();
  widget->setProperty(groupProperty, true);
  renew(widget, [](QAccessibleInterface* made) { return made->role() == QAccessible::Grouping; });
}

void vqHideFromAccessibility(QWidget* widget) {
  vqInstallAccessibility();
  widget->setProperty(hiddenProperty, true);
  renew(widget, [](QAccessibleInterface* made) { return dynamic_cast<HiddenAccessible*>(made) != nullptr; });
}

}  // namespace vuzavovid
