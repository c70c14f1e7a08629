#pragma once
// The questions a security-key sign-in asks the person, as small dialogs: which key when several are
// plugged in, the key's PIN, and the "touch your security key" wait with its Cancel. The
// authenticator calls these from its own thread; each is shown on the GUI thread, the PIN and the
// choice by open() (no nested event loop), and the calling thread waits for the answer. A dialog
// that goes away unanswered (its window closed, the app quitting) counts as a cancel.

#include <QObject>
#include <QPointer>

#include <functional>
#include <future>
#include <memory>

#include "WendlowKit/SignIn/SecurityKey.h"

class QDialog;

namespace wendlow {

class SecurityKeyDialogs final : public SecurityKeyPrompts {
 public:
  /// Made on the GUI thread; the dialogs go over the active window.
  SecurityKeyDialogs();
  ~SecurityKeyDialogs() override;

  std::optional<std::size_t> chooseKey(const std::vector<std::string>& names) override;
  std::optional<SecretText> askPin(const std::string& keyName) override;
  void touchStarted(const std::string& keyName, std::function<void()> cancel) override;
  void touchEnded() override;

 private:
  // Runs `show` on the GUI thread with a promise for the answer, and waits for it; none when the
  // promise is dropped unanswered or when called on the GUI thread itself.
  template <class T>
  std::optional<T> ask(std::function<void(std::shared_ptr<std::promise<std::optional<T>>>)> show);

  std::unique_ptr<QObject> gui_;  // lives on the GUI thread: queued calls land there
  // The touch wait on screen; shared with the queued calls, which may run after this object went.
  std::shared_ptr<QPointer<QDialog>> touch_ = std::make_shared<QPointer<QDialog>>();  // GUI thread only
};

/// The app's standard passkey authenticator: security keys through the FIDO2 library, asking with
/// the dialogs above. Made on the GUI thread.
std::shared_ptr<PasskeyAuthenticator> securityKeyAuthenticator();

}  // namespace wendlow
