#include "Wendlow/Core/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTimer>

#include "Wendlow/Core/DiagLog.h"

namespace wendlow {
namespace {

constexpr char kHello[] = "wendlow-handoff 1";

// Holds an exclusive lock on a file beside the socket while one process decides its role, so that
// two launches at the same moment cannot both become primary.
class RoleLock {
 public:
  explicit RoleLock(const QString& socketPath) {
    QByteArray lockPath = (socketPath + ".lock").toLocal8Bit();
    fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~RoleLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  RoleLock(const RoleLock&) = delete;
  RoleLock& operator=(const RoleLock&) = delete;

 private:
  int fd_ = -1;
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

SingleInstance::Role SingleInstance::start(const QStringList& links, int timeoutMs) {
  if (path_.isEmpty()) return Role::standalone;
  RoleLock lock(path_);

  QLocalSocket socket;
  socket.connectToServer(path_);
  if (socket.waitForConnected(timeoutMs)) {
    if (!peerIsSameUser(socket.socketDescriptor())) {
      diag("launch: the app socket belongs to another user; running on its own");
      return Role::standalone;
    }
    QByteArray message = QByteArray(kHello) + "\n";
    for (const QString& link : links) {
      QByteArray bytes = link.toUtf8();
      if (bytes.contains('\n') || bytes.contains('\r') || bytes.size() > 8192) continue;
      message += "open " + bytes + "\n";
    }
    if (links.isEmpty()) message += "activate\n";
    message += "end\n";
    socket.write(message);
    socket.waitForBytesWritten(timeoutMs);
    while (!socket.canReadLine() && socket.waitForReadyRead(timeoutMs)) {
    }
    if (socket.readLine().trimmed() == "ok") return Role::handedOff;
    diag("launch: the running instance did not answer; running on its own");
    return Role::standalone;
  }

  // No one answers: any socket file left is stale.
  QLocalServer::removeServer(path_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(path_)) {
    delete server_;
    server_ = nullptr;
    return Role::standalone;
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
  return Role::primary;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!peerIsSameUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // A peer that does not finish its message in time is dropped.
    QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto greeted = std::make_shared<bool>(false);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, greeted] {
      if (socket->bytesAvailable() > maxMessageBytes) {
        socket->abort();
        return;
      }
      while (socket->canReadLine()) {
        QByteArray line = socket->readLine(maxMessageBytes);
        if (line.endsWith('\n')) line.chop(1);
        if (!*greeted) {
          if (line != kHello) {
            socket->abort();
            return;
          }
          *greeted = true;
        } else if (line.startsWith("open ")) {
          Q_EMIT linkReceived(QString::fromUtf8(line.mid(5)));
        } else if (line == "activate") {
          Q_EMIT activationRequested();
        } else if (line == "end") {
          socket->write("ok\n");
          socket->flush();
          socket->disconnectFromServer();
          return;
        } else {
          socket->abort();
          return;
        }
      }
    });
  }
}

}  // namespace wendlow
