#pragma once
// Google's sign-in in the browser, app side: for each attempt a one-shot listener on 127.0.0.1 at a
// port the system picks that answers only connections of this user's own processes, the authorize page opened through
// the allow-listed opener, and the authorization code delivered once Google's redirect reaches the listener. The
// listener exists only while its attempt waits; one callback, a newer attempt or a cancel closes it. Runs on the GUI
// thread only.

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/SignIn/GoogleOAuth.h"

class QTcpServer;
class QTcpSocket;

namespace wendlow {

class GoogleSignIn : public QObject {
 public:
  static GoogleSignIn& shared();

  /// A started attempt: the redirect address its code was issued for, and the code (or its error:
  /// SignInCancelled, GoogleOAuthError, HalvornSignInError for a failed random source).
  struct Attempt {
    std::string redirect;
    QFuture<std::string> code;
  };
  /// Ends a waiting attempt as cancelled, opens a listener and the authorize page for `verifier`.
  /// A listener that cannot open, or a browser that cannot, ends the new attempt at once.
  Attempt start(const GoogleOAuth::Config& config, const std::string& verifier);
  /// Ends the waiting attempt as cancelled and closes its listener; nothing when none waits.
  void cancelPendingAttempt();
  bool waiting() const { return pending_ != nullptr; }
  /// The waiting attempt's listener port (tests).
  std::optional<std::uint16_t> listeningPort() const;

 private:
  struct Pending;
  void accept();
  /// Whether the peer of `socket` belongs to this user; logs the first refusal of an attempt.
  bool ownConnection(QTcpSocket* socket);
  void read(QTcpSocket* socket);
  void finish(const HalvornSignIn::CallbackEnd& end);
  std::unique_ptr<Pending> pending_;
  std::vector<QTcpSocket*> open_;  // the connections open now, oldest first
};

}  // namespace wendlow
