// Every window of one size (or cut to the screen) keeps its actions in the window, however short the screen: each
// window is opened as the app opens it, in each state that changes what it holds, and every button in it must lie
// wholly inside the window, scrolled to where it lies in a scrolling part; the buttons that end the window's task
// (Send, Done, a dialog's answers, the update card's) must lie inside it as it opens, without scrolling. In the
// windows that scroll, the control with the keyboard focus is in view as the window opens and after each Tab.
// CTest runs it again on a 1366 by 768 screen at scale 1.5 (911 by 512 logical pixels) and a 1440 by 900 one at
// scale 2 (720 by 450).
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "../Core/AppModelFixture.h"
#include "../Feedback/FeedbackTestHub.h"
#include "VUZavoVid/Dialog.h"
#include "Wendlow/App/MacCommands.h"
#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Core/AppServices.h"
#include "Wendlow/Feedback/FeedbackCapture.h"
#include "Wendlow/Feedback/FeedbackComposerWindow.h"
#include "Wendlow/Feedback/FeedbackView.h"
#include "Wendlow/Settings/MacSettingsView.h"
#include "Wendlow/Theme/KitQuestion.h"
#include "Wendlow/Updater/VQUpdateCard.h"
#include "Wendlow/Updater/VQUpdateExperience.h"
#include "Wendlow/Window/MacSignInView.h"
#include "WendlowKit/Feedback/FeedbackReport.h"
#include "WendlowKit/Update/Appcast.h"
#include "WendlowKit/Update/VQUpdate.h"
#include "support/FakeFeedbackServer.h"
#include "support/FakeServer.h"
#include "support/LayoutAudit.h"

namespace wendlow {
namespace {

using test::Reply;
using testing::spinUntil;

/// The rectangle of `widget` in its window's coordinates, cut to what the viewports round it leave shown.
QRect shownInWindow(const QWidget* widget) { return test::shownPart(widget, widget->window()); }

QString describe(const QRect& r) {
  return QString("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

QString nameOf(const QAbstractButton* button) {
  if (!button->objectName().isEmpty()) return button->objectName();
  if (!button->text().isEmpty()) return button->text();
  return button->accessibleName().isEmpty() ? QString(button->metaObject()->className()) : button->accessibleName();
}

class WindowActionsOnScreen : public testing::AppModelTest {
 public:
  /// One window in one state: `open` opens it as the app does and returns it shown; `actions` names the buttons
  /// (object names, or texts) that must be in the window as it opens, without scrolling.
  struct Case {
    const char* name;
    std::function<QWidget*(WindowActionsOnScreen&)> open;
    QStringList actions;
  };

  test::FakeServer server;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<MacScenes> scenes;

  void SetUp() override {
    AppModelTest::SetUp();
    server.route("GET", "/wendlow/api/v1/auth/sso/providers", Reply::json(R"({"apple":false,"google":true})"));
    server.route("GET", "/wendlow/api/v1/me/feeds", Reply::json(R"({"feeds":[]})"));
    apiBase = server.apiBase();
    qputenv("WL_GOOGLE_CLIENT_ID", "1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
  }
  void TearDown() override {
    if (keyring) keyring->release();
    closeAll();
    hub.reset();
    VQUpdate::resetForTesting();
    qunsetenv("WL_GOOGLE_CLIENT_ID");
    AppModelTest::TearDown();
  }
  void closeAll() {
    if (QWidget* composer = FeedbackComposerWindow::current()) delete composer;
    VQUpdateExperience::dismissCard();
    scenes.reset();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    model.reset();
  }
  MacScenes& scenesFor(bool signedIn) {
    vault->stored = signedIn ? std::optional(testing::session("tok")) : std::nullopt;
    model = makeModel();
    scenes = std::make_unique<MacScenes>(*model);
    return *scenes;
  }
  static void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }

  // ---- The feedback composer, as "Send Feedback…" opens it

  /// A feedback server on loopback, set up once per test.
  std::unique_ptr<testing::FeedbackTestHub> hub;

  enum class Composer { bug, failedSend, thanked };
  QWidget* composer(Composer step) {
    if (!hub) hub = std::make_unique<testing::FeedbackTestHub>(home.root() / "outbox");
    scenesFor(false).openMainWindow();
    settle();
    FeedbackComposerWindow::open(FeedbackIntent::bug, testing::FeedbackTestHub::snapshotPicture());
    FeedbackView* view = FeedbackComposerWindow::currentView();
    if (!view) return nullptr;
    settle();
    if (step == Composer::bug) return FeedbackComposerWindow::current();
    view->messageEdit()->setPlainText("The map froze when I zoomed out past the coast.");
    if (step == Composer::failedSend) hub->server.script("/report", {Reply::error(503, "down")});
    view->send();
    EXPECT_TRUE(spinUntil([&] { return !view->sending(); }));
    settle();
    return FeedbackComposerWindow::current();
  }

  // ---- Settings, from the main window

  QWidget* settings(const QString& tab) {
    MacScenes& s = scenesFor(true);
    s.openMainWindow();
    settle();
    s.openSettings();
    MacSettingsView* view = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* v = qobject_cast<MacSettingsView*>(w)) view = v;
    if (!view) return nullptr;
    view->setTab(tab);
    settle();
    return view;
  }

  // ---- The sign-in window: the main window while nobody is signed in

  /// A keyring sign-in whose hand-off waits until the test lets it go, and then fails.
  class HeldKeyring final : public KeyringSignIn {
   public:
    void release() {
      if (!std::exchange(released_, true)) go_.set_value();
    }
    std::variant<Result, Attempt> prepare(std::optional<std::string>, std::optional<std::string>) override {
      return Attempt{};
    }
    Result handOff(const Attempt&, std::stop_token) override {
      wait_.wait();
      return Result{WLKeyring::Outcome::failed, std::nullopt, {}, {}, {}};
    }
    void remember(const Result&) override {}

   private:
    bool released_ = false;
    std::promise<void> go_;
    std::shared_future<void> wait_ = go_.get_future().share();
  };
  std::shared_ptr<HeldKeyring> keyring;

  QWidget* signInAfterKeyring() {
    keyring = std::make_shared<HeldKeyring>();
    vault->stored.reset();
    model = makeModelWith([this](AppServices& s) {
      s.keyring = keyring;
      s.keyringDeadline = std::chrono::minutes(10);  // the test lets the hand-off go
    });
    scenes = std::make_unique<MacScenes>(*model);
    MacMainWindow* main = scenes->openMainWindow();
    main->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main));
    auto* view = main->findChild<MacSignInView*>();
    EXPECT_TRUE(view && spinUntil([&] { return view->keyringWait() && view->providers().has_value(); }));
    settle();
    keyring->release();
    EXPECT_TRUE(spinUntil([&] { return !model->keyringAttemptInFlight(); }));
    settle();
    return main;
  }

