#pragma once
// One running app per user. The first process listens on a local socket in a folder private to the user and holds a
// lock on a file beside it for as long as it runs; a later process (a second launch, or the desktop opening a
// "wendlow://" link) connects, hands over all its links in one message (or asks to be brought forward), and exits. Only
// proof that no app runs lets a launch become the app: the lock free (the kernel lets go of it when the app ends,
// however it ends) and no one listening on the socket. A running app that does not answer in time, whose connection
// queue is full or whose socket cannot be reached makes the launch exit, and its socket is left as it is, so two apps
// never write the same files. A launch's links count as handed over only once the app answered them and the launch
// confirmed that answer; the app acts on nothing unconfirmed, so the links of a launch that gave up are not opened,
// none of them, and trying again opens each once. Both sides check that the peer runs as the same user
// (SO_PEERCRED); the socket is reachable by its owner only.
//
// The socket's folder: $XDG_RUNTIME_DIR when it is the user's own and no one else's (0700, not a link); else, where a
// session has no such folder (no login service) or its own is not private, a folder "instance" made in the app's state
// folder ($XDG_STATE_HOME/Wendlow); else, when that is refused or too long a path for a socket, /tmp/wendlow-<uid>.
// A folder that is found, rather than made, is taken only when it passes the same checks: a launch never hands links
// to, or listens in, a folder that another user could reach or replace. Every launch of one session finds the same
// folder, so they find one another there.

#include <sys/types.h>

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace wendlow {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role {
    primary,     // this process listens; later launches reach it
    handedOff,   // a running instance took the links; this process should exit
    unanswered,  // a running instance is there but did not answer in time, or cannot be reached; this process should
                 // exit
    lockHeld,    // another launch held the launch lock past the wait; this process should exit
    standalone   // no private folder for the socket, or no socket: this process runs on its own
  };

  /// The app socket's path in the first private folder of `defaultPlaces()`, or empty when none is.
  static QString defaultSocketPath();

  /// The folders the socket may go in, in order.
  struct Places {
    QByteArray runtimeDir;  // $XDG_RUNTIME_DIR as set (taken as found, never made)
    QByteArray stateDir;    // a folder of the app's state folder, made when missing (empty without a home)
    QByteArray shortDir;    // a short path, made when missing, for when the others cannot hold the socket
    uid_t user = 0;         // who must own the folder
  };
  static Places defaultPlaces();
  /// The socket's path in the first of `places` that is private to its user and short enough for a socket's
  /// address (the state and short folders are made first, mode 0700); empty when none is.
  static QString socketPathIn(const Places& places);
  /// True when `folder` is an absolute path naming a folder itself (not a link) owned by `user` that no one else may
  /// read, write or enter.
  static bool isPrivateFolder(const QByteArray& folder, uid_t user);
  static constexpr char socketName[] = "wendlow.sock";

  /// The lock file that the running app holds for its lifetime, beside the socket.
  static QString appLockPath(const QString& socketPath) { return socketPath + ".running"; }

  explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
  ~SingleInstance() override;

  /// Becomes the primary instance, or hands `links` (an activation when empty) to the running one.
  /// The lock that one launch holds while it decides is waited for at most `lockWaitMs`. A running app
  /// that cannot be reached makes it `unanswered`.
  Role start(const QStringList& links, int timeoutMs = 3000, int lockWaitMs = lockWaitLimitMs);
  static constexpr int lockWaitLimitMs = 10000;
  /// Only hands `links` (an activation when empty) to a running app: handedOff or unanswered when
  /// one is there (a full connection queue is one), standalone when its socket is another user's, none
  /// when no app answers. Needs no
  /// application object, so a later launch can run it before any display is opened; `start` then
  /// decides again for a process that goes on.
  std::optional<Role> handOff(const QStringList& links, int timeoutMs = 3000);

  static constexpr qsizetype maxLinkBytes = 8192;
  /// One launch's message, all its links with the confirmation: links that would not fit are left out.
  static constexpr qsizetype maxMessageBytes = 64 * 1024;

  /// Listens again when the socket file went away (deleted by a clean-up or lost to an error). When
  /// that fails (no free descriptors, say), it is tried again after 0.5 s, then after twice the wait
  /// each time up to 30 s, until it works: a later launch must always find the running app. A socket
  /// that another process listens on at that path is never taken from it.
  void ensureListening();
  static constexpr int firstRetryMs = 500;
  static constexpr int longestRetryMs = 30000;

 Q_SIGNALS:
  void linkReceived(const QString& link);
  void activationRequested();

 private:
  void accept();
  bool listen();
  Role becomePrimary();
  void releaseAppLock();
  QString path_;
  int appLock_ = -1;  // the lock file held for the app's lifetime, when this process holds it
  QLocalServer* server_ = nullptr;
  ino_t socketInode_ = 0;
  bool primary_ = false;       // this process is the one later launches must reach
  bool retryPending_ = false;  // a retry of ensureListening is scheduled
  int retryMs_ = firstRetryMs;
  bool toldForeignListener_ = false;  // the log has said that another process listens on the socket
};

/// True when the process at the other end of a connected local socket runs as this user.
bool peerIsSameUser(qintptr socketDescriptor);

}  // namespace wendlow
