#pragma once
// One running app per user. The first process listens on a local socket in $XDG_RUNTIME_DIR; a later
// process (a second launch, or the desktop opening a "wendlow://" link) connects, hands over its links
// or asks to be brought forward, and exits. Both sides check that the peer runs as the same user
// (SO_PEERCRED); the socket is reachable by its owner only.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

namespace wendlow {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role {
    primary,    // this process listens; later launches reach it
    handedOff,  // a running instance took the links; this process should exit
    standalone  // no usable runtime folder or socket: this process runs on its own
  };

  /// The socket in $XDG_RUNTIME_DIR, or empty when that folder is missing or not private to this user.
  static QString defaultSocketPath();

  explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
  ~SingleInstance() override;

  /// Becomes the primary instance, or hands `links` (an activation when empty) to the running one.
  Role start(const QStringList& links, int timeoutMs = 3000);

  static constexpr qsizetype maxMessageBytes = 64 * 1024;

 Q_SIGNALS:
  void linkReceived(const QString& link);
  void activationRequested();

 private:
  void accept();
  QString path_;
  QLocalServer* server_ = nullptr;
};

/// True when the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(qintptr socketDescriptor);

}  // namespace wendlow
