#include "Wendlow/SignIn/GoogleSignIn.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "Wendlow/SignIn/AccountBrowserSignIn.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {

namespace {

// A browser that opened a connection has this long to send its request head. Browsers send it at
// once; a connection opened ahead of time (or by someone else) is closed after this.
constexpr int requestDeadlineMs = 3000;
// Connections open at once. A newcomer beyond them closes the oldest one still silent, so a set
// of connections held open cannot keep the browser's request out; a connection that has sent a whole
// request line is never the one closed, so a flood of new connections cannot push the browser's
// request out before the event loop has read it.
constexpr std::size_t maxConnections = 16;
constexpr const char* attemptProperty = "wlGoogleAttempt";

void answer(QTcpSocket* socket, const GoogleOAuth::ListenerStep& step) {
  std::string text = GoogleOAuth::responseText(step);
  socket->write(text.data(), static_cast<qint64>(text.size()));
  socket->disconnectFromHost();
}

// Whether `socket` has sent a whole request line, whether read already or still waiting in the
// system's buffer (a flood of newcomers can fill the event loop before the socket's turn comes).
bool hasRequestLine(QTcpSocket* socket) {
  if (socket->property("wlHead").toByteArray().contains('\n') ||
      socket->peek(GoogleOAuth::maxRequestHead).contains('\n'))
    return true;
  const qintptr fd = socket->socketDescriptor();
  if (fd < 0) return false;
  std::array<char, GoogleOAuth::maxRequestHead> bytes;
  const ssize_t n = ::recv(static_cast<int>(fd), bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
  return n > 0 && std::memchr(bytes.data(), '\n', static_cast<std::size_t>(n)) != nullptr;
}

}  // namespace

struct GoogleSignIn::Pending {
  std::uint64_t id = 0;
  QTcpServer* server = nullptr;
  GoogleOAuth::LoopbackCallback callback;
  std::shared_ptr<QPromise<std::string>> promise;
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
    if (open_.size() >= maxConnections) {
      // The oldest connection that has not sent a request line makes room; failing that, the
      // oldest one not answered yet.
      auto unanswered = [](QTcpSocket* s) { return !s->property("wlAnswered").toBool(); };
      auto victim =
          std::find_if(open_.begin(), open_.end(), [&](QTcpSocket* s) { return unanswered(s) && !hasRequestLine(s); });
      if (victim == open_.end()) victim = std::find_if(open_.begin(), open_.end(), unanswered);
      if (victim == open_.end()) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      QTcpSocket* oldest = *victim;
      open_.erase(victim);
      oldest->abort();
      oldest->deleteLater();
    }
    open_.push_back(socket);
    socket->setProperty(attemptProperty, QVariant::fromValue<qulonglong>(pending_->id));
    connect(socket, &QObject::destroyed, this, [this, socket] { std::erase(open_, socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    QTimer::singleShot(requestDeadlineMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
  }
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
  settleAttempt<GoogleOAuthError>(*done->promise, end);
}

}  // namespace wendlow
