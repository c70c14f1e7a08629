/*
 * Makes touch-screen input behave like touch, as an application-wide event filter, and logs each
 * decision. A Show event turns on kinetic scrolling for each scroll area once. TouchBegin records
 * the press and starts the long-press timer, the first TouchUpdate past the slop decides drag or
 * scroll, and TouchEnd counts taps. When the timer fires first, a context-menu event goes to the
 * widget under the finger. `finger_`, `pressWidget_` and `moved_` carry one gesture across these
 * events. `TouchLog` throttles lines and appends them on a serial queue.
 */
#include "Wendlow/System/TouchReady.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QScroller>
#include <QTextEdit>
#include <QTouchEvent>
#include <QWidget>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"
#include "WendlowKit/Platform/SerialQueue.h"

namespace wendlow {
namespace {

std::string isoNow(std::chrono::system_clock::time_point t) {
  std::time_t s = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  ::gmtime_r(&s, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// Drops any namespace qualifier before cleaning, so "ns::ListView" becomes "ListView".
std::string describe(const QObject* o) {
  if (!o) return "none";
  std::string name = o->metaObject()->className();
  auto colon = name.rfind(':');
  return TouchLog::cleanName(colon == std::string::npos ? name : name.substr(colon + 1));
}

// The static_cast relies on callers passing only touch events. Touchpads report a different device
// type, so their input is never handled here.
bool fromTouchScreen(const QEvent* e) {
  auto* p = static_cast<const QPointerEvent*>(e);
  return p->device() && p->device()->type() == QInputDevice::DeviceType::TouchScreen;
}

}  // namespace

// An empty clock falls back to the system clock.
TouchLog::TouchLog(std::optional<std::string> path, Clock clock)
    : path_(std::move(path)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })),
      queue_(std::make_unique<SerialQueue>("touch.log")) {}

// Flushing here lets appends already queued run before the queue is destroyed.
TouchLog::~TouchLog() { flush(); }

// An empty synchronous task on the serial queue returns only after the tasks queued before it.
void TouchLog::flush() {
  queue_->sync([] {});
}

std::string TouchLog::cleanName(const std::string& name) {
  // Letters, digits, "_" and "-"; everything else dropped; at most 48 characters. Multi-byte letters
  // are kept whole.
  QString out;
  // For example, "My App!" becomes "MyApp".
  for (QChar c : QString::fromStdString(name))
    if (c.isLetterOrNumber() || c == u'_' || c == u'-') out += c;
  return out.left(48).toStdString();
}

// A relative XDG_STATE_HOME is ignored in favour of ~/.local/state. The app name is cleaned so it
// forms a single folder name.
std::optional<std::string> TouchLog::defaultPath(const std::string& appName) {
  std::filesystem::path base;
  if (const char* s = std::getenv("XDG_STATE_HOME"); s && s[0] == '/')
    base = s;
  else if (auto home = Folders::home())
    base = *home / ".local/state";
  else
    return std::nullopt;
  return (base / cleanName(appName) / "touch.log").string();
}

// The kind is the text up to the first space, or the whole message when there is none. Only scroll
// and drag are throttled: another of the same kind within a second is dropped, and its time is not
// stored. Throttling works the same with no path.
void TouchLog::log(const std::string& message) {
  auto now = clock_();
  std::string kind = message.substr(0, message.find(' '));
  if (kind == "touch.scroll" || kind == "touch.drag") {
    auto it = last_.find(kind);
    if (it != last_.end() && now - it->second < std::chrono::seconds(1)) return;
  }
  last_[kind] = now;
  if (!path_) return;
  // The task captures copies of the path and the line, so it never reads this object's members.
  queue_->async([path = *path_, line = isoNow(now) + " " + message + "\n"] {
    (void)AtomicFile::append(path, line, maxBytes + 1);
  });
}

// Parented to the application, which owns the filter for the process's life. The single-shot timer
// fires once, 500 ms after a press.
TouchReady::TouchReady(const std::string& appName, bool longPress, bool dragScroll, std::optional<std::string> logPath)
    : QObject(qApp), longPress_(longPress), dragScroll_(dragScroll), log_(std::move(logPath)) {
  timer_.setSingleShot(true);
  timer_.setInterval(LongPress::delay);
  connect(&timer_, &QTimer::timeout, this, &TouchReady::sendRightClick);
  log_.log("touch.install app=" + TouchLog::cleanName(appName) + " longPress=" + (longPress ? "true" : "false") +
           " dragScroll=" + (dragScroll ? "true" : "false"));
}

// With no application yet, nothing is marked, so a later call can still install the filter.
void TouchReady::install(const std::string& appName, bool longPress, bool dragScroll) {
  static bool installed = false;
  if (installed || !qApp) return;
  installed = true;
  qApp->installEventFilter(new TouchReady(appName, longPress, dragScroll, TouchLog::defaultPath(appName)));
}

std::string TouchReady::windowKind(const QWidget* window) {
  if (!window) return "none";
  window = window->window();
  if (window == QApplication::activeWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive)
    return "key";
  if (window->windowType() == Qt::Tool)
    return window->testAttribute(Qt::WA_ShowWithoutActivating) ||
                   window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)
               ? "nonactivating-panel"
               : "panel";
  return "inactive";
}

