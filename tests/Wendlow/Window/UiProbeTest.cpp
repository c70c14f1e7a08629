// The window probe of the end-to-end tests reports what they read and click: the sign-in form's keyring wait row
// (its sentence, where it lies, and "Stop Waiting"), and the main window's account notice (its sentence, where it
// lies, and "OK"), each inside the window.
#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <string>

#include "../Core/AppModelFixture.h"
#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Window/MacMainView.h"
#include "Wendlow/Window/MacRootView.h"
#include "Wendlow/Window/MacUiProbe.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::Reply;

// Each test gets a fake server whose address becomes the model's API base, so the window talks to
// canned replies.
class UiProbe : public testing::AppModelTest {
 protected:
  test::FakeServer server;

  void SetUp() override {
    AppModelTest::SetUp();
    // Set after the base SetUp and before the test calls makeModel, so the model it builds points
    // at the fake server.
    apiBase = server.apiBase();
    // Registered before any model exists, so a providers request made as the window opens already
    // finds its reply.
    server.route("GET", "/wendlow/api/v1/auth/sso/providers", Reply::json(R"({"apple":false,"google":false})"));
  }
  static void settle() {
    // Ten passes of the event loop let layout and signal work queued by one pass, and the work
    // that this queues in turn, run before the report is read.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  /// The rectangle of the report's line that starts with `words` and then four numbers, if there is one.
  static std::optional<QRect> placeOf(const QString& report, const QString& words) {
    // Anchored per line through the multiline option, with `words` escaped; x and y may be
    // negative, width and height not. For example, "button signInStopWaiting 12 -4 80 24" gives
    // QRect(12, -4, 80, 24).
    const QRegularExpression line("^" + QRegularExpression::escape(words) + " (-?\\d+) (-?\\d+) (\\d+) (\\d+)",
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(report);
    if (!m.hasMatch()) return std::nullopt;
    return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
  }
};

TEST_F(UiProbe, ReportsTheKeyringWaitAndTheAccountNotice) {
  const std::string waiting = "Unlock your keyring in the window your desktop shows to finish signing in.";
  const std::string notice =
      "This sign-in will not be remembered: the keyring stayed locked. You will be asked to sign in again next time.";
  // With no stored session the window opens on the sign-in form.
  vault->stored.reset();
  auto model = makeModel();
  MacScenes scenes(*model);
  MacMainWindow* window = scenes.openMainWindow();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  settle();
  // The window's own rectangle in global coordinates; the report's rectangles are checked against
  // it as such.
  const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
  auto report = [&] { return MacUiProbe::report(*window, window->root()); };
  // Before any prompt is set, the report has no wait line.
  EXPECT_FALSE(report().contains("waitText"));

  model->setSessionSaving(true);
  model->setKeyringPrompt(true);
  model->setKeyringNotice(waiting);
  settle();
  QString now = report();
  EXPECT_TRUE(now.contains("\nwaitText " + QString::fromStdString(waiting) + "\n")) << now.toStdString();
  for (const char* words : {"shown signInKeyringWait", "shown signInKeyringWaitText", "button signInStopWaiting"}) {
    const std::optional<QRect> place = placeOf(now, words);
    ASSERT_TRUE(place) << words << " in\n" << now.toStdString();
    EXPECT_TRUE(inside.contains(*place)) << words;
  }
  EXPECT_TRUE(now.contains("\nfocus signInStopWaiting\n")) << now.toStdString();
  // The keyring state is cleared before the session is set, so the account-notice half starts from
  // a plain signed-in window.
  model->setKeyringPrompt(false);
  model->setKeyringNotice(std::nullopt);
  model->setSessionSaving(false);

  model->setSession(testing::session("tok"));
  model->setAccountNotice(notice);
  settle();
  now = report();
  // "content mainView" shows the session switched the window from sign-in to the main view.
  EXPECT_TRUE(now.contains("\ncontent mainView\n")) << now.toStdString();
  EXPECT_TRUE(now.contains("\naccountNotice " + QString::fromStdString(notice) + "\n")) << now.toStdString();
  for (const char* words : {"shown accountNotice", "button accountNoticeOK"}) {
    const std::optional<QRect> place = placeOf(now, words);
    ASSERT_TRUE(place) << words << " in\n" << now.toStdString();
    EXPECT_TRUE(inside.contains(*place)) << words;
  }
  model->setAccountNotice(std::nullopt);
  settle();
  // Clearing the notice removes every accountNotice line from the report, not just its text.
  EXPECT_FALSE(report().contains("accountNotice"));
}

}  // namespace
}  // namespace wendlow
