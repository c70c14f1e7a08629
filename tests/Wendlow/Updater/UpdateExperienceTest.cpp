// The update experience offscreen: the Software Update menu, the card rule, the toast, the deferral
// rule and the self-check, against the real settings store in a scratch home.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Updater/UpdaterSetup.h"
#include "Wendlow/Updater/VQUpdateCard.h"
#include "Wendlow/Updater/VQUpdateExperience.h"
#include "Wendlow/Updater/VQUpdateSoftwareUpdateMenu.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Update/VQUpdate.h"
#include "tests/WendlowKit/Platform/ScratchFolders.h"

namespace wendlow {
namespace {

using Toggle = VQUpdateSoftwareUpdateMenu::Toggle;

class UpdateExperience : public ::testing::Test {
 protected:
  void SetUp() override {
    VQUpdate::resetForTesting();
    VQUpdateExperience::adopt(QStringLiteral("Wendlow"), std::nullopt, QColor(47, 93, 110), nullptr, false);
    // Adoption ran once for the process; its hooks are installed again on the reset updater.
    VQUpdate::shouldDeferInstall = [] { return VQUpdateExperience::shouldDefer(); };
  }
  void TearDown() override {
    VQUpdateExperience::dismissCard();
    VQUpdateExperience::closeToast();
    QApplication::processEvents();
    VQUpdateExperience::setReadingsForTesting(nullptr, nullptr);
    VQUpdate::resetForTesting();
  }
  static Appcast entry(std::string version, bool critical = false) {
    Appcast e;
    e.version = std::move(version);
    e.notes = "Faster <b>sync</b>\n& fixes";
    e.notesURL = "https://example.com/notes";
    e.critical = critical;
    return e;
  }
  testing::ScratchFolders scratch;
};

TEST_F(UpdateExperience, SoftwareUpdateMenuReadsAndWritesTheSettings) {
  QMenu* menu = VQUpdateSoftwareUpdateMenu::build(QStringLiteral("Wendlow"));
  QList<QAction*> items;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) items << a;
  ASSERT_EQ(items.size(), 5);
  EXPECT_EQ(items[0]->text(), "Automatically keep Wendlow up to date");
  EXPECT_EQ(items[4]->text(), "Install updates silently, even while I'm using Wendlow");
  // A fresh install: every switch on but the silent one.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(items[i]->isChecked()) << i;
  EXPECT_FALSE(items[4]->isChecked());

  items[2]->trigger();  // "Automatically download updates"
  EXPECT_EQ(VQUpdate::defaults().boolean("VQUpdateAutoDownload"), false);
  EXPECT_FALSE(items[0]->isChecked());  // the master switch follows
  items[2]->trigger();
  items[0]->trigger();  // master off: three keys, the silent one untouched
  for (const char* key : {"VQUpdateAutoCheck", "VQUpdateAutoDownload", "VQUpdateAutoInstall"})
    EXPECT_EQ(VQUpdate::defaults().boolean(key), false) << key;
  EXPECT_FALSE(VQUpdate::defaults().contains("VQUpdateSilentWhenActive"));
  // A change made elsewhere shows the next time the menu opens.
  VQUpdate::defaults().setBool("VQUpdateSilentWhenActive", true);
  Q_EMIT menu->aboutToShow();
  EXPECT_TRUE(items[4]->isChecked());
  delete menu;
}

TEST_F(UpdateExperience, MenuInsertionHappensOnceInTheRightPlace) {
  auto titles = [](QMenu* m) {
    QStringList out;
    for (QAction* a : m->actions()) out << a->text();
    return out;
  };
  QMenuBar withAbout;
  QMenu* app = withAbout.addMenu("App");
  app->addAction("About Probe");
  app->addAction("Quit");
  VQUpdateSoftwareUpdateMenu::insertInto(&withAbout, "Wendlow");
  VQUpdateSoftwareUpdateMenu::insertInto(&withAbout, "Wendlow");
  EXPECT_EQ(titles(app), (QStringList{"About Probe", "Check for Updates\u2026", "Software Update", "Quit"}));

  QMenuBar withCheck;
  QMenu* app2 = withCheck.addMenu("App");
  app2->addAction("Check for Updates\u2026");
  app2->addAction("Quit");
  VQUpdateSoftwareUpdateMenu::insertInto(&withCheck, "Wendlow");
  EXPECT_EQ(titles(app2), (QStringList{"Check for Updates\u2026", "Software Update", "Quit"}));

  QMenuBar bare;
  QMenu* app3 = bare.addMenu("App");
  app3->addAction("Quit");
  VQUpdateSoftwareUpdateMenu::insertInto(&bare, "Wendlow");
  EXPECT_EQ(titles(app3), (QStringList{"Check for Updates\u2026", "Software Update", "Quit"}));
}

TEST_F(UpdateExperience, CardRule) {
  auto& shown = DefaultsStore::standard();
  // Nothing staged and not forced: no card, no record.
  VQUpdateExperience::showCard("2.0", false, false);
  EXPECT_FALSE(VQUpdateExperience::cardPanel());
  EXPECT_FALSE(shown.contains(VQUpdateExperience::cardShownVersionKey));

  VQUpdate::markReady("/nonexistent/Wendlow", entry("2.0"));
  VQUpdateExperience::showCard("2.0", false, false);
  VQUpdateCardPanel* card = VQUpdateExperience::cardPanel();
  ASSERT_TRUE(card);
  EXPECT_EQ(shown.string(VQUpdateExperience::cardShownVersionKey), "2.0");
  auto* body = card->findChild<QLabel*>("body");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->textFormat(), Qt::PlainText);
  EXPECT_EQ(body->text(), "Faster <b>sync</b>\n& fixes");
  EXPECT_EQ(card->findChild<QLabel*>("title")->text(), "Wendlow 2.0 is ready");
  EXPECT_TRUE(card->findChild<QPushButton*>("later"));
  card->grab().save("update-card.png");  // an artefact in the build tree, for a person to look at
  // A second request while a card is up is dropped; a preview too.
  VQUpdateExperience::showCard("2.1", false, false);
  VQUpdateExperience::showCard("9.9.9", true, false);
  EXPECT_EQ(VQUpdateExperience::cardPanel(), card);
  card->findChild<QPushButton*>("later")->click();
  EXPECT_FALSE(VQUpdateExperience::cardPanel());

