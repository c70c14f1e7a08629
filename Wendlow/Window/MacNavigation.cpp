/*
 * Keeps the back/forward history of one window and turns touchpad swipes and sideways two-finger
 * scrolls into Back and Forward. The split view reports each place with visit; goBack and
 * goForward move a point between the back and forward stacks and put it on screen through apply,
 * opening an apply window in which the visits that apply itself causes are not recorded.
 * installMonitors puts an event filter on the window's native handle, and the filter sends wheel
 * events to handleScroll and native gestures to handleSwipe. A sideways scroll is tracked across
 * wheel events until it ends, or until no event arrives within gestureGapMs, and it turns the page
 * only if it travelled swipeDistance. The self-check runs the same paths with an injected clock
 * and a real but unshown window.
 */
#include "WendlowKit/Coding/Json.h"

#include "Wendlow/Window/MacNavigation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cmath>
#include <sstream>

#include "Wendlow/Core/AppModel.h"

namespace wendlow {

namespace {

// The timer starts on the first call, so times count from then and are never negative;
// handleScroll relies on this when it uses -1 to mean "no earlier wheel event".
qint64 monotonicMs() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

// A window-modal dialog or sheet shown over `window`.
bool hasSheet(const QWidget* window) {
  // Looks at every descendant widget. A visible child window counts if it is modal or flagged as a
  // sheet, and while one is up no gesture turns the page.
  for (const QWidget* w : window->findChildren<QWidget*>())
    if (w->isWindow() && w->isVisible() && (w->windowModality() != Qt::NonModal || (w->windowFlags() & Qt::Sheet)))
      return true;
  return false;
}

}  // namespace

// Prints a missing trip as "-", for example (travel, -), so the self-check failures stay readable.
std::ostream& operator<<(std::ostream& out, const MacNavigation::Point& point) {
  return out << "(" << point.lane << ", " << point.trip.value_or("-") << ")";
}

std::ostream& operator<<(std::ostream& out, const std::vector<MacNavigation::Point>& points) {
  out << "[";
  for (std::size_t i = 0; i < points.size(); ++i) out << (i ? " " : "") << points[i];
  return out << "]";
}

// The gesture timer is single-shot at gestureGapMs, 150 ms. Each tracked wheel event restarts it,
// so 150 ms without one ends the gesture through endGesture.
MacNavigation::MacNavigation(QObject* parent) : QObject(parent), clock(monotonicMs) {
  gestureEnd_ = new QTimer(this);
  gestureEnd_->setSingleShot(true);
  gestureEnd_->setInterval(static_cast<int>(gestureGapMs));
  connect(gestureEnd_, &QTimer::timeout, this, &MacNavigation::endGesture);
}

void MacNavigation::endGesture() {
  gestureEnd_->stop();
  if (!tracking_) return;
  tracking_ = false;
  // The page turns once the fingers travelled far enough the way the gesture began.
  double amount = 0;
  // For example, a gesture that began at +40 and reached 120 is at least 80 with the same sign, so
  // it turns the page. A total of 60, or one that crossed zero, leaves amount at 0 and nothing
  // moves.
  if (std::abs(travelled_) >= swipeDistance && (travelled_ > 0) == (startDx_ > 0)) amount = trackingBack_ ? 1 : -1;
  finishSwipe(amount);
}

MacNavigation::~MacNavigation() { removeMonitors(); }

void MacNavigation::setCurrent(const Point& point) {
  // Emits only when the point really changes, so a repeated first visit sends no signal.
  if (current_ == point) return;
  current_ = point;
  Q_EMIT historyChanged();
}

void MacNavigation::visit(const Point& point) {
  // While a point is being applied, every visit is swallowed, because the half-built screen may
  // report points in between. Only a visit equal to the applied point closes the window early.
  if (applying_) {
    if (point == *applying_) applying_.reset();
    return;
  }
  if (!current_) {
    setCurrent(point);
    return;
  }
  if (point == *current_) return;
  back_.push_back(*current_);
  // The back stack is capped at maxBack (100) by dropping the oldest point. Any new place also
  // clears forward, as on the web.
  if (back_.size() > maxBack) back_.erase(back_.begin());
  forward_.clear();
  current_ = point;
  Q_EMIT historyChanged();
}

std::optional<MacNavigation::Point> MacNavigation::goBack() {
  if (back_.empty()) return std::nullopt;
  Point target = back_.back();
  back_.pop_back();
  // The point being left goes onto forward before go changes current_, so Forward can return to
  // it.
  if (current_) forward_.push_back(*current_);
  go(target);
  Q_EMIT historyChanged();
  return target;
}

std::optional<MacNavigation::Point> MacNavigation::goForward() {
  if (forward_.empty()) return std::nullopt;
  Point target = forward_.back();
  forward_.pop_back();
  if (current_) back_.push_back(*current_);
  go(target);
  Q_EMIT historyChanged();
  return target;
}

void MacNavigation::go(const Point& point) {
  // current_ is set before apply runs, so visits that apply triggers are judged against applying_
  // and not against the old place.
  current_ = point;
  applying_ = point;
  if (apply) apply(point);
  // Ends the apply window after this turn of the event loop unless a visit closed it already.
  QTimer::singleShot(0, this, [this, point] { endApplyWindow(point); });
}

void MacNavigation::endApplyWindow(const Point& point) {
  if (applying_ && *applying_ == point) applying_.reset();
}

void MacNavigation::installMonitors() {
  if (monitored_ || !window_) return;
  // winId forces the native window to exist; without it windowHandle can be null and no monitor
  // would be installed.
  window_->winId();  // the native window whose input the monitors watch
  QWindow* handle = window_->windowHandle();
  if (!handle) return;
  // The filter sits on the QWindow, not on the widget, so it sees wheel and gesture events before
  // any child widget handles them.
  handle->installEventFilter(this);
  monitored_ = handle;
}

void MacNavigation::removeMonitors() {
  if (monitored_) monitored_->removeEventFilter(this);
  monitored_ = nullptr;
  gestureEnd_->stop();
  tracking_ = false;
}

bool MacNavigation::eventFilter(QObject* watched, QEvent* event) {
  if (watched != monitored_ || !window_) return false;
  if (event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The event's position is in window coordinates. childAt finds the deepest widget under it,
    // and the window itself stands in when no child is there.
    QWidget* target = window_->childAt(wheel->position().toPoint());
    return handleScroll(wheel, target ? target : window_.data());
  }
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    QWidget* target = window_->childAt(gesture->position().toPoint());
    return handleSwipe(gesture, target ? target : window_.data());
  }
  return false;
}

