// The sign-in window as the app opens it on each screen it supports, while it waits on the keyring and after a
// wait that ended in a refusal: the sentence that says what is happening shows whole and in view without
// scrolling, and a control holds the keyboard ("Stop Waiting" while it waits, the password field after). CTest runs it
// again on small screens at scales 1.5 and 2 (1366 by 768 and 1280 by 720 at 1.5 and 2, 1440 by 900 at 2).
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>
#include <string>

#include "../Core/AppModelFixture.h"
#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Window/MacSignInView.h"
#include "support/FakeServer.h"
#include "support/LayoutAudit.h"

namespace wendlow {
namespace {

using test::Reply;
using testing::spinUntil;

class SignInOnScreen : public testing::AppModelTest {
 protected:
  test::FakeServer server;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<MacScenes> scenes;

  void SetUp() override {
    AppModelTest::SetUp();
    apiBase = server.apiBase();
    server.route("GET", "/wendlow/api/v1/auth/sso/providers", Reply::json(R"({"apple":false,"google":true})"));
    qputenv("WL_GOOGLE_CLIENT_ID", "1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com");
  }
  void TearDown() override {
    scenes.reset();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    model.reset();
    qunsetenv("WL_GOOGLE_CLIENT_ID");
    AppModelTest::TearDown();
  }
  static void settle() {
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  /// The model's main window, active, its sign-in page showing with its ways to sign in.
  MacMainWindow* openSignInWindow() {
    scenes = std::make_unique<MacScenes>(*model);
    MacMainWindow* window = scenes->openMainWindow();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    auto* view = window->findChild<MacSignInView*>();
    EXPECT_TRUE(view && spinUntil([&] { return view->providers().has_value(); })) << "no sign-in page";
    return window;
  }
  /// What of a wrapped label's text its room cuts off: empty when it shows whole.
  static std::string cutOff(const QLabel* label) {
    const QRect room = label->contentsRect();
    const QRect drawn =
        label->fontMetrics().boundingRect(QRect(room.topLeft(), QSize(room.width(), 10000)),
                                          static_cast<int>(label->alignment()) | Qt::TextWordWrap, label->text());
    if (drawn.width() <= room.width() && drawn.height() <= room.height()) return {};
    return "needs " + std::to_string(drawn.width()) + "×" + std::to_string(drawn.height()) + ", has " +
           std::to_string(room.width()) + "×" + std::to_string(room.height());
  }
};

TEST_F(SignInOnScreen, WhatTheKeyringWaitSaysShowsWholeInViewWithTheKeyboard) {
  enum class Step { launchPrompt, launchSilent, savePrompt, refused };
  struct Case {
    const char* name;
    Step step;
    std::string sentence;
  };
  const std::string refused = "That sign-in link expired or was already used. Request a new code.";
  const Case cases[] = {
      {"the launch waits for an unlock", Step::launchPrompt,
       "Unlock your keyring in the window your desktop shows, so Wendlow can tell whether you are signed in."},
      {"the launch's keyring does not answer", Step::launchSilent, std::string(AppModel::keyringSilentSentence)},
      {"a sign-in's save waits for a new keyring's password", Step::savePrompt,
       "Choose a password for your new keyring in the window your desktop shows to finish signing in."},
      {"a wait that ended in a refusal", Step::refused, refused},
  };
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(screen.width()) + "×" + std::to_string(screen.height()));
    vault->stored.reset();
    model = makeModel();
    const bool launch = c.step == Step::launchPrompt || c.step == Step::launchSilent;
    if (launch) {
      model->setSessionReadPending(true);
      model->setKeyringPrompt(c.step == Step::launchPrompt);
      model->setKeyringNotice(c.sentence);
    }
    MacMainWindow* window = openSignInWindow();
    auto* view = window->findChild<MacSignInView*>();
    ASSERT_TRUE(view);
    if (!launch) {
      view->findChild<QLineEdit*>("signInPassword")->setFocus();
      model->setSessionSaving(true);
      model->setKeyringPrompt(true);
      model->setKeyringNotice(c.step == Step::refused ? std::string("Unlock your keyring.") : c.sentence);
    }
    if (c.step == Step::refused) {
      settle();
      model->setKeyringPrompt(false);
      model->setKeyringNotice(std::nullopt);
      model->setSessionSaving(false);
      model->setLoadError(c.sentence);
    }
    settle();
    const bool waits = c.step != Step::refused;
    auto* row = view->findChild<QWidget*>(waits ? "signInKeyringWait" : "signInErrorRow");
    auto* sentence = view->findChild<QLabel*>(waits ? "signInKeyringWaitText" : "signInError");
    ASSERT_TRUE(row && sentence);
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(sentence->text().toStdString(), c.sentence);
    EXPECT_EQ(cutOff(sentence), "");
    EXPECT_EQ(test::describe(test::rowsOutOfView(window, {row})), "");
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName().toStdString(), waits ? "signInStopWaiting" : "signInPassword");
    // "Stop Waiting" shows with the sentence. The password field shows with the refusal where the window has room
    // for both (on the smallest screens the refusal under the form is what shows: Return in the field tries again).
    if (waits || window->height() >= 480) {
      EXPECT_EQ(test::describe(test::rowsOutOfView(window, {focused})), "");
    }
    scenes.reset();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    model.reset();
  }
}

// A launch whose unlock prompt the person dismissed gives the keyboard back to the e-mail field, which shows in
// view, read with the sentence that says the keyring stayed locked; the sentence shows whole and in view with it.
TEST_F(SignInOnScreen, TheFieldWithTheKeyboardShowsWithTheSentenceAfterADismissedLaunchPrompt) {
  const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
  SCOPED_TRACE("on " + std::to_string(screen.width()) + "×" + std::to_string(screen.height()));
  vault->stored.reset();
  vault->holdLoads = true;
  vault->prompt = Keychain::Prompt::unlock;
  model = makeModelWith([](AppServices& s) { s.launchSessionWait = std::chrono::milliseconds(1); });
  MacMainWindow* window = openSignInWindow();
  auto* view = window->findChild<MacSignInView*>();
  ASSERT_TRUE(view);
  settle();
  ASSERT_TRUE(view->keyringRowShown());
  vault->heldWatch.gone();
  vault->heldLoad({std::nullopt, false});  // dismissed
  vault->holdLoads = false;
  vault->prompt.reset();
  ASSERT_TRUE(spinUntil([&] { return !view->keyringRowShown(); }));
  settle();
  auto* row = view->findChild<QWidget*>("signInErrorRow");
  auto* sentence = view->findChild<QLabel*>("signInError");
  ASSERT_TRUE(row && sentence);
  EXPECT_TRUE(row->isVisible());
  EXPECT_EQ(sentence->text().toStdString(), AppModel::keyringLockedAtLaunchSentence);
  EXPECT_EQ(cutOff(sentence), "");
  QWidget* focused = QApplication::focusWidget();
  ASSERT_TRUE(focused);
  EXPECT_EQ(focused->objectName().toStdString(), "signInEmail");
  EXPECT_EQ(test::describe(test::rowsOutOfView(window, {focused})), "") << "the field with the keyboard";
  EXPECT_EQ(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Description).toStdString(),
            AppModel::keyringLockedAtLaunchSentence);
  EXPECT_EQ(test::describe(test::rowsOutOfView(window, {row})), "") << "the sentence";
}

}  // namespace
}  // namespace wendlow