  // The same version does not come back; a new one does.
  VQUpdateExperience::showCard("2.0", false, false);
  EXPECT_FALSE(VQUpdateExperience::cardPanel());
  VQUpdate::markReady("/nonexistent/Wendlow", entry("2.1"));
  VQUpdateExperience::showCard("2.1", false, false);
  ASSERT_TRUE(VQUpdateExperience::cardPanel());
  // The switch writes the silent setting at once.
  VQUpdateExperience::cardPanel()->findChild<QCheckBox*>("silent")->setChecked(true);
  EXPECT_EQ(VQUpdate::defaults().boolean("VQUpdateSilentWhenActive"), true);
  VQUpdateExperience::dismissCard();

  // A critical build comes back for the same version, offers no "Later", and Escape still dismisses it.
  VQUpdate::markReady("/nonexistent/Wendlow", entry("2.1", true));
  VQUpdateExperience::showCard("2.1", false, false);
  card = VQUpdateExperience::cardPanel();
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->findChild<QPushButton*>("later"));
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(card, &escape);
  EXPECT_FALSE(VQUpdateExperience::cardPanel());

  // A preview neither reads nor writes the shown version.
  shown.remove(VQUpdateExperience::cardShownVersionKey);
  VQUpdateExperience::showCard("9.9.9", true, false);
  EXPECT_TRUE(VQUpdateExperience::cardPanel());
  EXPECT_FALSE(shown.contains(VQUpdateExperience::cardShownVersionKey));
}

// A screen reader meets the card as its news: a dialog named "<app> <version> is ready" and described by its body,
// the app's icon not read, and the focus on the first action ("Later", or "Update Now" where it is the only one).
TEST_F(UpdateExperience, ReadersMeetTheCardByItsNewsAndItsFirstAction) {
  QPixmap mark(64, 64);
  mark.fill(Qt::darkCyan);
  QIcon saved = QApplication::windowIcon();
  QApplication::setWindowIcon(QIcon(mark));
  struct Case {
    bool critical;
    const char* version;
    const char* focused;
  };
  for (Case c : {Case{false, "9.9.9", "later"}, Case{true, "4.0", "updateNow"}}) {
    SCOPED_TRACE(c.version);
    if (c.critical) {
      VQUpdate::markReady("/nonexistent/Wendlow", entry(c.version, true));
      VQUpdateExperience::showCard(c.version, false, false);
    } else {
      VQUpdateExperience::showCard(c.version, true, false);
    }
    VQUpdateCardPanel* card = VQUpdateExperience::cardPanel();
    ASSERT_TRUE(card);
    card->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(card));
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focused);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::Dialog);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Wendlow %1 is ready").arg(c.version));
    EXPECT_EQ(read->text(QAccessible::Description), card->findChild<QLabel*>("body")->text());
    auto* icon = card->findChild<QLabel*>("icon");
    ASSERT_TRUE(icon);
    QAccessibleInterface* iconRead = QAccessible::queryAccessibleInterface(icon);
    ASSERT_TRUE(iconRead);
    EXPECT_TRUE(iconRead->state().invisible);
    EXPECT_TRUE(iconRead->text(QAccessible::Name).isEmpty());
    VQUpdateExperience::dismissCard();
    QApplication::processEvents();
  }
  QApplication::setWindowIcon(saved);
}