  QWidget* signIn() {
    MacMainWindow* main = scenesFor(false).openMainWindow();
    auto* view = main->findChild<MacSignInView*>();
    EXPECT_TRUE(view && spinUntil([&] { return view->providers().has_value(); }));
    settle();
    return main;
  }

  // ---- Kit dialogs over the main window

  QWidget* dialog(const vuzavovid::VQDialogContent& content) {
    MacMainWindow* main = scenesFor(false).openMainWindow();
    settle();
    vuzavovid::VQDialogHost* host = KitQuestion::ask(content, main);
    settle();
    return host ? host->panel() : nullptr;
  }

  // ---- The update card, with release notes as long as a feed may bring

  QWidget* updateCard() {
    VQUpdate::resetForTesting();
    VQUpdateExperience::adopt(QStringLiteral("Wendlow"), std::nullopt, QColor(47, 93, 110), nullptr, false);
    Appcast entry;
    entry.version = "2.4.1";
    for (int i = 1; i <= 30; ++i)
      entry.notes = entry.notes.value_or("") + "Fix " + std::to_string(i) +
                    ": trips with many stays load faster, and the assistant keeps its place.\n";
    entry.notesURL = "https://wendlow.example/releases/2.4.1";
    VQUpdate::markReady("/nonexistent/Wendlow", entry);
    VQUpdateExperience::showCard("2.4.1", false, false);
    settle();
    return VQUpdateExperience::cardPanel();
  }
};

std::vector<WindowActionsOnScreen::Case> cases() {
  using F = WindowActionsOnScreen;
  vuzavovid::VQDialogContent longAlert;
  longAlert.title = "Couldn't export your data";
  for (int i = 0; i < 12; ++i)
    longAlert.message +=
        "The server said the export is too large to prepare at once; try again later, or ask for "
        "fewer years of trips. ";
  longAlert.confirm = "Try Again";
  vuzavovid::VQDialogContent question;
  question.title = "Rename this trip?";
  question.message = "The new name shows for everyone you share the trip with.";
  question.field = vuzavovid::VQDialogContent::Field{"Trip name", "Lisbon in March"};
  question.confirm = "Rename";
  return {
      {"composer with a snapshot", [](F& f) { return f.composer(F::Composer::bug); }, {"feedback.send"}},
      {"composer after a failed send", [](F& f) { return f.composer(F::Composer::failedSend); }, {"feedback.send"}},
      {"thank-you card", [](F& f) { return f.composer(F::Composer::thanked); }, {"feedback.done"}},
      {"settings, general", [](F& f) { return f.settings("general"); }, {}},
      {"settings, account", [](F& f) { return f.settings("account"); }, {}},
      {"settings, calendar", [](F& f) { return f.settings("calendar"); }, {}},
      {"sign-in", [](F& f) { return f.signIn(); }, {}},
      {"About", [](F& f) { return f.dialog(MacCommands::aboutContent()); }, {"OK"}},
      {"a long alert", [longAlert](F& f) { return f.dialog(longAlert); }, {"Try Again"}},
      {"a question with a field", [question](F& f) { return f.dialog(question); }, {"Rename", "Cancel"}},
      {"update card", [](F& f) { return f.updateCard(); }, {"later", "updateNow"}},
  };
}

TEST_F(WindowActionsOnScreen, EveryActionLiesWithinItsWindow) {
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  for (const Case& c : cases()) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
    QWidget* window = c.open(*this);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->isVisible());
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << "the window " << describe(window->frameGeometry()).toStdString() << " reaches past the screen's "
        << describe(area).toStdString();
    const QRect inside = window->rect();
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
      if (b->isVisibleTo(window)) buttons << b;
    // Wholly inside the window, and not cut by a viewport round it.
    const auto expectInside = [&](QAbstractButton* b, const char* how) {
      const QRect shown = shownInWindow(b);
      EXPECT_TRUE(inside.contains(shown) && shown.size() == b->size())
          << nameOf(b).toStdString() << how << " lies at "
          << describe(QRect(b->mapTo(window, QPoint(0, 0)), b->size())).toStdString() << ", shown "
          << describe(shown).toStdString() << ", in a window of " << window->width() << "x" << window->height();
    };
    QStringList found;
    for (QAbstractButton* b : buttons) {
      if (!c.actions.contains(b->objectName()) && !c.actions.contains(b->text())) continue;
      found << (c.actions.contains(b->objectName()) ? b->objectName() : b->text());
      expectInside(b, "");
    }
    for (const QString& action : c.actions) EXPECT_TRUE(found.contains(action)) << "no " << action.toStdString();
    // Every other button lies in the window once scrolled to.
    for (QAbstractButton* b : buttons) {
      if (c.actions.contains(b->objectName()) || c.actions.contains(b->text())) continue;
      for (QWidget* w = b->parentWidget(); w && w != window; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(b, 0, 0);
      settle();
      expectInside(b, " scrolled to");
    }
    closeAll();
  }
}

