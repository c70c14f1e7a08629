#include "Wendlow/Core/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QFile>
#include <QLocalSocket>
#include <QTimer>

#include "Wendlow/Core/DiagLog.h"

namespace wendlow {
namespace {

// The greeting of a launch that confirms a request once it is answered ("commit"): the app acts on it only then,
// so a launch that gave up waiting never has its link opened behind its back. Launches that greet with the first
// version are answered and their request acted on at once, as before.
constexpr char kHello[] = "wendlow-handoff 2";
constexpr char kHelloAnswerOnly[] = "wendlow-handoff 1";

// Holds an exclusive lock on a file beside the socket while one process decides its role, so that
// two launches at the same moment cannot both become primary. The lock is waited for at most
// `waitMs`; a lock still held then belongs to a process that is stuck (a lock of one that ended is
// free), and `held()` says so. A lock file that cannot be opened leaves nothing to wait for.
class RoleLock {
 public:
  RoleLock(const QString& socketPath, int waitMs) {
    QByteArray lockPath = (socketPath + ".lock").toLocal8Bit();
    fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd_ < 0) return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= giveUp) {
        held_ = errno == EWOULDBLOCK || errno == EINTR;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~RoleLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  RoleLock(const RoleLock&) = delete;
  RoleLock& operator=(const RoleLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace

bool peerIsSameUser(qintptr socketDescriptor) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return len == sizeof cred && cred.uid == ::getuid();
}

QString SingleInstance::defaultSocketPath() {
  QByteArray dir = qgetenv("XDG_RUNTIME_DIR");
  if (dir.isEmpty() || dir.front() != '/') return {};
  struct stat st {};
  if (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0)
    return {};
  return QString::fromLocal8Bit(dir) + "/wendlow.sock";
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

namespace {

// Sends one request ("open <link>" or "activate") over its own connection and waits for the answer. The request
// is taken only when the app answered in time and the confirmation was written to it: a launch that gave up sends
// none, and the app then drops the request, so that trying again opens the link once.
enum class Handed { taken, unanswered, stranger, noServer, closedUnanswered };

Handed handOne(const QString& path, const QByteArray& hello, const QByteArray& request, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(timeoutMs)) return Handed::noServer;
  if (!peerIsSameUser(socket.socketDescriptor())) return Handed::stranger;
  socket.write(hello + "\n" + request + "\nend\n");
  socket.waitForBytesWritten(timeoutMs);
  while (!socket.canReadLine() && socket.waitForReadyRead(timeoutMs)) {
  }
  if (!socket.canReadLine())
    return socket.state() == QLocalSocket::UnconnectedState && socket.bytesAvailable() == 0 ? Handed::closedUnanswered
                                                                                            : Handed::unanswered;
  if (socket.readLine().trimmed() != "ok") return Handed::unanswered;
  if (hello == kHelloAnswerOnly) return Handed::taken;
  socket.write("commit\n");
  return socket.waitForBytesWritten(timeoutMs) ? Handed::taken : Handed::unanswered;
}

}  // namespace

SingleInstance::Role SingleInstance::start(const QStringList& links, int timeoutMs, int lockWaitMs) {
  if (path_.isEmpty()) return Role::standalone;
  RoleLock lock(path_, lockWaitMs);
  if (lock.held()) {
    diag("launch: another launch has held the launch lock for " + std::to_string(lockWaitMs / 1000) +
         " s; not starting a second app");
    return Role::lockHeld;
  }
  if (std::optional<Role> role = handOff(links, timeoutMs)) return *role;
  return becomePrimary();
}

std::optional<SingleInstance::Role> SingleInstance::handOff(const QStringList& links, int timeoutMs) {
  if (path_.isEmpty()) return std::nullopt;

  QList<QByteArray> requests;
  for (const QString& link : links) {
    QByteArray bytes = link.toUtf8();
    if (bytes.contains('\n') || bytes.contains('\r') || bytes.size() > maxLinkBytes) continue;
    requests.append("open " + bytes);
  }
  if (links.isEmpty()) requests.append("activate");

  // One link per connection. The first connection also tells whether an app is running at all.
  bool reached = false;
  for (const QByteArray& request : requests) {
    Handed handed = handOne(path_, kHello, request, timeoutMs);
    // An app of an earlier version closes on a greeting it does not know: it is greeted as it expects.
    if (handed == Handed::closedUnanswered) handed = handOne(path_, kHelloAnswerOnly, request, timeoutMs);
    switch (handed) {
      case Handed::taken:
        reached = true;
        continue;
      case Handed::stranger:
        diag("launch: the app socket belongs to another user; running on its own");
        return Role::standalone;
      case Handed::unanswered:
      case Handed::closedUnanswered:
        // The running app owns the files: a second app beside it would write the same ones.
        diag("launch: the running instance did not answer in time; not starting a second one");
        return Role::unanswered;
      case Handed::noServer:
        if (reached) {
          diag("launch: the running instance went away during the hand-off; not starting a second one");
          return Role::unanswered;
        }
        break;
    }
    if (!reached) break;
  }
  if (reached) return Role::handedOff;
  if (requests.isEmpty()) {
    // Only unusable links: still, a running app means no second one.
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(timeoutMs)) {
      if (!peerIsSameUser(probe.socketDescriptor())) return Role::standalone;
      return Role::handedOff;
    }
  }
  return std::nullopt;
}

SingleInstance::Role SingleInstance::becomePrimary() {
  // No one answers: any socket file left is stale.
  if (!listen()) return Role::standalone;
  primary_ = true;
  // The socket file can vanish under a running app (a clean-up of the runtime folder): look now and then.
  auto* watch = new QTimer(this);
  connect(watch, &QTimer::timeout, this, &SingleInstance::ensureListening);
  watch->start(10000);
  return Role::primary;
}

bool SingleInstance::listen() {
  delete server_;
  server_ = nullptr;
  QLocalServer::removeServer(path_);
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(path_)) {
    delete server;
    return false;
  }
  server_ = server;
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
  struct stat st {};
  if (::stat(QFile::encodeName(path_).constData(), &st) == 0) socketInode_ = st.st_ino;
  return true;
}

void SingleInstance::ensureListening() {
  if (!primary_) return;
  struct stat st {};
  if (server_ && ::stat(QFile::encodeName(path_).constData(), &st) == 0 && S_ISSOCK(st.st_mode) &&
      st.st_ino == socketInode_)
    return;
  // Never waited for on the app's own thread: a launch holding the lock only delays the retry.
  RoleLock lock(path_, 0);
  if (!lock.held() && listen()) {
    diag("launch: the app socket had vanished; listening again");
    retryMs_ = firstRetryMs;
    return;
  }
  // Tried again and again, waiting longer each time, until it works.
  if (retryPending_) return;
  diag("launch: the app socket had vanished and cannot be made now; trying again in " + std::to_string(retryMs_) +
       " ms");
  retryPending_ = true;
  QTimer::singleShot(retryMs_, this, [this] {
    retryPending_ = false;
    ensureListening();
  });
  retryMs_ = std::min(retryMs_ * 2, longestRetryMs);
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!peerIsSameUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // One request per connection: "open <link>" or "activate", then "end". It is answered, and acted on once the
    // launch confirms it ("commit"), or at once for a launch that greeted with the first version; the connection
    // is closed first, and the request reaches the app afterwards through the event queue, so a handler that asks
    // the person something never runs inside this socket's read handler. A launch that gave up waiting for the
    // answer sends no confirmation: its request is dropped, as is one that does not finish in time.
    struct Exchange {
      bool greeted = false;
      bool confirms = false;  // the launch confirms the answer before the request is acted on
      bool answered = false;
      bool done = false;
      std::optional<QByteArray> request;
    };
    auto exchange = std::make_shared<Exchange>();
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto act = [this, socket, exchange] {
      exchange->done = true;
      socket->disconnectFromServer();
      QByteArray request = *exchange->request;
      QMetaObject::invokeMethod(
          this,
          [this, request] {
            if (request == "activate")
              Q_EMIT activationRequested();
            else
              Q_EMIT linkReceived(QString::fromUtf8(request.mid(5)));
          },
          Qt::QueuedConnection);
    };
    const auto drop = [socket, exchange] {
      exchange->done = true;
      socket->abort();
    };
    connect(socket, &QLocalSocket::readyRead, this, [socket, exchange, act, drop] {
      if (exchange->done) return;
      if (socket->bytesAvailable() > maxMessageBytes) return drop();
      while (socket->canReadLine()) {
        QByteArray line = socket->readLine(maxMessageBytes);
        if (line.endsWith('\n')) line.chop(1);
        if (!exchange->greeted) {
          if (line != kHello && line != kHelloAnswerOnly) return drop();
          exchange->greeted = true;
          exchange->confirms = line == kHello;
        } else if (!exchange->request &&
                   ((line.startsWith("open ") && line.size() - 5 <= maxLinkBytes) || line == "activate")) {
          exchange->request = line;
        } else if (exchange->request && !exchange->answered && line == "end") {
          exchange->answered = true;
          socket->write("ok\n");
          socket->flush();
          if (!exchange->confirms) return act();
        } else if (exchange->answered && line == "commit") {
          return act();
        } else {
          return drop();
        }
      }
    });
    // A peer that does not finish in time is dropped; what it sent before then (a confirmation still unread when
    // this app was busy) is read first.
    QTimer::singleShot(5000, socket, [socket, exchange, drop] {
      if (!exchange->done) socket->waitForReadyRead(0);
      if (!exchange->done) drop();
    });
  }
}

}  // namespace wendlow