TEST_F(UpdateExperience, ToastComesOnceAndCloses) {
  VQUpdateExperience::showToast("Wendlow", "2.0", std::nullopt);
  VQUpdateExperience::showToast("Wendlow", "2.1", std::nullopt);
  QApplication::processEvents();
  VQUpdateToastView* toast = VQUpdateExperience::toastPanel();
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->findChild<QLabel*>("text")->text(), "Wendlow updated to 2.0");
  toast->grab().save("update-toast.png");
  EXPECT_FALSE(toast->findChild<QPushButton*>("close")->accessibleName().isEmpty());
  // The app's icon is for the eye: the text says what was updated.
  ASSERT_TRUE(toast->findChild<QLabel*>("icon"));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(toast->findChild<QLabel*>("icon"))->state().invisible);
  toast->findChild<QPushButton*>("close")->click();
  EXPECT_FALSE(VQUpdateExperience::toastPanel());
}

TEST_F(UpdateExperience, CardAndToastTakeTheirLookFromTheApp) {
  // The app's icon, and no minimize, maximize or close button of the window manager.
  QPixmap mark(64, 64);
  mark.fill(Qt::darkCyan);
  QIcon saved = QApplication::windowIcon();
  QApplication::setWindowIcon(QIcon(mark));
  QMainWindow host;
  host.resize(800, 600);
  applyAppearance(&host, ThemeSetting::daylight);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  VQUpdate::markReady("/nonexistent/Wendlow", entry("3.0"));
  VQUpdateExperience::showCard("3.0", false, false);
  VQUpdateCardPanel* before = VQUpdateExperience::cardPanel();
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->findChild<QLabel*>("icon"));
  // No frame of the window manager's: window managers draw their buttons and resize edges on a
  // titled frame whatever the hints ask, but never on a frameless window.
  EXPECT_TRUE(before->windowFlags() & Qt::FramelessWindowHint);

  // Colours follow the host's appearance, for a card built before the switch and one built after.
  auto expectLook = [](QWidget* w, Appearance a, const char* label) {
    EXPECT_EQ(w->palette().color(QPalette::Window), AppPalette::bg().resolve(a)) << label;
    QColor ink = a == Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.68f) : QColor::fromRgbF(0, 0, 0, 0.66f);
    for (const char* name : {"body", "silent"}) {
      auto* child = w->findChild<QWidget*>(name);
      if (!child) continue;
      EXPECT_EQ(child->palette().color(QPalette::WindowText), ink) << label << " " << name;
    }
  };
  expectLook(before, Appearance::light, "daylight");
  applyAppearance(&host, ThemeSetting::midnight);
  QApplication::processEvents();
  expectLook(before, Appearance::dark, "built before the switch");
  VQUpdateExperience::dismissCard();
  VQUpdate::markReady("/nonexistent/Wendlow", entry("3.1"));
  VQUpdateExperience::showCard("3.1", false, false);
  ASSERT_TRUE(VQUpdateExperience::cardPanel());
  expectLook(VQUpdateExperience::cardPanel(), Appearance::dark, "built after the switch");
  applyAppearance(&host, ThemeSetting::daylight);
  QApplication::processEvents();
  expectLook(VQUpdateExperience::cardPanel(), Appearance::light, "switched back");
  VQUpdateExperience::dismissCard();

  // The toast, over the same window.
  applyAppearance(&host, ThemeSetting::midnight);
  VQUpdateExperience::showToast("Wendlow", "3.1", QStringLiteral("https://example.com/notes"));
  QApplication::processEvents();
  VQUpdateToastView* toast = VQUpdateExperience::toastPanel();
  ASSERT_TRUE(toast);
  EXPECT_TRUE(toast->findChild<QLabel*>("icon"));
  EXPECT_EQ(toast->palette().color(QPalette::Window), AppPalette::bg().dark);
  EXPECT_EQ(toast->findChild<QPushButton*>("close")->palette().color(QPalette::ButtonText),
            QColor::fromRgbF(1, 1, 1, 0.68f));
  applyAppearance(&host, ThemeSetting::daylight);
  QApplication::processEvents();
  EXPECT_EQ(toast->palette().color(QPalette::Window), AppPalette::bg().light);
  EXPECT_EQ(toast->findChild<QPushButton*>("close")->palette().color(QPalette::ButtonText),
            QColor::fromRgbF(0, 0, 0, 0.66f));
  VQUpdateExperience::closeToast();
  QApplication::setWindowIcon(saved);
}