// The control with the keyboard focus is in view when the window opens, and at each press of Tab after that, in
// every window that scrolls on these screens. The sign-in window opens while the silent sign-in through the shared
// keyring runs: the form waits, disabled, and the focus goes back to the e-mail field when it has ended.
TEST_F(WindowActionsOnScreen, TheFocusedControlIsInViewAtOpeningAndAtEachTab) {
  using F = WindowActionsOnScreen;
  vuzavovid::VQDialogContent question;
  question.title = "Rename this trip?";
  for (int i = 0; i < 8; ++i) question.message += "The new name shows for everyone you share the trip with. ";
  question.field = vuzavovid::VQDialogContent::Field{"Trip name", "Lisbon in March"};
  question.confirm = "Rename";
  const std::vector<Case> windows{
      {"sign-in while the keyring sign-in runs", [](F& f) { return f.signInAfterKeyring(); }, {"signInEmail"}},
      {"composer", [](F& f) { return f.composer(F::Composer::bug); }, {}},
      {"settings, account", [](F& f) { return f.settings("account"); }, {}},
      {"a question with a field", [question](F& f) { return f.dialog(question); }, {}},
  };
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  for (const Case& c : windows) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
    QWidget* window = c.open(*this);
    ASSERT_TRUE(window);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    QWidget* focused = QApplication::focusWidget();
    for (const QString& name : c.actions)
      EXPECT_TRUE(focused && focused->objectName() == name) << "the focus is not on " << name.toStdString();
    QList<QWidget*> seen;
    for (int stop = 0; focused && !seen.contains(focused) && stop < 40; ++stop) {
      seen << focused;
      const QRect shown = shownInWindow(focused);
      // Whole, or as much of it as the scroll area round it can show.
      QRect room = window->rect();
      for (QWidget* w = focused->parentWidget(); w && w != window; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w) {
          room = QRect(w->mapTo(window, QPoint(0, 0)), w->size());
          break;
        }
      EXPECT_TRUE(shown.size() == focused->size() ||
                  (focused->height() > room.height() && shown.height() == room.height()))
          << (stop == 0 ? "at opening, " : "after Tab, ") << qPrintable(focused->metaObject()->className()) << " "
          << qPrintable(focused->objectName()) << " lies at "
          << qPrintable(describe(QRect(focused->mapTo(window, QPoint(0, 0)), focused->size()))) << ", shown "
          << qPrintable(describe(shown));
      QTest::keyClick(focused, Qt::Key_Tab);
      settle();
      focused = QApplication::focusWidget();
      if (focused && focused->window() != window) break;
    }
    EXPECT_GE(seen.size(), 2) << "Tab reached too few controls";
    closeAll();
  }
}

}  // namespace
}  // namespace wendlow
