#include "Wendlow/Core/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <QFile>
#include <QLocalSocket>
#include <QTimer>

#include "Wendlow/Core/DiagLog.h"
#include "WendlowKit/Platform/Folders.h"

namespace wendlow {
namespace {

// The greeting of a launch that sends all its requests in one message and confirms them once they are answered
// ("commit"): the app acts on them only then, all of them, so a launch that gave up waiting never has a link opened
// behind its back. Launches of earlier versions greet with the one-request versions: the second confirms, the first
// is acted on at once; an app of an earlier version closes on a greeting it does not know, and is greeted as it
// expects.
constexpr char kHello[] = "wendlow-handoff 3";
constexpr char kHelloOneConfirmed[] = "wendlow-handoff 2";
constexpr char kHelloAnswerOnly[] = "wendlow-handoff 1";

// A lock file beside the socket: a regular file, never reached through a link, opened read-only (a lock needs no
// write access). -1 when there is none that can be used.
int openLockFile(const QString& path) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Holds an exclusive lock on a file beside the socket while one process decides its role, so that
// two launches at the same moment cannot both become primary. The lock is waited for at most
// `waitMs`; a lock still held then belongs to a process that is stuck (a lock of one that ended is
// free), and `held()` says so. A lock file that cannot be opened leaves nothing to wait for.
class RoleLock {
 public:
  RoleLock(const QString& socketPath, int waitMs) {
    fd_ = openLockFile(socketPath + ".lock");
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

// Who holds the app's lifetime lock, as a launch finds it.
enum class AppLock {
  ours,     // this process took it: no app of this version runs
  another,  // a running app holds it
  unknown   // the lock file cannot be used: only the socket can tell
};

// What a connect to the socket found. `absent` (no file) and `refused` (a file no one listens on: a stale socket,
// or not a socket at all) mean that no one listens there; `full` means that someone does, whose queue of
// connections is full (stalled); `unusable` is any other failure.
enum class Reach { connected, absent, refused, full, unusable };

// Connects `socket` to the path without waiting: a full queue is told apart from a missing listener.
Reach connectTo(const QString& path, QLocalSocket& socket) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) return Reach::unusable;
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Reach::unusable;
  int status;
  do status = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  while (status != 0 && errno == EINTR);
  if (status != 0) {
    const int error = errno;
    ::close(fd);
    switch (error) {
      case ENOENT:
        return Reach::absent;
      case ECONNREFUSED:
        return Reach::refused;
      case EAGAIN:
        return Reach::full;
      default:
        return Reach::unusable;
    }
  }
  if (!socket.setSocketDescriptor(fd, QLocalSocket::ConnectedState)) {
    ::close(fd);
    return Reach::unusable;
  }
  return Reach::connected;
}

}  // namespace

bool peerIsSameUser(qintptr socketDescriptor) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return len == sizeof cred && cred.uid == ::getuid();
}

namespace {

// A folder's path without the slashes at its end (which would make lstat follow a link in the last place).
QByteArray withoutTrailingSlashes(QByteArray folder) {
  while (folder.size() > 1 && folder.endsWith('/')) folder.chop(1);
  return folder;
}

QByteArray socketIn(const QByteArray& folder) {
  return withoutTrailingSlashes(folder) + '/' + SingleInstance::socketName;
}

// The address of a local socket holds its path and a terminating zero; Qt's listener takes paths one byte shorter
// still.
bool fitsAnAddress(const QByteArray& path) { return std::size_t(path.size()) + 1 < sizeof(sockaddr_un{}.sun_path); }

}  // namespace

bool SingleInstance::isPrivateFolder(const QByteArray& folder, uid_t user) {
  const QByteArray path = withoutTrailingSlashes(folder);
  if (path.isEmpty() || path.front() != '/' || path.contains('\0')) return false;
  struct stat st {};
  return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & 0077) == 0;
}

SingleInstance::Places SingleInstance::defaultPlaces() {
  Places places;
  places.user = ::getuid();
  places.runtimeDir = qgetenv("XDG_RUNTIME_DIR");
  QByteArray state = qgetenv("XDG_STATE_HOME");
  if (state.isEmpty() || state.front() != '/') {
    state.clear();
    if (std::optional<std::filesystem::path> home = Folders::home())
      state = QByteArray::fromStdString((*home / ".local" / "state").string());
  }
  if (!state.isEmpty()) places.stateDir = withoutTrailingSlashes(state) + "/Wendlow/instance";
  places.shortDir = "/tmp/wendlow-" + QByteArray::number(places.user);
  return places;
}