bool MacNavigation::windowAcceptsGesture(QWidget* target) const {
  return target && window_ && target->window() == window_ && !hasSheet(window_);
}

bool MacNavigation::handleSwipe(QNativeGestureEvent* event, QWidget* target) {
  if (event->gestureType() != Qt::SwipeNativeGesture || !windowAcceptsGesture(target)) return false;
  // A swipe to the right (delta or angle pointing right) goes back.
  double dx = event->delta().x();
  // When the gesture carries no delta, its angle in degrees gives the direction. An angle of 0
  // gives cos 1, so it goes back, and 180 gives -1, so it goes forward.
  if (dx == 0) dx = std::cos(event->value() * M_PI / 180.0);
  // An angle near 90, straight up or down, gives almost 0 and is not a sideways swipe.
  if (std::abs(dx) < 1e-6) return false;
  // A swipe toward a side that has no history is not consumed, so the window still gets it.
  if (dx > 0 && !back_.empty()) {
    goBack();
    return true;
  }
  if (dx < 0 && !forward_.empty()) {
    goForward();
    return true;
  }
  return false;
}

bool MacNavigation::scrollStartsSwipe(QWheelEvent* event, QWidget* target) {
  QPoint d = event->pixelDelta();
  if (d.isNull()) return false;  // a notched wheel, not a touchpad
  // The movement must be more sideways than vertical; a tie such as (40, 40) is left to normal
  // scrolling.
  if (std::abs(d.x()) <= std::abs(d.y())) return false;
  if (!windowAcceptsGesture(target)) return false;
  bool goesBack = scrollGoesBack(d.x(), event->inverted());
  if (goesBack ? back_.empty() : forward_.empty()) return false;
  // Content that can scroll sideways keeps its own scroll, so the page does not turn under it.
  return !isInsideSidewaysScroller(target);
}

