#include "Wendlow/Theme/WindowSize.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace wendlow {
namespace {

bool integral(qreal scale) { return std::abs(scale - std::round(scale)) < 1e-6; }

// Qt gives a length of `device` device pixels as the logical length qRound(device / scale). The fewest device
// pixels a logical length may stand for (at an integral scale, the length times the scale: screens come in whole
// logical pixels there), and the most a frame margin may.
int fewestDevicePixels(int logical, qreal scale) {
  if (integral(scale)) return int(std::lround(logical * scale));
  return std::max(0, int(std::ceil((logical - 0.5) * scale - 1e-6)));
}
int mostDevicePixels(int logical, qreal scale) {
  if (logical <= 0) return 0;
  return int(std::ceil((logical + 0.5) * scale - 1e-6)) - 1;
}

// The logical length whose device pixels, with the frame's on either side, fit in the available length.
int roomFor(int available, int marginA, int marginB, qreal scale) {
  if (scale <= 0 || scale == 1) return available - marginA - marginB;
  const int device =
      fewestDevicePixels(available, scale) - mostDevicePixels(marginA, scale) - mostDevicePixels(marginB, scale);
  return int(std::floor(device / scale + 1e-6));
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
    if (watched != window_ || !window_->isVisible()) return false;
    if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) check();
    // A window manager that frames a window where it stands (at the screen's corner, the size of the screen)
    // moves and resizes nothing: the frame shows first when the framed window is painted. Checked after the
    // paint, not during it.
    if (type == QEvent::Paint && !queued_ && frameOf(window_) != counted_) {
      queued_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            queued_ = false;
            if (window_ && window_->isVisible()) check();
          },
          Qt::QueuedConnection);
    }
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
    const WindowFit fit = fitWindow(window_->size(), minimum_, area.size(), frame, screen->devicePixelRatio());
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
  bool queued_ = false;
};

}  // namespace

QMargins frameOf(const QWidget* window) {
  const QRect inner = window->geometry(), outer = window->frameGeometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

WindowFit fitWindow(QSize wanted, QSize minimum, QSize available, QMargins frame, qreal scale) {
  const QSize room = QSize(roomFor(available.width(), frame.left(), frame.right(), scale),
                           roomFor(available.height(), frame.top(), frame.bottom(), scale))
                         .expandedTo(QSize(1, 1));
  const QSize least = minimum.boundedTo(room);
  return {wanted.boundedTo(room).expandedTo(least), least};
}

void giveWindowFirstSize(QWidget* window, QSize wanted, QSize minimum, bool fixed) {
  if (!window) return;
  QScreen* screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QMargins frame = likelyFrame(window);
  const WindowFit fit =
      screen ? fitWindow(wanted, minimum, screen->availableGeometry().size(), frame, screen->devicePixelRatio())
             : WindowFit{wanted.expandedTo(minimum), minimum};
  apply(window, fit, fixed);
  if (auto* watch = window->findChild<QObject*>("wendlow.frameFit", Qt::FindDirectChildrenOnly))
    static_cast<FrameFit*>(watch)->reset(minimum, fixed, frame);
  else
    new FrameFit(window, minimum, fixed, frame);
}

}  // namespace wendlow
