#include "Wendlow/Theme/WindowSize.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace wendlow {
namespace {

QMargins frameOf(const QWidget* window) {
  const QRect inner = window->geometry(), outer = window->frameGeometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

bool framed(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return (type == Qt::Window || type == Qt::Dialog) && !w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// The frame the window manager draws round the app's windows, as one already shown wears it (the active window
// first); none while no framed window of the app is shown.
QMargins likelyFrame(const QWidget* window) {
  QWidget* active = QApplication::activeWindow();
  if (active && active != window && active->isVisible() && framed(active)) return frameOf(active);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != window && w->isVisible() && framed(w)) return frameOf(w);
  return {};
}

void apply(QWidget* window, const WindowFit& fit, bool fixed) {
  if (fixed) {
    window->setFixedSize(fit.size);
  } else {
    window->setMinimumSize(fit.minimum);
    window->resize(fit.size);
  }
}

// Once the window manager has framed the window: when the frame is not the one the first size counted with and
// the window now reaches past the screen's area, cuts the window to the room left and moves it inside.
class FrameFit final : public QObject {
 public:
  FrameFit(QWidget* window, QSize minimum, bool fixed, QMargins counted)
      : QObject(window), window_(window), minimum_(minimum), fixed_(fixed), counted_(counted) {
    setObjectName("wendlow.frameFit");
    window->installEventFilter(this);
  }
  void reset(QSize minimum, bool fixed, QMargins counted) {
    minimum_ = minimum;
    fixed_ = fixed;
    counted_ = counted;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == window_ && (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
        window_->isVisible())
      check();
    return false;
  }

 private:
  void check() {
    const QMargins frame = frameOf(window_);
    if (frame == counted_) return;
    counted_ = frame;
    QScreen* screen = window_->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    if (area.contains(window_->frameGeometry())) return;
    const WindowFit fit = fitWindow(window_->size(), minimum_, area.size(), frame);
    apply(window_, fit, fixed_);
    const QSize outer = fit.size.grownBy(frame);
    const QPoint at = window_->frameGeometry().topLeft();
    window_->move(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())),
                  std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
  }

  QPointer<QWidget> window_;
  QSize minimum_;
  bool fixed_;
  QMargins counted_;
};

}  // namespace

WindowFit fitWindow(QSize wanted, QSize minimum, QSize available, QMargins frame) {
  const QSize room = available.shrunkBy(frame).expandedTo(QSize(1, 1));
  const QSize least = minimum.boundedTo(room);
  return {wanted.boundedTo(room).expandedTo(least), least};
}

void giveWindowFirstSize(QWidget* window, QSize wanted, QSize minimum, bool fixed) {
  if (!window) return;
  QScreen* screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QMargins frame = likelyFrame(window);
  const WindowFit fit = screen ? fitWindow(wanted, minimum, screen->availableGeometry().size(), frame)
                               : WindowFit{wanted.expandedTo(minimum), minimum};
  apply(window, fit, fixed);
  if (auto* watch = window->findChild<QObject*>("wendlow.frameFit", Qt::FindDirectChildrenOnly))
    static_cast<FrameFit*>(watch)->reset(minimum, fixed, frame);
  else
    new FrameFit(window, minimum, fixed, frame);
}

}  // namespace wendlow
