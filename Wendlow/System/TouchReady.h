#pragma once
// Touch-screen input that behaves like touch throughout the app: lists and other scroll areas follow
// the finger (kinetic scrolling; never editable text, where a finger selects), and a finger resting
// half a second within 8 points opens the context menu of the widget under it. Mouse and touchpad
// input is never changed. Every decision is written to a small log, "touch.log" in the state folder,
// throttled and capped: "touch.down", "touch.tap" (with the window's kind and the click count),
// "touch.scroll", "touch.drag" and "touch.longpress".

#include <QLineF>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace wendlow {

class SerialQueue;

/// The long-press rule of one finger, without widgets: press, moves, and the timer's verdict.
struct LongPress {
  static constexpr double slop = 8.0;
  static constexpr std::chrono::milliseconds delay{500};
  std::optional<QPointF> pressed;
  bool fired = false;
  void press(QPointF at) {
    pressed = at;
    fired = false;
  }
  /// False once the finger has moved more than the slop: the press is a drag, not a long press.
  bool move(QPointF to) {
    if (pressed && QLineF(*pressed, to).length() > slop) pressed.reset();
    return pressed.has_value();
  }
  /// The timer fired: true when the press becomes a right click.
  bool timerFired() {
    if (!pressed) return false;
    fired = true;
    pressed.reset();
    return true;
  }
};

/// The touch log: one line per decision, "touch.scroll" and "touch.drag" at most once a second, the
/// file started over when it is above 512,000 bytes. Appends run on a background queue.
class TouchLog {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  TouchLog(std::optional<std::string> path, Clock clock = {});
  ~TouchLog();
  void log(const std::string& message);
  void flush();
  static std::string cleanName(const std::string& name);
  static std::optional<std::string> defaultPath(const std::string& appName);
  static constexpr std::uintmax_t maxBytes = 512000;

 private:
  std::optional<std::string> path_;
  Clock clock_;
  std::map<std::string, std::chrono::system_clock::time_point> last_;
  std::unique_ptr<SerialQueue> queue_;
};

/// Taps in quick succession at one place count up, as mouse clicks do: 1, 2, 3…
struct TapCount {
  std::optional<std::chrono::steady_clock::time_point> last;
  QPointF at;
  int count = 0;
  int tap(std::chrono::steady_clock::time_point now, QPointF where, std::chrono::milliseconds interval) {
    bool again = last && now - *last <= interval && QLineF(at, where).length() <= LongPress::slop;
    count = again ? count + 1 : 1;
    last = now;
    at = where;
    return count;
  }
};

class TouchReady : public QObject {
  Q_OBJECT
 public:
  /// Only the first call in a process has an effect.
  static void install(const std::string& appName, bool longPress, bool dragScroll);
  /// The filter alone, logging to `logPath` (tests install it themselves).
  TouchReady(const std::string& appName, bool longPress, bool dragScroll, std::optional<std::string> logPath);
  bool eventFilter(QObject* watched, QEvent* event) override;
  void flushLog() { log_.flush(); }

  /// "none", "key" (the active window of the active app), "nonactivating-panel" (a tool window that
  /// never takes the focus), "panel" (another tool window) or "inactive".
  static std::string windowKind(const QWidget* window);
  /// A text view a person can type into: a finger there selects text, it never scrolls the view.
  static bool isEditableText(const QWidget* widget);
  /// Whether a finger drag that starts on `widget` scrolls the scroll area under it: not from a
  /// control or editable text, and only in an area that follows the finger.
  static bool dragScrolls(const QWidget* widget);

 private:
  void sendRightClick();
  bool longPress_, dragScroll_;
  bool moved_ = false;  // this gesture's drag or scroll is decided
  TapCount taps_;
  LongPress finger_;
  QPointer<QWidget> pressWidget_;
  QPoint pressGlobal_;
  QTimer timer_;
  TouchLog log_;
};

}  // namespace wendlow