QString SingleInstance::socketPathIn(const Places& places) {
  if (isPrivateFolder(places.runtimeDir, places.user) && fitsAnAddress(socketIn(places.runtimeDir)))
    return QFile::decodeName(socketIn(places.runtimeDir));
  for (const QByteArray& dir : {places.stateDir, places.shortDir}) {
    if (dir.isEmpty() || dir.front() != '/' || dir.contains('\0') || !fitsAnAddress(socketIn(dir))) continue;
    // Made 0700 when missing; one found in its place is taken only when it is private all the same.
    Folders::ensureDirectory(dir.toStdString());
    if (isPrivateFolder(dir, places.user)) return QFile::decodeName(socketIn(dir));
  }
  return {};
}

QString SingleInstance::defaultSocketPath() { return socketPathIn(defaultPlaces()); }

namespace {

// Why the session's runtime folder does not hold the socket, for the log: none when it does, or when `path` is none
// of the default places (a caller's own).
std::optional<std::string> whyNotInTheRuntimeFolder(const QString& path) {
  const SingleInstance::Places places = SingleInstance::defaultPlaces();
  const auto is = [&path](const QByteArray& dir) { return !dir.isEmpty() && path == QFile::decodeName(socketIn(dir)); };
  const bool runtimeUsable =
      SingleInstance::isPrivateFolder(places.runtimeDir, places.user) && fitsAnAddress(socketIn(places.runtimeDir));
  if (is(places.runtimeDir) || (path.isEmpty() && runtimeUsable)) return std::nullopt;
  const std::string runtime = places.runtimeDir.isEmpty() ? "$XDG_RUNTIME_DIR is unset"
                              : !SingleInstance::isPrivateFolder(places.runtimeDir, places.user)
                                  ? "$XDG_RUNTIME_DIR is not a private folder of this user's"
                                  : "$XDG_RUNTIME_DIR is too long a path for a socket";
  if (path.isEmpty()) return runtime + ", and no private folder for the app socket can be made";
  if (is(places.stateDir)) return runtime + "; the app socket is in the app's state folder";
  if (is(places.shortDir)) return runtime + "; the app socket is in a private folder under /tmp";
  return std::nullopt;
}

}  // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent) : QObject(parent), path_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
  releaseAppLock();
}

void SingleInstance::releaseAppLock() {
  if (appLock_ >= 0) ::close(appLock_);
  appLock_ = -1;
}