// Notes too long for the screen scroll in the card, and the keyboard reaches them: they are a stop of Tab, where
// Page Down scrolls them, and Page Down scrolls them from the card's buttons too. Notes that fit are no stop.
TEST_F(UpdateExperience, NotesThatScrollAreReachedByTheKeyboard) {
  struct Case {
    const char* name;
    int lines;
    bool scrolls;
  };
  for (Case c : {Case{"taller than the screen", 300, true}, Case{"short", 2, false}}) {
    SCOPED_TRACE(c.name);
    QStringList lines;
    for (int i = 1; i <= c.lines; ++i) lines << QStringLiteral("Line %1 of what changed.").arg(i);
    VQUpdateCardContent content;
    content.appName = "Wendlow";
    content.version = "2.5";
    content.notes = lines.join('\n');
    content.accent = AppPalette::accent().light;
    VQUpdateCardPanel card(content, nullptr);
    card.show();
    card.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    auto* notes = card.findChild<QScrollArea*>("notesScroll");
    ASSERT_TRUE(notes);
    QScrollBar* bar = notes->verticalScrollBar();
    ASSERT_EQ(bar->maximum() > 0, c.scrolls);

    ASSERT_EQ(QApplication::focusWidget()->objectName(), "later");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_EQ(bar->value() > 0, c.scrolls) << "Page Down on \"Later\"";
    bar->setValue(0);

    QStringList stops;
    for (int i = 0; i < 6; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      stops << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(stops.contains("notesScroll"), c.scrolls) << stops.join(", ").toStdString();
    if (!c.scrolls) continue;
    for (int i = 0; i < 6 && QApplication::focusWidget() != notes; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), notes);
    QTest::keyClick(notes, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->pageStep());
    QTest::keyClick(notes, Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(notes)->text(QAccessible::Name).isEmpty());
  }
}

// The card as a person sees it: 380 wide and as high as its content, with no size to drag to; the title
// on one line; sizes in the app's points (one pixel each), the body no larger than its link; and the
// app's icon even where no icon is installed (a run from the build tree).
TEST_F(UpdateExperience, CardHasOneSizeAppSizedTextAndTheAppIcon) {
  ASSERT_TRUE(QApplication::windowIcon().isNull());
  for (const auto& notes : {std::optional<QString>(), std::optional<QString>("Faster sync of large trips.")}) {
    VQUpdateCardContent content;
    content.appName = "Wendlow";
    content.version = "2.4.1";
    content.notes = notes;
    content.notesURL = "https://wendlow.example/releases/2.4.1";
    content.accent = AppPalette::accent().light;
    VQUpdateCardPanel card(content, nullptr);
    applyAppearance(&card, ThemeSetting::daylight);
    card.show();
    QApplication::processEvents();
    EXPECT_EQ(card.size(), QSize(380, card.layout()->totalHeightForWidth(380)));
    EXPECT_EQ(card.minimumSize(), card.maximumSize());
    auto* icon = card.findChild<QLabel*>("icon");
    ASSERT_TRUE(icon);
    EXPECT_FALSE(icon->pixmap().isNull());
    auto* title = card.findChild<QLabel*>("title");
    EXPECT_EQ(title->text(), "Wendlow 2.4.1 is ready");
    EXPECT_EQ(title->font().pixelSize(), 20);
    EXPECT_LE(title->heightForWidth(title->width()), QFontMetrics(title->font()).height() + 1) << "wraps";
    auto* body = card.findChild<QLabel*>("body");
    auto* link = card.findChild<QPushButton*>("notes");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->font().pixelSize(), 12);
    EXPECT_LE(body->font().pixelSize(), link->font().pixelSize());
    EXPECT_GE(body->font().pixelSize(), 12);
    EXPECT_LT(card.findChild<QCheckBox*>("silent")->font().pixelSize(), body->font().pixelSize());
    EXPECT_EQ(card.findChild<QPushButton*>("updateNow")->font().pixelSize(), 13);
    // "See what's new" is a link: its text alone, in the accent. "Later" is a button as tall as "Update Now".
    ASSERT_TRUE(qobject_cast<LinkButton*>(link));
    EXPECT_EQ(qobject_cast<LinkButton*>(link)->currentColor(), AppPalette::accent().light);
    EXPECT_LE(link->sizeHint().width(), QFontMetrics(link->font()).horizontalAdvance("See what's new") + 2);
    if (auto* later = card.findChild<QPushButton*>("later")) {
      const QPushButton* now = card.findChild<QPushButton*>("updateNow");
      EXPECT_GE(later->height(), now->height() - 1);
      EXPECT_GE(later->width(), QFontMetrics(later->font()).horizontalAdvance("Later") + 2 * 18);
    }
  }
}

