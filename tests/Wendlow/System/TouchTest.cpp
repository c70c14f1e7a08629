/*
 * Tests the touch layer: LongPress's slop and one-shot timer, TapCount's click counting,
 * TouchLog's per-kind throttling, timestamps and size cap, and TouchReady's choices about which
 * widgets scroll under a drag and how windows are classed. The last test installs a TouchReady as
 * an application-wide event filter and drives synthetic touch events through Qt. It then flushes
 * the log and searches the file for the lines the filter wrote. Each TouchReady test removes its
 * filter before the stack object goes out of scope, so the application never calls a destroyed
 * filter.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <filesystem>
#include <memory>

#include "Wendlow/System/TouchReady.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {
namespace {

TEST(LongPress, EightPointsOfSlopAndOneVerdict) {
  LongPress f;
  f.press({100, 100});
  // The distance is about 7.92 points (5.6 × √2), just inside the 8-point slop, so move keeps
  // returning true and the timer can still fire.
  EXPECT_TRUE(f.move({105.6, 105.6}));  // 7.9 points: still a press
  EXPECT_TRUE(f.timerFired());
  EXPECT_TRUE(f.fired);
  EXPECT_FALSE(f.timerFired());  // fires once

  LongPress drag;
  drag.press({0, 0});
  // Exactly 8 points is still a press and 8.1 crosses the limit. Once crossed, the gesture stays a
  // drag for good, so neither a return to the start nor the timer can turn it back into a press.
  EXPECT_TRUE(drag.move({8, 0}));
  EXPECT_FALSE(drag.move({8.1, 0}));  // more than 8 points: a drag
  EXPECT_FALSE(drag.move({0, 0}));    // coming back does not make it a press again
  EXPECT_FALSE(drag.timerFired());
}

TEST(TouchLog, ThrottlesScrollAndDragAndStartsOverAboveTheCap) {
  QTemporaryDir dir;
  std::string path = dir.path().toStdString() + "/Wendlow/touch.log";
  // A fixed clock handed to the log makes every timestamp predictable. Advancing t by exactly one
  // second is what lets the second scroll line through.
  auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  {
    TouchLog log(path, [&] { return t; });
    // Scroll and drag lines are each throttled per kind to one a second. Taps are written every
    // time, repeats included.
    log.log("touch.scroll view=List");
    log.log("touch.scroll view=List");  // dropped: under a second
    log.log("touch.drag view=Button");  // its own kind
    log.log("touch.tap view=Button");
    log.log("touch.tap view=Button");  // other kinds are never dropped
    t += std::chrono::milliseconds(1000);
    log.log("touch.scroll view=List");
    log.flush();
  }
  EXPECT_EQ(AtomicFile::read(path),
            "2027-01-15T08:00:00Z touch.scroll view=List\n"
            "2027-01-15T08:00:00Z touch.drag view=Button\n"
            "2027-01-15T08:00:00Z touch.tap view=Button\n"
            "2027-01-15T08:00:00Z touch.tap view=Button\n"
            "2027-01-15T08:00:01Z touch.scroll view=List\n");
  // Each written line is 38 bytes: a 20-character UTC timestamp, a space, the 16-character message
  // and a newline. A file of exactly 512000 bytes is appended to, while one byte more makes the
  // log start over with only the new line.
  for (std::size_t size : {std::size_t(512000), std::size_t(512001)}) {
    AtomicFile::write(path, std::string(size, 'x'));
    TouchLog log(path, [&] { return t; });
    log.log("touch.tap view=X");
    log.flush();
    EXPECT_EQ(std::filesystem::file_size(path), size == 512000 ? 512000u + 38u : 38u) << size;
  }
  // Spaces, punctuation, slashes and dots are dropped, and letters (non-ASCII ones included),
  // underscores and hyphens are kept.
  EXPECT_EQ(TouchLog::cleanName("Wend low!/../Ünï_-x"), "WendlowÜnï_-x");
}

// Lists follow the finger; editable text never does (a finger selects there), read-only text does.
TEST(TouchReady, KineticScrollingStaysOffEditableText) {
  QTemporaryDir dir;
  TouchReady touch("Wendlow", true, true, dir.path().toStdString() + "/touch.log");
  qApp->installEventFilter(&touch);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* list = new QListWidget;
  list->addItems({"a", "b", "c"});
  auto* editor = new QTextEdit;
  auto* reader = new QTextEdit;
  reader->setReadOnly(true);
  // The button sits on the list's viewport so the cases can show that a press on a control inside
  // a scrolling list does not start a drag-scroll.
  auto* button = new QPushButton("Go", list->viewport());
  // The casts give the braced list a single element type, QWidget*, which the range-for needs to
  // deduce.
  for (QWidget* w : {static_cast<QWidget*>(list), static_cast<QWidget*>(editor), static_cast<QWidget*>(reader)})
    layout->addWidget(w);
  window.show();
  QApplication::processEvents();
  struct Case {
    const char* what;
    QWidget* pressed;
    bool scrolls;
  } cases[] = {
      {"a list", list->viewport(), true},           {"a button in the list", button, false},
      {"editable text", editor->viewport(), false}, {"read-only text", reader->viewport(), true},
      {"the window itself", &window, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TouchReady::dragScrolls(c.pressed), c.scrolls) << c.what;
  EXPECT_FALSE(editor->property("wlTouchScroll").toBool()) << "no kinetic grab on editable text";
  EXPECT_TRUE(TouchReady::isEditableText(editor));
  EXPECT_FALSE(TouchReady::isEditableText(reader));
  qApp->removeEventFilter(&touch);
}

TEST(TouchReady, WindowKinds) {
  EXPECT_EQ(TouchReady::windowKind(nullptr), "none");
  QWidget quiet(nullptr, Qt::Tool);
  quiet.setAttribute(Qt::WA_ShowWithoutActivating);
  EXPECT_EQ(TouchReady::windowKind(&quiet), "nonactivating-panel");
  QWidget panel(nullptr, Qt::Tool);
  EXPECT_EQ(TouchReady::windowKind(&panel), "panel");
  // The child reports the kind of its top-level window, and plain is never shown, so it counts as
  // inactive.
  QWidget plain;
  auto* child = new QWidget(&plain);
  EXPECT_EQ(TouchReady::windowKind(child), "inactive") << "a child reports its window";
}

TEST(TapCount, QuickTapsAtOnePlaceCountUp) {
  using namespace std::chrono_literals;
  TapCount taps;
  auto t = std::chrono::steady_clock::time_point(10s);
  // The window is 400 ms from the previous tap. The third tap is 600 ms after the first yet still
  // counts, while the fourth comes 500 ms after the third and starts over. A tap 26 points from
  // the last one also starts over, whereas the second tap's 4.5-point shift does not.
  EXPECT_EQ(taps.tap(t, {10, 10}, 400ms), 1);
  EXPECT_EQ(taps.tap(t + 300ms, {14, 12}, 400ms), 2);
  EXPECT_EQ(taps.tap(t + 600ms, {14, 12}, 400ms), 3);
  EXPECT_EQ(taps.tap(t + 1100ms, {14, 12}, 400ms), 1) << "too late";
  EXPECT_EQ(taps.tap(t + 1200ms, {40, 12}, 400ms), 1) << "elsewhere";
}

// Real touch events through the application: a drag over a list is a scroll line, taps carry the
// window's kind and their click count.
TEST(TouchReady, TouchEventsWriteTheirLines) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/touch.log";
  TouchReady touch("Wendlow", false, true, path);
  qApp->installEventFilter(&touch);
  // The test owns the device it makes; it outlives the window below.
  const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen));
  QPointingDevice* screen = device.get();
  QWidget window;
  window.resize(300, 300);
  auto* list = new QListWidget(&window);
  list->setGeometry(0, 0, 300, 200);
  for (int i = 0; i < 50; ++i) list->addItem(QString("row %1").arg(i));
  // A widget that takes touches itself (one that does not gets mouse events made from them instead).
  struct TouchPad : QWidget {
    using QWidget::QWidget;
    bool event(QEvent* e) override {
      if (e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate || e->type() == QEvent::TouchEnd) {
        e->accept();
        return true;
      }
      return QWidget::event(e);
    }
  };
  auto* pad = new TouchPad(&window);
  pad->setObjectName("pad");
  pad->setAttribute(Qt::WA_AcceptTouchEvents);
  pad->setGeometry(0, 200, 300, 100);
  window.show();
  window.activateWindow();
  // The tap lines checked below expect window=key, so the window must be active before any touch
  // is sent.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  // Taps count up within the double-click interval: long enough that a slow machine still counts.
  const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  // The platform's interval is saved first and restored after the taps, so later tests see the
  // usual value.
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(60000);
  QWidget* viewport = list->viewport();
  // A 90-point upward drag on the list's viewport is logged as a scroll, not a drag. The viewport
  // is a plain QWidget, hence view=QWidget.
  QTest::touchEvent(viewport, screen).press(0, {100, 150}, viewport);
  QTest::touchEvent(viewport, screen).move(0, {100, 120}, viewport);
  QTest::touchEvent(viewport, screen).move(0, {100, 60}, viewport);
  QTest::touchEvent(viewport, screen).release(0, {100, 60}, viewport);
  for (int i = 0; i < 2; ++i) {
    // TouchPad declares no Q_OBJECT, so its class name is QWidget's too. The two quick taps log
    // clicks=1 and then clicks=2.
    QTest::touchEvent(pad, screen).press(0, {20, 20}, pad);
    QTest::touchEvent(pad, screen).release(0, {20, 20}, pad);
  }
  // The filter comes off before the log is flushed and read, so no later event can add lines.
  qApp->removeEventFilter(&touch);
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval);
  touch.flushLog();
  std::string log = AtomicFile::read(path).value_or("");
  EXPECT_NE(log.find(" touch.scroll view=QWidget\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("touch.drag"), std::string::npos) << log;
  EXPECT_NE(log.find(" touch.tap view=QWidget window=key clicks=1\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" touch.tap view=QWidget window=key clicks=2\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace wendlow
