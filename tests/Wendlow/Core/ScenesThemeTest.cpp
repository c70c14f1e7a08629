#include <QApplication>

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
  ASSERT_EQ(windows.size(), 3u);
  for (QWidget* w : windows) EXPECT_EQ(appearanceOf(w), Appearance::dark) << w->objectName().toStdString();
  model->setThemeSetting(ThemeSetting::daylight);
  for (QWidget* w : windows) EXPECT_EQ(appearanceOf(w), Appearance::light) << w->objectName().toStdString();
}

TEST_F(ScenesTest, FirstMainWindowInstallsTheFeedbackTokenProvider) {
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
