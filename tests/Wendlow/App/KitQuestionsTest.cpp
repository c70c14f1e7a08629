// The questions and notices the app opens over its windows (the sign-out question, About, the menu's notices) are
// the kit's dialogs in the appearance of the window they come over, with what there is to read as their title.
#include "WendlowKit/Coding/Json.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "../Core/AppModelFixture.h"
#include "OpenKitCard.h"
#include "VUZavoVid/Dialog.h"
#include "Wendlow/App/MacCommands.h"
#include "Wendlow/Core/ErrorText.h"
#include "Wendlow/Settings/MacSettingsView.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/MenuKitBridge.h"
#include "WendlowBuildConfig.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {
namespace {

using vuzavovid::VQDialogCard;

QLabel* shownLabel(VQDialogCard* card, const QString& text) {
  for (QLabel* label : card->findChildren<QLabel*>())
    if (label->isVisible() && label->text() == text) return label;
  return nullptr;
}

struct NoScenes final : SceneCommands {
  void openSettings() override {}
  void openShortcuts() override {}
  void newMainWindow() override {}
};

class KitQuestionsTest : public testing::AppModelTest {
 public:
  /// The settings window signed in, in `theme`, with "Sign Out" clicked.
  std::unique_ptr<QWidget> signOut(ThemeSetting theme) {
    vault->stored = testing::session("tok");
    AppModel* model = models.emplace_back(makeModel()).get();
    SettingsEnvironment e;
    e.usageDefaults = &defaults();
    auto view = std::make_unique<MacSettingsView>(*model, e);
    applyAppearance(view.get(), theme);
    view->show();
    view->setTab("account");
    view->signOutButton()->click();
    return view;
  }
  /// A main window with the app's menus, in `theme`, with the menu item `title` chosen.
  std::unique_ptr<QWidget> menu(ThemeSetting theme, const QString& title) {
    AppModel* model = models.emplace_back(makeModel()).get();
    auto window = std::make_unique<QMainWindow>();
    applyAppearance(window.get(), theme);
    window->show();
    MacCommands::install(*window, *model, scenes, [] { return nullptr; });
    trigger(*window, title);
    return window;
  }

 protected:
  NoScenes scenes;
  std::vector<std::unique_ptr<AppModel>> models;
  void TearDown() override {
    UrlOpener::setLauncherForTesting({});
    AppModelTest::TearDown();
  }
  // Triggers the menu item `title` of a main window in `theme`.
  static void trigger(QMainWindow& window, const QString& title) {
    for (QAction* a : window.menuBar()->findChildren<QAction*>())
      if (a->text() == title) return a->trigger();
    ADD_FAILURE() << "no menu item " << title.toStdString();
  }
};

// Each question or notice: its title as the card's title line, and the card drawn as the window it comes over is
// (a dark panel with light ink in Midnight, the other way round in Daylight).
TEST_F(KitQuestionsTest, QuestionsAndNoticesAreKitDialogsInTheWindowsAppearance) {
  UrlOpener::setLauncherForTesting([](const std::string&) { return false; });  // nothing opens
  struct Case {
    const char* name;
    QString title;
    std::function<std::unique_ptr<QWidget>(KitQuestionsTest&, ThemeSetting)> open;
  };
  const Case cases[] = {
      {"sign-out question", "Sign out of Wendlow?",
       [](KitQuestionsTest& t, ThemeSetting theme) { return t.signOut(theme); }},
      {"About", "Wendlow for Linux",
       [](KitQuestionsTest& t, ThemeSetting theme) { return t.menu(theme, "About Wendlow"); }},
      {"a menu notice", QString::fromStdString(openerFailureSentence()),
       [](KitQuestionsTest& t, ThemeSetting theme) { return t.menu(theme, "Open on the Web"); }},
  };
  for (const Case& c : cases) {
    for (ThemeSetting theme : {ThemeSetting::daylight, ThemeSetting::midnight}) {
      const bool dark = theme == ThemeSetting::midnight;
      SCOPED_TRACE(std::string(c.name) + (dark ? " in Midnight" : " in Daylight"));
      std::unique_ptr<QWidget> window = c.open(*this, theme);
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      VQDialogCard* card = testing::openKitCard();
      ASSERT_NE(card, nullptr);
      EXPECT_EQ(card->content().title, c.title);
      QLabel* title = shownLabel(card, c.title);
      ASSERT_NE(title, nullptr) << "the title is not the card's title line";
      EXPECT_EQ(title->textFormat(), Qt::PlainText);
      // The card's panel beside its title line, and the ink of that line.
      const QImage picture = card->grab().toImage();
      const QPoint inside(int(VQDialogCard::margin) + 6, title->mapTo(card, title->rect().center()).y());
      const QColor panel = picture.pixelColor(inside * picture.devicePixelRatio());
      const QColor ink = title->palette().color(QPalette::WindowText);
      EXPECT_EQ(panel.lightnessF() < 0.4, dark) << panel.name().toStdString();
      EXPECT_EQ(ink.lightnessF() > 0.6, dark) << ink.name().toStdString();
      EXPECT_GE(MenuKitBridge::contrastRatio(ink, panel), 4.5)
          << ink.name().toStdString() << " on " << panel.name().toStdString();
      card->button(VQDialogCard::Slot::confirm)->click();
      window.reset();
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
  }
}

TEST_F(KitQuestionsTest, AboutShowsTheVersionAndBuild) {
  const vuzavovid::VQDialogContent about = MacCommands::aboutContent();
  EXPECT_EQ(about.title, "Wendlow for Linux");
  EXPECT_EQ(about.message, QString("Version %1 (%2)").arg(WENDLOW_SHORT_VERSION, WENDLOW_BUILD_NUMBER));
  EXPECT_FALSE(about.cancelLabel());  // a notice: one "OK"

  QMainWindow window;
  window.show();
  MacCommands::showAbout(&window);
  VQDialogCard* card = testing::openKitCard();
  ASSERT_NE(card, nullptr);
  bool versionShown = false;
  for (QWidget* w : card->findChildren<QWidget*>())
    if (w->isVisible() && w->property("text").toString().contains(WENDLOW_SHORT_VERSION)) versionShown = true;
  // The message paragraph may draw its text itself: it is the card's message either way.
  EXPECT_TRUE(versionShown || card->content().message.contains(WENDLOW_SHORT_VERSION));
  card->button(VQDialogCard::Slot::confirm)->click();
}

// "Stay Signed In" keeps the session; "Sign Out" ends it (the question answered through the kit's buttons).
TEST_F(KitQuestionsTest, TheSignOutQuestionIsAnsweredByItsButtons) {
  vault->stored = testing::session("tok");
  auto model = makeModel();
  SettingsEnvironment e;
  e.usageDefaults = &defaults();
  MacSettingsView view(*model, e);
  view.show();
  view.setTab("account");
  view.signOutButton()->click();
  VQDialogCard* card = testing::openKitCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->button(VQDialogCard::Slot::cancel)->text(), "Stay Signed In");
  card->button(VQDialogCard::Slot::cancel)->click();
  EXPECT_TRUE(model->session());
  EXPECT_FALSE(view.confirmSignOut());
  view.signOutButton()->click();
  card = testing::openKitCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->button(VQDialogCard::Slot::confirm)->text(), "Sign Out");
  card->button(VQDialogCard::Slot::confirm)->click();
  EXPECT_FALSE(model->session());
}

}  // namespace
}  // namespace wendlow
