/*
 * Re-runs a caller's function whenever a widget's appearance differs from the one last applied to
 * it. A keeper object, owned by the widget, watches the widget's environment-change, reparent,
 * show and polish events and compares `appearanceOf` with the last value; `tintRole` builds on it
 * to re-resolve one palette role.
 */
#include "Wendlow/Theme/LiveTint.h"

#include <QEvent>
#include <QWidget>

#include <optional>

#include "VUZavoVid/KitMetrics.h"

namespace wendlow {

namespace {

class AppearanceKeeper final : public QObject {
 public:
  AppearanceKeeper(QWidget* widget, std::function<void()> apply)
      : QObject(widget), widget_(widget), apply_(std::move(apply)) {
    widget->installEventFilter(this);
    // `applied_` starts empty, so `apply` runs once here.
    update();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_) {
      const QEvent::Type type = event->type();
      if (type == vuzavovid::vqEnvironmentChangeEvent() || type == QEvent::ParentChange || type == QEvent::Show ||
          type == QEvent::Polish)
        update();
    }
    // Returning false lets the widget still handle every event.
    return false;
  }

 private:
  void update() {
    const Appearance now = appearanceOf(widget_);
    // Skips repeated events that bring no change.
    if (applied_ == now) return;
    applied_ = now;
    apply_();
  }

  QWidget* widget_;
  std::function<void()> apply_;
  std::optional<Appearance> applied_;
};

}  // namespace

void followAppearance(QWidget* widget, std::function<void()> apply) { new AppearanceKeeper(widget, std::move(apply)); }

void tintRole(QWidget* widget, QPalette::ColorRole role, WLDynamicColor color) {
  followAppearance(widget, [widget, role, color = std::move(color)] {
    QPalette pal = widget->palette();
    pal.setColor(role, color.resolve(widget));
    widget->setPalette(pal);
  });
}

}  // namespace wendlow