namespace {

// Sends one message over a connected socket and waits for the answer. The message is taken only when the app
// answered "ok" in time and, when `confirm`, the confirmation was written to it: a launch that gave up sends none,
// and the app then drops the message, so that trying again opens its links once.
enum class Handed { taken, unanswered, stranger, closedUnanswered };

Handed exchange(QLocalSocket& socket, const QByteArray& message, bool confirm, int timeoutMs) {
  if (!peerIsSameUser(socket.socketDescriptor())) return Handed::stranger;
  socket.write(message);
  socket.waitForBytesWritten(timeoutMs);
  while (!socket.canReadLine() && socket.waitForReadyRead(timeoutMs)) {
  }
  if (!socket.canReadLine())
    return socket.state() == QLocalSocket::UnconnectedState && socket.bytesAvailable() == 0 ? Handed::closedUnanswered
                                                                                            : Handed::unanswered;
  if (socket.readLine().trimmed() != "ok") return Handed::unanswered;
  if (!confirm) return Handed::taken;
  socket.write("commit\n");
  return socket.waitForBytesWritten(timeoutMs) ? Handed::taken : Handed::unanswered;
}

QByteArray message(const char* hello, const QList<QByteArray>& requests) {
  QByteArray text = QByteArray(hello) + "\n";
  for (const QByteArray& request : requests) text += request + "\n";
  return text + "end\n";
}

// An app of an earlier version takes one request per connection: each is handed over as it expects.
SingleInstance::Role handOneByOne(const QString& path, const QList<QByteArray>& requests, int timeoutMs) {
  bool reached = false;
  for (const QByteArray& request : requests) {
    Handed handed = Handed::closedUnanswered;
    for (const bool confirm : {true, false}) {
      QLocalSocket socket;
      if (connectTo(path, socket) != Reach::connected) {
        diag(reached ? "launch: the running instance went away during the hand-off; not starting a second one"
                     : "launch: the running instance did not answer in time; not starting a second one");
        return SingleInstance::Role::unanswered;
      }
      handed =
          exchange(socket, message(confirm ? kHelloOneConfirmed : kHelloAnswerOnly, {request}), confirm, timeoutMs);
      if (handed != Handed::closedUnanswered) break;
    }
    if (handed == Handed::stranger) {
      diag("launch: the app socket belongs to another user; running on its own");
      return SingleInstance::Role::standalone;
    }
    if (handed != Handed::taken) {
      diag("launch: the running instance did not answer in time; not starting a second one");
      return SingleInstance::Role::unanswered;
    }
    reached = true;
  }
  return SingleInstance::Role::handedOff;
}

// Hands all of a launch's links (an activation when there are none) to the app at the other end of `socket`, in
// one message: all of them are taken, or none.
SingleInstance::Role handTo(QLocalSocket& socket, const QString& path, const QStringList& links, int timeoutMs) {
  QList<QByteArray> requests;
  qsizetype size = qsizetype(sizeof kHello) + 16;  // the greeting, "end" and the confirmation
  int leftOut = 0;
  for (const QString& link : links) {
    QByteArray bytes = link.toUtf8();
    if (bytes.contains('\n') || bytes.contains('\r') || bytes.size() > SingleInstance::maxLinkBytes) continue;
    if (size + bytes.size() + 6 > SingleInstance::maxMessageBytes) {
      ++leftOut;
      continue;
    }
    size += bytes.size() + 6;
    requests.append("open " + bytes);
  }
  if (leftOut > 0)
    diag("launch: " + std::to_string(leftOut) + " link(s) left out of the hand-off: too many for one message");
  if (links.isEmpty()) requests.append("activate");
  if (requests.isEmpty()) {
    // Only unusable links: still, a running app means no second one.
    if (!peerIsSameUser(socket.socketDescriptor())) return SingleInstance::Role::standalone;
    return SingleInstance::Role::handedOff;
  }
  switch (exchange(socket, message(kHello, requests), true, timeoutMs)) {
    case Handed::taken:
      return SingleInstance::Role::handedOff;
    case Handed::stranger:
      diag("launch: the app socket belongs to another user; running on its own");
      return SingleInstance::Role::standalone;
    case Handed::closedUnanswered:
      // Closed at the greeting, with no word: an app of an earlier version.
      return handOneByOne(path, requests, timeoutMs);
    case Handed::unanswered:
      break;
  }
  // The running app owns the files: a second app beside it would write the same ones.
  diag("launch: the running instance did not answer in time; not starting a second one");
  return SingleInstance::Role::unanswered;
}

// What a launch does about a running app it reached: hands its links over, or leaves an app whose queue is full
// be. None where nothing answered on the socket (no app, or one that cannot be reached there for now).
std::optional<SingleInstance::Role> handedOver(Reach reach, QLocalSocket& socket, const QString& path,
                                               const QStringList& links, int timeoutMs) {
  switch (reach) {
    case Reach::connected:
      return handTo(socket, path, links, timeoutMs);
    case Reach::full:
      diag("launch: the running instance does not take connections (its queue is full); not starting a second one");
      return SingleInstance::Role::unanswered;
    case Reach::absent:
    case Reach::refused:
    case Reach::unusable:
      break;
  }
  return std::nullopt;
}

}  // namespace

SingleInstance::Role SingleInstance::start(const QStringList& links, int timeoutMs, int lockWaitMs) {
  if (path_.isEmpty()) {
    if (std::optional<std::string> why = whyNotInTheRuntimeFolder(path_))
      diag("launch: " + *why + "; this app runs on its own");
    return Role::standalone;
  }
  RoleLock lock(path_, lockWaitMs);
  if (lock.held()) {
    diag("launch: another launch has held the launch lock for " + std::to_string(lockWaitMs / 1000) +
         " s; not starting a second app");
    return Role::lockHeld;
  }
  // The running app holds its lock from before it listens until it ends: a lock this launch takes is proof that
  // no app of this version runs. The socket is asked all the same (an app of an earlier version holds no lock).
  AppLock appLock = AppLock::unknown;
  releaseAppLock();
  if (int fd = openLockFile(appLockPath(path_)); fd >= 0) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      appLock_ = fd;
      appLock = AppLock::ours;
    } else {
      appLock = errno == EWOULDBLOCK ? AppLock::another : AppLock::unknown;
      ::close(fd);
    }
  }
  QLocalSocket socket;
  const Reach reach = connectTo(path_, socket);
  if (reach == Reach::connected || reach == Reach::full) releaseAppLock();  // an app listens: the lock is not ours
  if (std::optional<Role> role = handedOver(reach, socket, path_, links, timeoutMs)) return *role;
  if (appLock == AppLock::another) {
    // Its socket is gone or broken for now (the app makes it again): the app still runs, and owns the files.
    diag("launch: the running instance cannot be reached on its socket; not starting a second one");
    return Role::unanswered;
  }
  return becomePrimary();
}