bool TouchReady::isEditableText(const QWidget* widget) {
  if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
  return false;
}

// Walks up from `widget`, stopping below its window. A control or editable text met first means
// false. Reaching the viewport of an area marked `wlTouchScroll` means true. For example, a label
// inside a marked list scrolls it, and a button there does not.
bool TouchReady::dragScrolls(const QWidget* widget) {
  for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
    if (isEditableText(w) || qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w))
      return false;
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
        area && area->viewport() == w && area->property("wlTouchScroll").toBool())
      return true;
  }
  return false;
}

bool TouchReady::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      // Scroll areas follow a finger; a mouse or touchpad drag stays a selection.
      if (dragScroll_)
        if (auto* area = qobject_cast<QAbstractScrollArea*>(watched);
            area && !area->property("wlTouchScroll").toBool() && !isEditableText(area)) {
          // The property keeps the gesture from being grabbed twice for one area, and
          // `dragScrolls` reads the same property.
          area->setProperty("wlTouchScroll", true);
          QScroller::grabGesture(area->viewport(), QScroller::TouchGesture);
          // The scroller takes the finger's moves before any filter sees them: its drag is the line.
          QPointer<QWidget> viewport = area->viewport();
          connect(QScroller::scroller(viewport), &QScroller::stateChanged, this, [this, viewport](QScroller::State s) {
            if (s == QScroller::Dragging) log_.log("touch.scroll view=" + describe(viewport));
          });
        }
      break;
    case QEvent::TouchBegin: {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (!widget || !fromTouchScreen(event)) break;
      auto* touch = static_cast<QTouchEvent*>(event);
      if (touch->points().isEmpty()) break;
      // Only the first touch point of a gesture is followed.
      const auto& point = touch->points().first();
      finger_.press(point.globalPosition());
      pressWidget_ = widget;
      pressGlobal_ = point.globalPosition().toPoint();
      moved_ = false;
      if (longPress_) timer_.start();
      log_.log("touch.down view=" + describe(widget) + " window=" + windowKind(widget));
      break;
    }
    case QEvent::TouchUpdate: {
      // Only updates sent to the pressed widget count.
      if (!fromTouchScreen(event) || !pressWidget_ || watched != pressWidget_) break;
      auto* touch = static_cast<QTouchEvent*>(event);
      if (finger_.fired) return true;  // the rest of a long press is swallowed
      // `moved_` makes the drag-or-scroll decision once per gesture. For example, a finger 10
      // points from its press is past the 8-point slop, so it stops the timer.
      if (!moved_ && !touch->points().isEmpty() && !finger_.move(touch->points().first().globalPosition())) {
        moved_ = true;
        timer_.stop();
        if (dragScroll_ && dragScrolls(pressWidget_))
          log_.log("touch.scroll view=" + describe(pressWidget_));
        else
          log_.log("touch.drag view=" + describe(pressWidget_) + " window=" + windowKind(pressWidget_));
      }
      break;
    }
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
      if (!fromTouchScreen(event) || watched != pressWidget_) break;
      timer_.stop();
      bool swallow = finger_.fired;
      // A tap is counted only on TouchEnd while the press is still inside the slop and no long
      // press has fired. A cancel counts nothing.
      if (!finger_.fired && finger_.pressed && event->type() == QEvent::TouchEnd) {
        int clicks = taps_.tap(std::chrono::steady_clock::now(), *finger_.pressed,
                               std::chrono::milliseconds(QApplication::doubleClickInterval()));
        log_.log("touch.tap view=" + describe(pressWidget_) + " window=" + windowKind(pressWidget_) +
                 " clicks=" + std::to_string(clicks));
      }
      finger_ = {};
      pressWidget_.clear();
      // Swallowing the release after a long press keeps it from reaching the widget as a click on
      // top of the menu.
      if (swallow) return true;
      break;
    }
    default:
      break;
  }
  return false;
}

void TouchReady::sendRightClick() {
  // The timer can still fire after the finger has left the slop. `timerFired` then refuses, and no
  // menu opens.
  if (!pressWidget_ || !finger_.timerFired()) return;
  QWidget* target = pressWidget_;
  QPoint local = target->mapFromGlobal(pressGlobal_);
  // The menu goes to the child under the press point, with the position mapped again into that
  // child's coordinates.
  if (QWidget* child = target->childAt(local)) {
    target = child;
    local = target->mapFromGlobal(pressGlobal_);
  }
  log_.log("touch.longpress view=" + describe(target) + " -> contextMenu");
  QContextMenuEvent menu(QContextMenuEvent::Mouse, local, pressGlobal_);
  QApplication::sendEvent(target, &menu);
}

}  // namespace wendlow