TEST_F(UpdateExperience, DeferralFollowsUseIdleAndDisplay) {
  std::optional<double> idle = 2;
  bool held = false;
  VQUpdateExperience::setReadingsForTesting([&idle] { return idle; }, [&held] { return held; });
  auto defers = [](bool inUse) {
    {
      std::lock_guard l(VQUpdateExperience::snapshotLock);
      VQUpdateExperience::inUse = inUse;
    }
    return VQUpdateExperience::shouldDefer();
  };
  EXPECT_TRUE(defers(true));
  EXPECT_FALSE(defers(false));
  idle = 960;
  EXPECT_FALSE(defers(true));
  held = true;
  EXPECT_TRUE(defers(true));
  idle = 3700;
  EXPECT_FALSE(defers(true));
  idle = std::nullopt;  // unreadable: the install waits
  EXPECT_TRUE(defers(true));

  // A newer build on disk while automatic install is off: neither card nor relaunch.
  VQUpdate::defaults().setBool("VQUpdateAutoInstall", false);
  VQUpdateExperience::newerBuildInstalled("2.0 (20)");
  EXPECT_FALSE(VQUpdateExperience::cardPanel());
}

TEST_F(UpdateExperience, SelfCheckPassesAndRestoresTheSilentSetting) {
  VQUpdate::defaults().setBool("VQUpdateSilentWhenActive", true);
  EXPECT_EQ(VQUpdateExperience::runSelfTest(), QStringList());
  EXPECT_EQ(VQUpdate::defaults().boolean("VQUpdateSilentWhenActive"), true);
  // Without the deferral hook the check says so.
  VQUpdate::shouldDeferInstall = [] { return false; };
  QStringList failures = VQUpdateExperience::runSelfTest();
  EXPECT_TRUE(failures.contains("in use, but shouldDeferInstall reads false (hook not wired to the snapshot)"));
}

TEST(UpdaterSetupOverrides, OnlyALoopbackFeedReplacesTheFeed) {
  EXPECT_EQ(UpdaterSetup::feedOverride("http://127.0.0.1:8123/feed/"), "http://127.0.0.1:8123/feed");
  EXPECT_EQ(UpdaterSetup::feedOverride("https://[::1]:9/"), "https://[::1]:9");
  for (const char* ignored :
       {"", "https://updates.example.com", "http://localhost:9", "http://127.0.0.1@evil.example/",
        "http://evil.example/127.0.0.1", "file:///tmp/feed", "http://127.0.0.1:9/?x=1", "ftp://127.0.0.1/"})
    EXPECT_FALSE(UpdaterSetup::feedOverride(ignored)) << ignored;
  EXPECT_FALSE(UpdaterSetup::feedOverride(nullptr));
}

TEST(UpdaterSetupOverrides, TheRelaunchedAppGetsTheEnvironmentItStartedWith) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  auto kept = UpdaterSetup::relaunchEnvironment(
      {"QT_IM_MODULE=ibus", "XMODIFIERS=@im=ibus", "LANGUAGE=de:en", "LC_TIME=de_DE.UTF-8", "WL_API_ORIGIN=http://x",
       "VQ_BACKGROUND_LAUNCH=1", "VQ_FOREGROUND_LAUNCH=1", "WENDLOW_LOGIN_LAUNCH=1", "DESKTOP_STARTUP_ID=s",
       "XDG_ACTIVATION_TOKEN=t", "odd-name=1", "1ST=2", "=x", "no equals", "EMPTY=", "LANGUAGE=again", "LINES=a\nb'c"});
  EXPECT_EQ(kept, (Pairs{{"QT_IM_MODULE", "ibus"},
                         {"XMODIFIERS", "@im=ibus"},
                         {"LANGUAGE", "de:en"},
                         {"LC_TIME", "de_DE.UTF-8"},
                         {"WL_API_ORIGIN", "http://x"},
                         {"EMPTY", ""},
                         {"LINES", "a\nb'c"}}));
  // Taken from this process as it started.
  auto start = UpdaterSetup::startEnvironment();
  EXPECT_NE(std::find(start.begin(), start.end(), std::string("PATH=") + std::getenv("PATH")), start.end());
}

}  // namespace
}  // namespace wendlow