std::optional<SingleInstance::Role> SingleInstance::handOff(const QStringList& links, int timeoutMs) {
  if (path_.isEmpty()) return std::nullopt;
  // Where nothing answers, no app and an unreachable one are told apart under the launch lock, with the app's own
  // lock (`start`).
  QLocalSocket socket;
  const Reach reach = connectTo(path_, socket);
  return handedOver(reach, socket, path_, links, timeoutMs);
}

SingleInstance::Role SingleInstance::becomePrimary() {
  // No app runs: any socket file left is stale.
  if (!listen()) {
    // This process runs on its own, and still holds the app's lock when it took it: later launches do not start
    // beside it, they say that the app does not answer.
    diag("launch: the app socket cannot be made; this app runs on its own");
    return Role::standalone;
  }
  primary_ = true;
  // Told by the app only: a launch that hands its links over writes nothing to the log the app writes.
  if (std::optional<std::string> why = whyNotInTheRuntimeFolder(path_)) diag("launch: " + *why);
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
  if (!lock.held()) {
    // Another process listening at the path keeps it, answering or not: two processes never take the socket from
    // each other in turn.
    QLocalSocket probe;
    const Reach reach = connectTo(path_, probe);
    if (reach == Reach::connected || reach == Reach::full) {
      if (!toldForeignListener_)
        diag("launch: another process listens on the app socket; leaving it, and later launches reach that one");
      toldForeignListener_ = true;
      return;
    }
    if (listen()) {
      diag("launch: the app socket had vanished; listening again");
      retryMs_ = firstRetryMs;
      toldForeignListener_ = false;
      return;
    }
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
    // A launch sends all its requests ("open <link>" or "activate") in one message, then "end". It is answered, and
    // acted on once the launch confirms it ("commit"): every request of it, in order, or none. Launches of earlier
    // versions send one request per connection, confirmed (version 2) or acted on once answered (version 1). The
    // connection is closed first, and the requests reach the app afterwards through the event queue, so a handler
    // that asks the person something never runs inside this socket's read handler. A launch that gave up waiting for
    // the answer sends no confirmation: its message is dropped, as is one that does not finish in time.
    struct Exchange {
      int version = 0;  // of the greeting; 0 until greeted
      bool answered = false;
      bool done = false;
      qsizetype received = 0;
      QList<QByteArray> requests;
    };
    auto exchange = std::make_shared<Exchange>();
    const auto act = [this, socket, exchange] {
      exchange->done = true;
      socket->disconnectFromServer();
      QMetaObject::invokeMethod(
          this,
          [this, requests = exchange->requests] {
            for (const QByteArray& request : requests) {
              if (request == "activate")
                Q_EMIT activationRequested();
              else
                Q_EMIT linkReceived(QString::fromUtf8(request.mid(5)));
            }
          },
          Qt::QueuedConnection);
    };
    const auto unconfirmed = [exchange] {
      if (exchange->answered)
        diag(
            "launch: a hand-off was answered but its launch never confirmed it (it gave up waiting); nothing of it "
            "is done");
    };
    const auto drop = [socket, exchange, unconfirmed] {
      exchange->done = true;
      unconfirmed();
      // A launch that sends all in one message is told, so that it does not take this for an app of an earlier
      // version, which closes on a greeting it does not know.
      if (exchange->version == 3) {
        socket->write("no\n");
        socket->flush();
      }
      socket->abort();
    };
    connect(socket, &QLocalSocket::disconnected, socket, [socket, exchange, unconfirmed] {
      if (!exchange->done) {
        exchange->done = true;
        unconfirmed();
      }
      socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [socket, exchange, act, drop] {
      if (exchange->done) return;
      if (socket->bytesAvailable() > maxMessageBytes) return drop();
      while (socket->canReadLine()) {
        QByteArray line = socket->readLine(maxMessageBytes);
        exchange->received += line.size();
        if (exchange->received > maxMessageBytes) return drop();
        if (line.endsWith('\n')) line.chop(1);
        const bool request = (line.startsWith("open ") && line.size() - 5 <= maxLinkBytes) || line == "activate";
        if (exchange->version == 0) {
          exchange->version = line == kHello ? 3 : line == kHelloOneConfirmed ? 2 : line == kHelloAnswerOnly ? 1 : 0;
          if (exchange->version == 0) return drop();
        } else if (!exchange->answered && request && (exchange->version == 3 || exchange->requests.isEmpty())) {
          exchange->requests.append(line);
        } else if (!exchange->answered && !exchange->requests.isEmpty() && line == "end") {
          exchange->answered = true;
          socket->write("ok\n");
          socket->flush();
          if (exchange->version == 1) return act();
        } else if (exchange->answered && exchange->version >= 2 && line == "commit") {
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
