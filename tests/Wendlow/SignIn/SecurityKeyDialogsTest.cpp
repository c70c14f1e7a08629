/*
 * Tests the security-key dialogs by running each prompt on a worker thread while the test thread
 * turns the Qt event loop. The test finds the dialog by its object name among the visible
 * top-level widgets, drives it with clicks and keys, then reads the worker's future. The tests
 * cover typing or cancelling a PIN, choosing one of several keys, the touch wait whose Cancel runs
 * a callback, and a sign-in that fails when no key is plugged in. When the build directory is
 * defined, a picture of each dialog is saved.
 */
#include "Wendlow/SignIn/SecurityKeyDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <future>

#include "../Core/AppModelFixture.h"
#include "Wendlow/SignIn/LibFido2Seam.h"
#include "WendlowKit/SignIn/HalvornSignIn.h"
#include "support/FakeAccountServer.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using testing::spinUntil;

// Spins the event loop until a visible top-level widget has this object name, then returns it as a
// dialog; it returns nullptr if the spin ends without finding one.
QDialog* shown(const char* name) {
  QDialog* found = nullptr;
  spinUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) found = qobject_cast<QDialog*>(w);
    return found != nullptr;
  });
  return found;
}

// True once no visible top-level widget has the name, so a dialog that is hidden but not destroyed
// counts as gone.
bool gone(const char* name) {
  return spinUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) return false;
    return true;
  });
}

// Keeps a picture of a dialog with the build's artefacts.
void keepPicture(QWidget* w, const char* name) {
#ifdef WENDLOW_TEST_BUILD_DIR
  // Pictures go under artefacts/security-key in the build directory, and mkpath creates any
  // missing folders first.
  const QString dir = QString(WENDLOW_TEST_BUILD_DIR) + "/artefacts/security-key";
  QDir().mkpath(dir);
  w->grab().save(dir + "/" + name, "PNG");
#else
  (void)w;
  (void)name;
#endif
}

// Runs a prompt on a worker thread, as the authenticator does, while this thread runs the dialogs.
template <class F>
auto onWorker(F f) {
  // std::launch::async forces a new thread, so the prompt's blocking wait never runs deferred on
  // this thread, which must keep turning the event loop.
  return std::async(std::launch::async, std::move(f));
}

template <class T>
bool ready(std::future<T>& f) {
  // A zero-second wait_for only polls, so spinUntil keeps processing events between checks.
  return spinUntil([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

TEST(SecurityKeyDialogs, PinIsTypedOrCancelled) {
  SecurityKeyDialogs dialogs;
  // The worker stays blocked inside askPin until the dialog is answered.
  auto typed = onWorker([&] { return dialogs.askPin("Key One"); });
  QDialog* dialog = shown("securityKeyPin");
  ASSERT_TRUE(dialog);
  auto* field = dialog->findChild<QLineEdit*>("securityKeyPinField");
  auto* ok = dialog->findChild<QPushButton*>("securityKeyPinContinue");
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  // Continue stays disabled while the field is empty.
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClicks(field, "4321");
  keepPicture(dialog, "pin.png");
  ok->click();
  ASSERT_TRUE(ready(typed));
  std::optional<SecretText> pin = typed.get();
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->text(), "4321");
  EXPECT_TRUE(gone("securityKeyPin"));

  auto cancelled = onWorker([&] { return dialogs.askPin("Key One"); });
  dialog = shown("securityKeyPin");
  ASSERT_TRUE(dialog);
  QTest::keyClicks(dialog->findChild<QLineEdit*>("securityKeyPinField"), "99");
  // Rejecting throws away the "99" already typed, and askPin yields an empty optional.
  dialog->reject();
  ASSERT_TRUE(ready(cancelled));
  EXPECT_FALSE(cancelled.get());

  // Asked on the GUI thread itself it would wait for itself: it declines instead.
  EXPECT_FALSE(dialogs.askPin("Key One"));
}

TEST(SecurityKeyDialogs, SeveralKeysLetThePersonChoose) {
  SecurityKeyDialogs dialogs;
  auto chosen = onWorker([&] { return dialogs.chooseKey({"Alpha", "Beta"}); });
  QDialog* dialog = shown("securityKeyChoose");
  ASSERT_TRUE(dialog);
  auto* list = dialog->findChild<QComboBox*>("securityKeyList");
  ASSERT_EQ(list->count(), 2);
  keepPicture(dialog, "choose.png");
  list->setCurrentIndex(1);
  dialog->accept();
  ASSERT_TRUE(ready(chosen));
  // chooseKey answers with the chosen index, where 1 is "Beta", not with the name.
  EXPECT_EQ(chosen.get(), std::optional<std::size_t>(1));
}

TEST(SecurityKeyDialogs, TheTouchWaitsCancelStopsTheKeyAndItsEndDoesNot) {
  SecurityKeyDialogs dialogs;
  std::atomic<int> cancels{0};
  dialogs.touchStarted("Key One", [&] { ++cancels; });
  QDialog* dialog = shown("securityKeyTouch");
  ASSERT_TRUE(dialog);
  keepPicture(dialog, "touch.png");
  dialog->findChild<QPushButton*>("securityKeyTouchCancel")->click();
  // By the time click returns, the cancel callback has run exactly once.
  EXPECT_EQ(cancels, 1);
  // The dialog is closed here by touchEnded, as it is when the authenticator reports the key's
  // end.
  dialogs.touchEnded();
  EXPECT_TRUE(gone("securityKeyTouch"));

  dialogs.touchStarted("Key One", [&] { ++cancels; });
  ASSERT_TRUE(shown("securityKeyTouch"));
  dialogs.touchEnded();  // the key answered: the wait closes without cancelling anything
  EXPECT_TRUE(gone("securityKeyTouch"));
  EXPECT_EQ(cancels, 1);
}

TEST(SecurityKeyDialogs, WithNoKeyPluggedInTheSignInSaysToInsertOne) {
  std::vector<SecurityKeyInfo> keys;
  // Skips when libfido2 lists a real key, because the test needs zero devices.
  if (libFido2Seam()->devices(keys) == Fido2Status::ok && !keys.empty()) GTEST_SKIP() << "a security key is here";
  test::FakeServer server;
  test::FakeAccountServer hub(server);
  std::shared_ptr<PasskeyAuthenticator> authenticator = securityKeyAuthenticator();
  EXPECT_TRUE(authenticator->available());
  std::vector<std::string> log;
  // With no device, keyringToken must throw; if it returns, FAIL ends the test.
  try {
    HalvornPasskey::keyringToken(*Url::parse(server.origin()), *authenticator,
                                 [&](const std::string& line) { log.push_back(line); });
    FAIL();
  } catch (const HalvornSignInError& e) {
    EXPECT_EQ(e.what(), SecurityKeySentence::noKey);
  }
  // The failure writes exactly one log line, and that line starts with "passkey: ".
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("passkey: ", 0), 0u);
}

}  // namespace
}  // namespace wendlow