bool MacNavigation::handleScroll(QWheelEvent* event, QWidget* target) {
  qint64 now = clock();
  // There is a gap when no earlier event was seen, or when more than 150 ms have passed since the
  // last one.
  bool gap = lastWheelMs_ < 0 || now - lastWheelMs_ > gestureGapMs;
  lastWheelMs_ = now;
  Qt::ScrollPhase phase = event->phase();
  double dx = event->pixelDelta().x();

  // A begin phase, or a gap outside an end or momentum phase, starts a new gesture. Any gesture
  // still being tracked is first finished by endGesture.
  if (phase == Qt::ScrollBegin || (gap && phase != Qt::ScrollEnd && phase != Qt::ScrollMomentum)) {
    endGesture();
    gestureUndecided_ = true;
  }
  // After the end of a gesture, whatever comes next begins a new one.
  if (phase == Qt::ScrollEnd) lastWheelMs_ = -1;
  // While tracking, every event is consumed and its dx is added. The end phase settles the
  // gesture; any other phase restarts the 150 ms timer.
  if (tracking_) {
    travelled_ += dx;
    if (phase == Qt::ScrollEnd)
      endGesture();
    else
      gestureEnd_->start();
    return true;
  }
  // After the first moving event has decided, a gesture that is not a swipe passes through
  // untouched until the next gesture begins.
  if (!gestureUndecided_ || (event->pixelDelta().isNull() && event->angleDelta().isNull())) return false;
  gestureUndecided_ = false;  // the first movement of a gesture decides it
  if (!scrollStartsSwipe(event, target)) return false;
  tracking_ = true;
  trackingBack_ = scrollGoesBack(dx, event->inverted());
  // In the self-check, four events of 40 start at 40 and add up to 160 at the end phase, which is
  // over 80, so the page turns.
  travelled_ = startDx_ = dx;
  gestureEnd_->start();
  return true;
}

void MacNavigation::finishSwipe(double amount) {
  if (amount > 0)
    goBack();
  else if (amount < 0)
    goForward();
}

bool MacNavigation::isInsideSidewaysScroller(const QWidget* view) {
  for (const QWidget* w = view; w; w = w->parentWidget()) {
    // Walks from the view up through its ancestors, so a sideways scroller at any depth counts.
    if (auto* area = qobject_cast<const QScrollArea*>(w); area && area->widget()) {
      // The visible width (the frame included, so a document as wide as the area does not count).
      int visible = area->maximumViewportSize().width() + 2 * area->frameWidth();
      // With a 100-wide area, a 400-wide document counts as sideways content and a 100-wide one
      // does not. The +1 allows for rounding.
      if (area->widget()->width() > visible + 1) return true;
    } else if (auto* other = qobject_cast<const QAbstractScrollArea*>(w)) {
      // Other scroll areas, such as lists and text views, count once their horizontal scroll bar
      // has more than one step of range.
      if (other->horizontalScrollBar()->maximum() > 1) return true;
    }
  }
  return false;
}

std::optional<std::string> MacNavigation::neighbourLane(const std::string& lane, int step,
                                                        const std::vector<std::string>& lanes) {
  auto it = std::find(lanes.begin(), lanes.end(), lane);
  // A lane not in the list, such as "ask" while signed out, has no neighbour.
  if (it == lanes.end()) return std::nullopt;
  long at = static_cast<long>(it - lanes.begin()) + step;
  // There is no wrap-around. For example, "today" +1 in the four signed-out lanes is index 4, out
  // of range, so nothing is returned.
  if (at < 0 || at >= static_cast<long>(lanes.size())) return std::nullopt;
  return lanes[static_cast<std::size_t>(at)];
}

void MacNavigation::stepSection(int step, AppModel& model) {
  QWidget* focus = QApplication::focusWidget();
  // In an editable text field the same keys extend the selection to the start or end instead.
  // Read-only fields fall through to the lane step.
  if (auto* line = qobject_cast<QLineEdit*>(focus); line && !line->isReadOnly()) {
    step < 0 ? line->home(true) : line->end(true);
    return;
  }
  if (auto* text = qobject_cast<QTextEdit*>(focus); text && !text->isReadOnly()) {
    text->moveCursor(step < 0 ? QTextCursor::Start : QTextCursor::End, QTextCursor::KeepAnchor);
    return;
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(focus); plain && !plain->isReadOnly()) {
    plain->moveCursor(step < 0 ? QTextCursor::Start : QTextCursor::End, QTextCursor::KeepAnchor);
    return;
  }
  std::vector<std::string> lanes{"travel", "others", "dreams", "today"};
  // Ask AI is last and only reachable while the model holds a session.
  if (model.session()) lanes.push_back("ask");
  if (auto lane = neighbourLane(model.activeTab(), step, lanes)) model.setActiveTab(*lane);
}

