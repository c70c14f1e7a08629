#include "Wendlow/SignIn/GoogleSignIn.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/SignIn/AccountBrowserSignIn.h"
#include "WendlowKit/Platform/SocketOwner.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {

namespace {

// A connection has this long to send its whole request head. Browsers send it at once; a connection
// opened ahead of time (or one that sends a line and then waits) is closed after this. One whose
// whole head has arrived is answered, never closed unanswered.
constexpr int requestDeadlineMs = 3000;
// Connections open at once. A newcomer beyond them closes the oldest one whose head is not complete and
// that has had `sendGraceMs` to send it, so connections held open cannot keep the browser's request out; a
// connection whose whole head has arrived (read already or still in the system's buffer) is never the one
// closed, so a flood of new connections cannot push the browser's redirect out before the event loop has
// read it.
constexpr std::size_t maxConnections = 16;
// A browser sends its head as it connects, but on a busy machine its thread may not run again for a while
// after the connection is made, while the listener takes in dozens more: a connection is not pushed out for a
// newcomer before it has been open this long. Newcomers meanwhile take no one's place, up to
// `mostConnections` open at once; past that, the oldest incomplete one is closed whatever its age.
constexpr qint64 sendGraceMs = 1000;
constexpr std::size_t mostConnections = 256;
constexpr const char* attemptProperty = "wlGoogleAttempt";

void answer(QTcpSocket* socket, const GoogleOAuth::ListenerStep& step) {
  std::string text = GoogleOAuth::responseText(step);
  socket->write(text.data(), static_cast<qint64>(text.size()));
  socket->disconnectFromHost();
}

// Whether `socket` has sent its whole request head (up to the blank line), whether read already or
// still waiting in the system's buffer. One that was answered counts as complete.
bool hasWholeHead(QTcpSocket* socket) {
  if (socket->property("wlAnswered").toBool()) return true;
  const QByteArray seen = socket->property("wlHead").toByteArray() + socket->peek(GoogleOAuth::maxRequestHead);
  if (seen.contains("\r\n\r\n")) return true;
  const qintptr fd = socket->socketDescriptor();
  if (fd < 0) return false;
  std::array<char, GoogleOAuth::maxRequestHead> bytes;
  const ssize_t n = ::recv(static_cast<int>(fd), bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
  if (n <= 0) return false;
  // The part read already may end in the middle of the blank line.
  const QByteArray all = seen + QByteArray(bytes.data(), static_cast<qsizetype>(n));
  return all.contains("\r\n\r\n");
}

void closeUnanswered(QTcpSocket* socket) {
  socket->abort();
  socket->deleteLater();
}

qint64 monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct GoogleSignIn::Pending {
  std::uint64_t id = 0;
  QTcpServer* server = nullptr;
  GoogleOAuth::LoopbackCallback callback;
  std::shared_ptr<QPromise<std::string>> promise;
  std::size_t refused = 0;  // connections of other users closed
};

GoogleSignIn& GoogleSignIn::shared() {
  static GoogleSignIn* instance = new GoogleSignIn;  // lives as long as the process
  return *instance;
}

GoogleSignIn::Attempt GoogleSignIn::start(const GoogleOAuth::Config& config, const std::string& verifier) {
  static std::uint64_t serial = 0;
  cancelPendingAttempt();
  auto promise = std::make_shared<QPromise<std::string>>();
  promise->start();
  Attempt attempt{{}, promise->future()};
  auto fail = [&](std::exception_ptr error) {
    promise->setException(error);
    promise->finish();
    return attempt;
  };
  if (config.clientId.empty()) return fail(std::make_exception_ptr(GoogleOAuthError(GoogleOAuth::notConfigured)));

  std::string state;
  try {
    state = HalvornSignIn::randomToken(GoogleOAuth::stateBytes);
  } catch (...) {
    return fail(std::current_exception());
  }
  auto* server = new QTcpServer;
  server->setMaxPendingConnections(maxConnections);
  if (!server->listen(QHostAddress::LocalHost, 0)) {
    delete server;
    return fail(std::make_exception_ptr(GoogleOAuthError(GoogleOAuth::cannotListen)));
  }
  pending_ = std::make_unique<Pending>(
      Pending{++serial, server, GoogleOAuth::LoopbackCallback(state, server->serverPort()), promise});
  connect(server, &QTcpServer::newConnection, this, &GoogleSignIn::accept);

  attempt.redirect = GoogleOAuth::redirectUri(server->serverPort());
  std::string url =
      GoogleOAuth::authorizeURL(config, attempt.redirect, state, HalvornSignIn::codeChallenge(verifier)).text();
  // Google's endpoint is https; a loopback test server (the only override honoured) may be http.
  bool loopback = isLoopbackHost(config.authorizeEndpoint.host);
  bool opened = loopback ? UrlOpener::open(url, {"http"}) : UrlOpener::open(url);
  if (!opened) finish(HalvornSignIn::CallbackMessage{std::string(GoogleOAuth::couldNotOpenBrowser)});
  return attempt;
}

std::optional<std::uint16_t> GoogleSignIn::listeningPort() const {
  if (!pending_) return std::nullopt;
  return pending_->server->serverPort();
}

void GoogleSignIn::accept() {
  if (!pending_) return;
  while (QTcpSocket* socket = pending_->server->nextPendingConnection()) {
    // The socket outlives the listener: the answer that ends an attempt is written after it closed.
    socket->setParent(this);
    // Only this user's browser: anyone on the computer can reach 127.0.0.1, and the authorize address
    // (state, challenge, port) is in the opener's argument vector, which every local user can read.
    // The peer's owner is looked up before a byte is read; anyone else's connection is closed unanswered.
    if (!ownConnection(socket)) {
      closeUnanswered(socket);
      continue;
    }
    if (open_.size() >= maxConnections) {
      // The oldest connection whose head is not complete and that has had its time to send it makes room;
      // while every such one is younger, the newcomer comes in beside them (up to the most kept at once,
      // where the oldest incomplete one goes whatever its age). When every one has its whole head in (each
      // is answered in its turn), the newcomer waits no turn and is closed.
      const qint64 now = monotonicMs();
      auto incomplete = [](QTcpSocket* s) { return !hasWholeHead(s); };
      auto victim = std::find_if(open_.begin(), open_.end(), [&](QTcpSocket* s) {
        return now - s->property("wlOpenedAt").toLongLong() >= sendGraceMs && incomplete(s);
      });
      if (victim == open_.end() && open_.size() >= mostConnections)
        victim = std::find_if(open_.begin(), open_.end(), incomplete);
      if (victim != open_.end()) {
        QTcpSocket* oldest = *victim;
        open_.erase(victim);
        closeUnanswered(oldest);
      } else if (open_.size() >= mostConnections || std::none_of(open_.begin(), open_.end(), incomplete)) {
        closeUnanswered(socket);
        continue;
      }
    }
    socket->setProperty("wlOpenedAt", monotonicMs());
    open_.push_back(socket);
    socket->setProperty(attemptProperty, QVariant::fromValue<qulonglong>(pending_->id));
    connect(socket, &QObject::destroyed, this, [this, socket] { std::erase(open_, socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    QTimer::singleShot(requestDeadlineMs, socket, [socket] {
      if (!hasWholeHead(socket)) closeUnanswered(socket);
    });
  }
}

bool GoogleSignIn::ownConnection(QTcpSocket* socket) {
  const std::optional<uid_t> owner = SocketOwner::ofPeer(static_cast<int>(socket->socketDescriptor()));
  if (owner == ::geteuid()) return true;
  // One line per attempt, and a count at its end: another user cannot fill the log with these.
  if (pending_->refused++ == 0)
    diag(owner ? "google: closed a connection to the sign-in listener from another local user (uid " +
                     std::to_string(*owner) + ")"
               : std::string("google: closed a connection to the sign-in listener whose owner could not be found"));
  return false;
}

void GoogleSignIn::read(QTcpSocket* socket) {
  if (socket->property("wlAnswered").toBool()) {
    socket->readAll();  // anything after the request head is not read
    return;
  }
  QByteArray head = socket->property("wlHead").toByteArray() + socket->readAll();
  qsizetype end = head.indexOf("\r\n\r\n");
  if (end < 0) {
    if (static_cast<std::size_t>(head.size()) > GoogleOAuth::maxRequestHead) {
      socket->setProperty("wlAnswered", true);
      answer(socket, {431, "Request Header Fields Too Large", "Request Header Fields Too Large", std::nullopt});
      return;
    }
    socket->setProperty("wlHead", head);
    return;
  }
  socket->setProperty("wlAnswered", true);
  socket->setProperty("wlHead", QVariant());
  if (static_cast<std::size_t>(end) > GoogleOAuth::maxRequestHead) {
    answer(socket, {431, "Request Header Fields Too Large", "Request Header Fields Too Large", std::nullopt});
    return;
  }
  const std::string_view text(head.constData(), static_cast<std::size_t>(end) + 4);
  if (!pending_ || socket->property(attemptProperty).toULongLong() != pending_->id) {
    // A request that came in for an attempt that has ended meanwhile.
    answer(socket, GoogleOAuth::LoopbackCallback::finished(socket->localPort()).handle(text));
    return;
  }
  GoogleOAuth::ListenerStep step = pending_->callback.handle(text);
  answer(socket, step);
  if (step.end) finish(*step.end);
}

void GoogleSignIn::cancelPendingAttempt() {
  if (pending_) finish(SignInCancelled{});
}

void GoogleSignIn::finish(const HalvornSignIn::CallbackEnd& end) {
  std::unique_ptr<Pending> done = std::move(pending_);
  if (!done) return;
  done->server->close();
  done->server->deleteLater();
  if (done->refused > 1)
    diag("google: " + std::to_string(done->refused) +
         " connections to the sign-in listener from other local users or unknown owners were closed");
  settleAttempt<GoogleOAuthError>(*done->promise, end);
}

}  // namespace wendlow
