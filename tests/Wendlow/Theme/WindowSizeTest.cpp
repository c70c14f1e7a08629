#include <QApplication>
#include <QScreen>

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
  };
  const QSize wanted(1120, 720), least(880, 560);
  const std::vector<Case> cases{
      {"room to spare", {1920, 1080}, {}, {1120, 720}, {880, 560}},
      {"1440 by 900 at scale 1.5", {960, 600}, {}, {960, 600}, {880, 560}},
      {"1440 by 900 at scale 1.25", {1152, 720}, {}, {1120, 720}, {880, 560}},
      {"a laptop with a panel, and a title bar", {1366, 741}, {1, 30, 1, 1}, {1120, 710}, {880, 560}},
      {"a screen narrower than the minimum", {800, 600}, {}, {800, 600}, {800, 560}},
      {"a screen smaller than the minimum both ways", {640, 480}, {2, 2, 2, 2}, {636, 476}, {636, 476}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowFit fit = fitWindow(wanted, least, c.available, c.frame);
    EXPECT_EQ(fit.size, c.size);
    EXPECT_EQ(fit.minimum, c.minimum);
  }
  // A window that asks for less than its minimum gets the minimum.
  EXPECT_EQ(fitWindow({400, 300}, {460, 560}, {1920, 1080}).size, QSize(460, 560));
}

// The real windows, each opened as the app opens it, lie wholly within the screen's available area with their
// frames, at the size they ask for where the screen has room for it. Also run on a 1440 by 900 screen at scale 1.5
// (960 by 600): there the main window is cut to the screen and the composer to the room under its frame.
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
    EXPECT_EQ(w.window->size(), w.wanted.boundedTo(room));
    EXPECT_GE(w.window->width(), std::min(w.minimum.width(), room.width()));
    EXPECT_GE(w.window->height(), std::min(w.minimum.height(), room.height()));
    if (w.fixed) {
      EXPECT_EQ(w.window->minimumSize(), w.window->maximumSize()) << "not resizable";
    }
  }
  delete composer;
}

}  // namespace
}  // namespace wendlow