// ---- Self-check ---------------------------------------------------------------------------------

std::vector<std::string> MacNavigation::selfTestSectionStep() {
  std::vector<std::string> failures;
  const std::vector<std::string> signedIn{"travel", "others", "dreams", "today", "ask"};
  const std::vector<std::string> signedOut{"travel", "others", "dreams", "today"};
  if (neighbourLane("travel", 1, signedIn) != "others")
    failures.push_back("section step: next from My Travel is not For Others");
  if (neighbourLane("others", -1, signedIn) != "travel")
    failures.push_back("section step: previous from For Others is not My Travel");
  if (neighbourLane("travel", -1, signedIn))
    failures.push_back("section step: previous from the first section wrapped");
  if (neighbourLane("ask", 1, signedIn)) failures.push_back("section step: next from the last section wrapped");
  if (neighbourLane("today", 1, signedOut)) failures.push_back("section step: signed out, Ask AI was reachable");
  return failures;
}

namespace {

template <class T>
std::string textOf(const T& value) {
  std::ostringstream s;
  s << value;
  return s.str();
}

std::vector<std::string> historyChecks() {
  using Point = MacNavigation::Point;
  std::vector<std::string> failures;
  MacNavigation nav;
  std::vector<Point> applied;
  nav.apply = [&applied](const Point& p) { applied.push_back(p); };
  // The points a, b and c stand for three places. c has a different lane and trip, so lane and
  // trip both take part in equality.
  const Point a{"travel", std::nullopt}, b{"travel", "t1"}, c{"past", "t2"};

  if (nav.goBack()) failures.push_back("back on an empty history moved");
  for (const Point& p : {a, b, c, c}) nav.visit(p);
  if (nav.back() != std::vector<Point>{a, b})
    failures.push_back("a repeated visit was recorded: " + textOf(nav.back()));
  auto landed = nav.goBack();
  if (landed != b || nav.current() != b) failures.push_back("back from c did not land on b");
  // goBack left b being applied, so this intermediate point is swallowed, and the visit of b that
  // follows closes the window.
  nav.visit(Point{"travel", "t2"});
  nav.visit(b);
  if (nav.back() != std::vector<Point>{a} || nav.forward() != std::vector<Point>{c})
    failures.push_back("a half-applied point changed history: back " + textOf(nav.back()) + " forward " +
                       textOf(nav.forward()));
  if (nav.applying()) failures.push_back("the full point did not end the apply window");
  auto ahead = nav.goForward();
  if (ahead != c || !nav.forward().empty()) failures.push_back("forward did not return to c");
  nav.visit(c);
  nav.goBack();
  nav.visit(b);
  nav.goBack();
  nav.visit(a);
  if (nav.current() != a || !nav.back().empty()) failures.push_back("two backs did not reach a");
  nav.visit(Point{"today", std::nullopt});
  if (!nav.forward().empty()) failures.push_back("a new place did not clear forward");
  if (nav.back().empty() || nav.back().back() != a) failures.push_back("a new place did not push the old one");
  // apply runs only for Back and Forward, never for visits. That gives b, c, b and a from the four
  // moves above.
  if (applied != std::vector<Point>{b, c, b, a})
    failures.push_back("apply saw " + textOf(applied) + ", expected b c b a");
  return failures;
}

std::vector<std::string> scrollerChecks() {
  std::vector<std::string> failures;
  auto inner = [](int width, int height) {
    auto* area = new QScrollArea;
    area->setGeometry(0, 0, 100, 40);
    auto* document = new QWidget;
    document->setGeometry(0, 0, width, height);
    area->setWidget(document);
    auto* view = new QWidget(document);
    view->setGeometry(0, 0, 0, 0);
    // The unique_ptr owns the area, and the area owns the document and the view, so each strip is
    // freed when the check returns.
    return std::pair<std::unique_ptr<QScrollArea>, QWidget*>(area, view);
  };
  auto [strip, inStrip] = inner(400, 40);
  if (!MacNavigation::isInsideSidewaysScroller(inStrip))
    failures.push_back("a view inside a 400-wide strip in a 100-wide scroller was not excluded");
  auto [list, inList] = inner(100, 400);
  if (MacNavigation::isInsideSidewaysScroller(inList))
    failures.push_back("a vertical list was excluded as if it scrolled sideways");
  return failures;
}

// Swipes and two-finger scrolls over a real window: three swipe checks and four scroll directions.
std::vector<std::string> gestureChecks() {
  using Point = MacNavigation::Point;
  std::vector<std::string> failures;
  QWidget window;
  window.resize(300, 200);
  auto* target = new QWidget(&window);
  target->setGeometry(0, 0, 300, 200);
  const Point a{"travel", std::nullopt}, b{"travel", "t1"};

  auto swipe = [&](double dx) {
    return std::make_unique<QNativeGestureEvent>(Qt::SwipeNativeGesture, QPointingDevice::primaryPointingDevice(), 3,
                                                 QPointF(10, 10), QPointF(10, 10), QPointF(10, 10), 0, QPointF(dx, 0));
  };
  {
    MacNavigation nav;
    nav.setWindow(&window);
    nav.visit(a);
    nav.visit(b);
    auto right = swipe(1);
    if (!nav.handleSwipe(right.get(), target) || nav.current() != a)
      failures.push_back("swipe: a right swipe did not go back");
    auto left = swipe(-1);
    if (!nav.handleSwipe(left.get(), target) || nav.current() != b)
      failures.push_back("swipe: a left swipe did not go forward");
    auto again = swipe(-1);
    if (nav.handleSwipe(again.get(), target) || nav.current() != b)
      failures.push_back("swipe: a swipe with no history that way was consumed");
  }
  struct Direction {
    bool inverted;
    int dx;
    bool back;
  } directions[] = {{true, 40, true}, {true, -40, false}, {false, -40, true}, {false, 40, false}};
  for (const Direction& d : directions) {
    qint64 now = 1000;
    MacNavigation both;
    both.setWindow(&window);
    // Each run gets its own clock, stepped by 16 ms between events, well under the 150 ms gap, so
    // all four events form one gesture.
    both.clock = [&now] { return now; };
    both.visit(a);
    both.visit(b);
    both.visit(Point{"today", std::nullopt});
    both.goBack();
    // The goBack from today to b is followed by a visit of b, which closes the apply window. That
    // leaves history on both sides, so either direction can turn the page.
    both.visit(b);  // back [a], current b, forward [today]
    for (int i = 0; i < 4; ++i) {
      QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(d.dx, 2), QPoint(d.dx, 2), Qt::NoButton, Qt::NoModifier,
                    i == 0 ? Qt::ScrollBegin : (i == 3 ? Qt::ScrollEnd : Qt::ScrollUpdate), d.inverted);
      both.handleScroll(&e, target);
      now += 16;
    }
    Point want = d.back ? a : Point{"today", std::nullopt};
    if (both.current() != want)
      failures.push_back(std::string("scroll direction: ") + (d.inverted ? "natural" : "classic") + " scrolling by " +
                         std::to_string(d.dx) + " did not go " + (d.back ? "back" : "forward"));
  }
  return failures;
}

}  // namespace

std::vector<std::string> MacNavigation::selfTestHistory() {
  std::vector<std::string> failures = selfTestSectionStep();
  // The section-step failures come first, then the history, scroller and gesture groups, in that
  // order.
  for (auto* group : {&historyChecks, &scrollerChecks, &gestureChecks})
    for (auto& f : (*group)()) failures.push_back(std::move(f));
  return failures;
}

int MacNavigation::runSelfTest(std::ostream& out) {
  auto failures = selfTestHistory();
  if (failures.empty()) {
    // The OK line is printed only when the failure list is empty.
    out << "nav selftest OK (history 9, swipe 3, scroll direction 4, scroller 2, section step 5)\n" << std::flush;
    return 0;
  }
  for (const auto& f : failures) out << "FAIL " << f << "\n";
  out << "nav selftest FAILED (" << failures.size() << ")\n" << std::flush;
  return 1;
}

}  // namespace wendlow
