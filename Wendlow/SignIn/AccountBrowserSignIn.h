#pragma once
// The maker-account sign-in in the browser, app side: opens the authorize page through the
// allow-listed opener and waits for "wendlow://auth" to come back through the single-instance
// hand-off. One attempt waits at a time; a newer one, a cancel or the window giving up ends the
// waiting one with SignInCancelled. Runs on the GUI thread only.

#include <QFuture>
#include <QPromise>
#include <QString>

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "WendlowKit/SignIn/HalvornSignIn.h"

namespace wendlow {

/// Settles a browser attempt's promise: the code, SignInCancelled, or `Error` with the message.
template <class Error>
void settleAttempt(QPromise<std::string>& promise, const HalvornSignIn::CallbackEnd& end) {
  if (auto* code = std::get_if<HalvornSignIn::CallbackCode>(&end))
    promise.addResult(code->code);
  else if (auto* message = std::get_if<HalvornSignIn::CallbackMessage>(&end))
    promise.setException(std::make_exception_ptr(Error(message->message)));
  else
    promise.setException(std::make_exception_ptr(SignInCancelled{}));
  promise.finish();
}

class AccountBrowserSignIn {
 public:
  static AccountBrowserSignIn& shared();

  /// A started attempt: its id and the one-time code it will deliver (or its error).
  struct Attempt {
    std::uint64_t id = 0;
    QFuture<std::string> code;
  };
  /// Waits for the callback that carries `state`, after opening `authorizeUrl`; a browser that
  /// cannot be opened ends the attempt at once with "Could not open your browser.".
  Attempt start(const std::string& state, const std::string& authorizeUrl);
  /// Offered every URL the app is asked to open; true when it was the sign-in's callback.
  bool handleCallback(const QString& link);
  /// Ends the waiting attempt as cancelled; nothing when none waits.
  void cancelPending();
  bool waiting() const { return router_.waiting(); }

 private:
  void finish(std::uint64_t id, const HalvornSignIn::CallbackEnd& end);
  HalvornSignIn::CallbackRouter router_{HalvornSignIn::isAccountCallback};
  std::map<std::uint64_t, std::shared_ptr<QPromise<std::string>>> promises_;
};

}  // namespace wendlow
