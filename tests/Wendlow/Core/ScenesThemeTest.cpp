/*
 * Checks that every window MacScenes opens follows the model's theme setting, that the settings
 * window is placed centred over the main window and kept on the screen, and that opening the first
 * main window installs a feedback token provider, which yields no token while signed out.
 */
#include <QApplication>

#include <vector>

#include "AppModelFixture.h"
#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Core/FeedbackToken.h"
#include "Wendlow/Theme/AppPalette.h"

namespace wendlow {
namespace {

using ScenesTest = testing::AppModelTest;

TEST_F(ScenesTest, EveryWindowFollowsTheThemeSetting) {
  auto model = makeModel();
  MacScenes scenes(*model);
  model->setThemeSetting(ThemeSetting::midnight);
  MacMainWindow* main = scenes.openMainWindow();
  scenes.openSettings();
  scenes.openShortcuts();
  std::vector<QWidget*> windows{main};
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "settings" || w->objectName() == "shortcuts") windows.push_back(w);
  // The main window plus the settings and shortcuts windows, found by object name among the
  // top-level widgets.
  ASSERT_EQ(windows.size(), 3u);
  for (QWidget* w : windows) EXPECT_EQ(appearanceOf(w), Appearance::dark) << w->objectName().toStdString();
  model->setThemeSetting(ThemeSetting::daylight);
  for (QWidget* w : windows) EXPECT_EQ(appearanceOf(w), Appearance::light) << w->objectName().toStdString();
}

TEST_F(ScenesTest, SettingsOpensCentredOverTheMainWindow) {
  struct Case {
    QRect host;
    QSize size;
    QRect screen;
    QPoint expected;
  };
  // Example, first case: the host centre (660, 410) minus half the size (250, 240) gives (410,
  // 170); the second is clamped from x -210 to 0, the third from (1690, 940) to (1420, 600) on the
  // screen.
  for (const Case& c : std::vector<Case>{
           {{100, 50, 1120, 720}, {500, 480}, {0, 0, 1920, 1080}, {410, 170}},
           {{-400, 50, 880, 560}, {500, 480}, {0, 0, 1920, 1080}, {0, 90}},  // kept on the screen
           {{1500, 900, 880, 560}, {500, 480}, {0, 0, 1920, 1080}, {1420, 600}},
           {{100, 50, 1120, 720}, {500, 480}, {}, {410, 170}},  // no screen known: centred alone
       })
    EXPECT_EQ(MacScenes::placedOver(c.host, c.size, c.screen), c.expected) << c.host.x() << "," << c.host.y();

  auto model = makeModel();
  MacScenes scenes(*model);
  MacMainWindow* main = scenes.openMainWindow();
  main->setGeometry(0, 0, 880, 560);
  // Lets the new geometry be handled before settings is placed over it.
  QCoreApplication::processEvents();
  scenes.openSettings();
  QWidget* settings = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "settings") settings = w;
  ASSERT_TRUE(settings);
  const QPoint offset = settings->frameGeometry().center() - main->frameGeometry().center();
  EXPECT_LE(offset.manhattanLength(), 8) << "settings at " << settings->x() << "," << settings->y();
}

TEST_F(ScenesTest, FirstMainWindowInstallsTheFeedbackTokenProvider) {
  // Clears any provider first, so the assertion below can only pass through openMainWindow; the
  // install at the end clears it again for later tests.
  FeedbackToken::install({});
  auto model = makeModel();
  MacScenes scenes(*model);
  scenes.openMainWindow();
  ASSERT_TRUE(FeedbackToken::provider());
  EXPECT_FALSE(QCoro::waitFor(FeedbackToken::provider()())) << "signed out: no token";
  FeedbackToken::install({});
}

}  // namespace
}  // namespace wendlow
