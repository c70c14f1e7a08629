#pragma once
// The back and forward history of one main window: which lane was shown and which sidebar row (a
// trip, or a dream board) was chosen. The split view reports every change of place with `visit`;
// Back, Forward, a touchpad swipe and a sideways two-finger scroll move through the history and put
// the place back on screen through `apply`. Also the Previous/Next Section step over the lanes, and
// the navigation self-check.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QWheelEvent;
class QNativeGestureEvent;
class QTimer;

namespace wendlow {

class AppModel;

class MacNavigation : public QObject {
  Q_OBJECT
 public:
  struct Point {
    std::string lane;
    std::optional<std::string> trip;
    bool operator==(const Point&) const = default;
  };
  static constexpr std::size_t maxBack = 100;
  /// A gap of this long between two wheel events starts a new scroll gesture.
  static constexpr qint64 gestureGapMs = 150;
  /// How far (in pixels, sideways) a two-finger scroll must travel to turn the page.
  static constexpr double swipeDistance = 80;

  explicit MacNavigation(QObject* parent = nullptr);
  ~MacNavigation() override;

  const std::vector<Point>& back() const { return back_; }
  const std::vector<Point>& forward() const { return forward_; }
  const std::optional<Point>& current() const { return current_; }
  const std::optional<Point>& applying() const { return applying_; }
  QWidget* window() const { return window_; }
  void setWindow(QWidget* window) { window_ = window; }
  /// Puts a point on screen (set by the split view).
  std::function<void(const Point&)> apply;

  void visit(const Point& point);
  std::optional<Point> goBack();
  std::optional<Point> goForward();
  /// Closes the apply window if `point` is still the one being applied.
  void endApplyWindow(const Point& point);

  /// Watches the window's wheel and gesture events (once; a second call does nothing).
  void installMonitors();
  void removeMonitors();
  bool monitorsInstalled() const { return monitored_ != nullptr; }

  /// A touchpad swipe: true when it moved the history (the event is consumed).
  bool handleSwipe(QNativeGestureEvent* event, QWidget* target);
  /// A wheel event: true when it belongs to a sideways page swipe (the event is consumed).
  bool handleScroll(QWheelEvent* event, QWidget* target);
  /// Whether a wheel event starts a page swipe.
  bool scrollStartsSwipe(QWheelEvent* event, QWidget* target);
  /// Ends a page swipe: back for an amount above 0, forward below 0, nothing at 0.
  void finishSwipe(double amount);
  /// True when `view` lies in a scroll area whose content is wider than its viewport.
  static bool isInsideSidewaysScroller(const QWidget* view);

  /// Direction of a sideways scroll: true for back (natural scrolling reverses the sign).
  static bool scrollGoesBack(double dx, bool inverted) { return inverted ? dx > 0 : dx < 0; }
  static std::optional<std::string> neighbourLane(const std::string& lane, int step,
                                                  const std::vector<std::string>& lanes);
  /// Moves the model's lane one step through the lanes (or extends a text selection while editing).
  static void stepSection(int step, AppModel& model);

  /// The milliseconds clock of the gesture gaps (tests replace it).
  std::function<qint64()> clock;

  static std::vector<std::string> selfTestSectionStep();
  static std::vector<std::string> selfTestHistory();
  /// Runs every check, prints the failures and the verdict; the exit status.
  static int runSelfTest(std::ostream& out);

 Q_SIGNALS:
  /// `back`, `forward` or `current` changed.
  void historyChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void go(const Point& point);
  void setCurrent(const Point& point);
  bool windowAcceptsGesture(QWidget* target) const;
  void endGesture();

  std::vector<Point> back_;
  std::vector<Point> forward_;
  std::optional<Point> current_;
  std::optional<Point> applying_;
  QPointer<QWidget> window_;
  QPointer<QObject> monitored_;

  // The scroll gesture being tracked.
  qint64 lastWheelMs_ = -1;
  bool tracking_ = false;
  bool trackingBack_ = false;
  bool gestureUndecided_ = false;
  double travelled_ = 0;
  double startDx_ = 0;
  QTimer* gestureEnd_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const MacNavigation::Point& point);
std::ostream& operator<<(std::ostream& out, const std::vector<MacNavigation::Point>& points);

}  // namespace wendlow
