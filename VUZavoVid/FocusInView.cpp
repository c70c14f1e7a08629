/*
 * Attaches a hidden helper object to a scroll area that scrolls the focused control into view. It
 * reacts to two triggers: an application-wide focus change that lands inside the area's content,
 * and the area being shown. Both triggers go through reveal, which collapses any burst of them
 * into one queued call. That call first delivers pending layout requests and activates the
 * content's layout, so the control has its final geometry, and only then asks the area to show it.
 * vqKeepFocusInView adds at most one helper per area, found again by its object name.
 */
#include "VUZavoVid/FocusInView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>

namespace vuzavovid {
namespace {

constexpr const char* keeperName = "vuzavovid.focusInView";

class FocusKeeper final : public QObject {
 public:
  // The helper is a child of the area, so it is deleted with it; area_ is a QPointer, so the
  // queued call still sees a null area if the area dies first.
  explicit FocusKeeper(QScrollArea* area) : QObject(area), area_(area) {
    setObjectName(keeperName);
    area->installEventFilter(this);
    // Passing this as the context ends the connection when the helper is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      if (inside(now)) reveal();
    });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == area_ && event->type() == QEvent::Show) reveal();
    // Returns false in every case, so the area still receives its Show event.
    return false;
  }

 private:
  // Only controls under the area's content widget count; a null widget, a deleted area or an area
  // without content gives false.
  bool inside(const QWidget* w) const { return w && area_ && area_->widget() && area_->widget()->isAncestorOf(w); }

  // On the next turn of the event loop: a control focused while its page is being built or shown has its place
  // only once the layouts have run.
  void reveal() {
    // While a call is queued, further triggers are dropped, so many focus changes in one turn of
    // the loop scroll only once, to wherever the focus ended.
    if (queued_) return;
    queued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          queued_ = false;
          // By the time this runs, the area may have been deleted or hidden, or the focus may have
          // moved outside it, so every condition is checked again.
          if (!area_ || !area_->isVisible()) return;
          QWidget* focused = area_->window()->focusWidget();
          if (!inside(focused) || !focused->isVisible()) return;
          // Layout requests are posted events; delivering them now, before ensureWidgetVisible,
          // gives the focused control its final place instead of the place it had before the
          // page's layouts ran.
          QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
          if (QLayout* layout = area_->widget()->layout()) layout->activate();
          area_->ensureWidgetVisible(focused);
        },
        Qt::QueuedConnection);
  }

  QPointer<QScrollArea> area_;
  bool queued_ = false;
};

}  // namespace

void vqKeepFocusInView(QScrollArea* area) {
  // Only direct children are searched for the helper's name, so a second call on the same area
  // finds the first helper and does nothing.
  if (!area || area->findChild<QObject*>(keeperName, Qt::FindDirectChildrenOnly)) return;
  new FocusKeeper(area);
}

void vqScrollWithoutTabStop(QAbstractScrollArea* area) {
  // ClickFocus takes the area out of the Tab chain but still lets a click give it the focus.
  if (area) area->setFocusPolicy(Qt::ClickFocus);
}

}  // namespace vuzavovid
