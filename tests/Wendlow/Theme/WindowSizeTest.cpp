#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

#include <cstring>
#include <optional>
#include <vector>

#include "../Core/AppModelFixture.h"
#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Feedback/FeedbackComposerWindow.h"
#include "Wendlow/Theme/WindowSize.h"

namespace wendlow {
namespace {

TEST(WindowSize, TheWantedSizeCutToTheScreenButNotBelowTheMinimum) {
  struct Case {
    const char* name;
    QSize available;
    QMargins frame;
    QSize size, minimum;
    qreal scale = 1;
  };
  const QSize wanted(1120, 720), least(880, 560);
  const std::vector<Case> cases{
      {"room to spare", {1920, 1080}, {}, {1120, 720}, {880, 560}},
      {"1440 by 900 at scale 1.5", {960, 600}, {}, {960, 600}, {880, 560}, 1.5},
      {"1440 by 900 at scale 1.25", {1152, 720}, {}, {1120, 720}, {880, 560}, 1.25},
      {"a laptop with a panel, and a title bar", {1366, 741}, {1, 30, 1, 1}, {1120, 710}, {880, 560}},
      {"a screen narrower than the minimum", {800, 600}, {}, {800, 600}, {800, 560}},
      {"a screen smaller than the minimum both ways", {640, 480}, {2, 2, 2, 2}, {636, 476}, {636, 476}},
      // At a fractional scale a margin of 1 logical pixel may stand for 2 device pixels (2 / 1.5 rounds to 1):
      // 1080 device pixels less 2 + 2 leave 1076, 717 logical pixels (718 would take 1077).
      {"1920 by 1080 at scale 1.5 with a frame", {1280, 720}, {1, 1, 1, 1}, {1120, 717}, {880, 560}, 1.5},
      // 1366 device pixels are 911 logical ones (910.67 rounded), 1 more than they hold at 1.5.
      {"1366 by 768 at scale 1.5 with a frame", {911, 512}, {1, 1, 1, 1}, {908, 509}, {880, 509}, 1.5},
      // 853 logical pixels stand for 1279 or 1280 device pixels; 853 of them would take 1280.
      {"1280 by 720 at scale 1.5 without a frame", {853, 480}, {}, {852, 480}, {852, 480}, 1.5},
      // Integral scales count as before.
      {"1440 by 900 at scale 2 with a frame", {720, 450}, {1, 1, 1, 1}, {718, 448}, {718, 448}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowFit fit = fitWindow(wanted, least, c.available, c.frame, c.scale);
    EXPECT_EQ(fit.size, c.size);
    EXPECT_EQ(fit.minimum, c.minimum);
  }
  // A window that asks for less than its minimum gets the minimum.
  EXPECT_EQ(fitWindow({400, 300}, {460, 560}, {1920, 1080}).size, QSize(460, 560));
}

// The screen of the offscreen platform's configuration file (QT_QPA_PLATFORM "offscreen:configfile=…"), in
// device pixels; none without one.
std::optional<QSize> configuredScreen() {
  const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
  const qsizetype at = platform.indexOf("configfile=");
  if (at < 0) return std::nullopt;
  QFile file(platform.mid(at + qsizetype(std::strlen("configfile="))).section(':', 0, 0));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QJsonObject screen = QJsonDocument::fromJson(file.readAll())["screens"].toArray().first().toObject();
  return QSize(screen["width"].toInt(), screen["height"].toInt());
}

// The real windows, each opened as the app opens it, lie wholly within the screen's available area with their
// frames, at the size they ask for where the screen has room for it, also counted in device pixels. CTest runs it
// again on small screens at scales 1.5 and 2 (1440 by 900 at 1.5 is 960 by 600): there the main window is cut to
// the screen and the composer to the room under its frame.
using WindowSizeOnScreen = testing::AppModelTest;

TEST_F(WindowSizeOnScreen, EveryWindowOpensWithinTheScreen) {
  auto model = makeModel();
  MacScenes scenes(*model);
  MacMainWindow* main = scenes.openMainWindow();
  scenes.openSettings();
  FeedbackComposerWindow::open(FeedbackIntent::idea, std::nullopt);
  QWidget* settings = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "settings") settings = w;
  ASSERT_TRUE(settings);
  QWidget* composer = FeedbackComposerWindow::current();
  ASSERT_TRUE(composer);
  QCoreApplication::processEvents();

  struct Window {
    const char* name;
    QWidget* window;
    QSize wanted, minimum;
    bool fixed;
  };
  for (const Window& w :
       std::vector<Window>{{"main", main, MacScenes::defaultMainSize, MacScenes::minimumMainSize, false},
                           {"settings", settings, {500, 480}, {500, 480}, true},
                           {"composer", composer, {460, 580}, {460, 560}, true}}) {
    SCOPED_TRACE(w.name);
    const QRect area = w.window->screen()->availableGeometry();
    const QRect frame = w.window->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " on " << area.width() << "x" << area.height();
    const QSize margins = frame.size() - w.window->size();
    const QSize room = area.size() - margins;
    // Where the screen is short, cut to the room only as far as device pixels need (a pixel or two at 1.5).
    const QSize size = w.window->size(), fitted = w.wanted.boundedTo(room);
    EXPECT_LE(size.width(), fitted.width());
    EXPECT_LE(size.height(), fitted.height());
    EXPECT_GE(size.width(), fitted.width() - 2);
    EXPECT_GE(size.height(), fitted.height() - 2);
    // In device pixels: Qt makes the window qRound(size * scale) pixels large, and the offscreen platform's frame
    // is 2 device pixels a side (which a scale of 1.5 reports as 1 logical pixel).
    if (const std::optional<QSize> screen = configuredScreen()) {
      const qreal scale = w.window->devicePixelRatioF();
      const QSize device(qRound(size.width() * scale) + 4, qRound(size.height() * scale) + 4);
      EXPECT_LE(device.width(), screen->width()) << "with its frame " << device.width() << " device pixels wide";
      EXPECT_LE(device.height(), screen->height()) << "with its frame " << device.height() << " device pixels high";
    }
    EXPECT_GE(w.window->width(), std::min(w.minimum.width(), room.width() - 2));
    EXPECT_GE(w.window->height(), std::min(w.minimum.height(), room.height() - 2));
    if (w.fixed) {
      EXPECT_EQ(w.window->minimumSize(), w.window->maximumSize()) << "not resizable";
    }
  }
  delete composer;
}

}  // namespace
}  // namespace wendlow
