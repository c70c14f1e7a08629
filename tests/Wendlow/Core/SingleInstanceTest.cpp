#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "../../WendlowKit/Platform/ScratchFolders.h"
#include "Wendlow/Core/SingleInstance.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {
namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  testing::ScratchFolders home;
  QString path = SingleInstance::defaultSocketPath();

  // A later launch, on a thread of its own while the test's event loop serves the primary.
  std::future<SingleInstance::Role> launch(QStringList links, int timeoutMs = 5000) {
    return std::async(std::launch::async, [this, links, timeoutMs] {
      SingleInstance second(path);
      return second.start(links, timeoutMs);
    });
  }
  // Serves the primary until the launch has decided.
  template <class Future>
  static SingleInstance::Role served(Future& launched) {
    while (launched.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
      QCoreApplication::processEvents();
    return launched.get();
  }
  // Serves the primary until `spy` holds `count` signals, then a little longer to see any that should not come
  // (what was sent to it is there to be read by then: it takes no longer than those few turns of the loop).
  static void serveUntil(QSignalSpy& spy, int count) {
    QElapsedTimer waited;
    waited.start();
    while (spy.count() < count && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    waited.restart();
    while (waited.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  static ino_t inodeOf(const QString& file) {
    struct stat st {};
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISSOCK(st.st_mode) ? st.st_ino : 0;
  }
};

// A socket connected to `path` without waiting: -1 when it was not taken (errno says why).
int connectNow(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray name = QFile::encodeName(path);
  std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

// Connections to a listener whose event loop does not run (a stalled app), until its queue takes no more.
struct FullQueue {
  std::vector<int> held;
  bool full = false;
  explicit FullQueue(const QString& path) {
    while (held.size() < 10000) {
      const int fd = connectNow(path);
      if (fd < 0) {
        full = errno == EAGAIN;
        return;
      }
      held.push_back(fd);
    }
  }
  ~FullQueue() { release(); }
  void release() {
    for (int fd : held) ::close(fd);
    held.clear();
  }
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsLinksToTheRunningApp) {
  ASSERT_FALSE(path.isEmpty());
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  QSignalSpy links(&primary, &SingleInstance::linkReceived);
  QSignalSpy activations(&primary, &SingleInstance::activationRequested);

  auto second = launch({"wendlow://trip/a?day=2026-03-05", QString("x").repeated(9000), "wendlow://open"});
  EXPECT_EQ(served(second), SingleInstance::Role::handedOff);
  serveUntil(links, 2);
  ASSERT_EQ(links.count(), 2) << "an oversized link is not sent";
  EXPECT_EQ(links[0][0].toString(), "wendlow://trip/a?day=2026-03-05");
  EXPECT_EQ(links[1][0].toString(), "wendlow://open");
  EXPECT_EQ(activations.count(), 0);

  auto plain = launch({});
  EXPECT_EQ(served(plain), SingleInstance::Role::handedOff);
  serveUntil(activations, 1);
  EXPECT_EQ(activations.count(), 1) << "a plain second launch asks to bring the app forward";
}

// The running app may take its time with a link (a question to the person runs a nested event loop):
// the launching process is answered before the link is handled, and the connection is closed by then.
TEST_F(SingleInstanceTest, TheLaunchIsAnsweredBeforeTheLinkIsHandled) {
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  std::shared_future<SingleInstance::Role> second;
  bool answeredFirst = false;
  QObject::connect(&primary, &SingleInstance::linkReceived, &primary, [&](const QString&) {
    QEventLoop nested;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &nested, [&] {
      if (second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) nested.quit();
    });
    poll.start(10);
    QTimer::singleShot(120000, &nested, &QEventLoop::quit);  // against a hang only
    nested.exec();
    answeredFirst = second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  second = launch({"wendlow://auth/magic?email=a%40b.c&t=x"}).share();
  EXPECT_EQ(served(second), SingleInstance::Role::handedOff);
  QElapsedTimer waited;
  waited.start();
  while (!answeredFirst && waited.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(answeredFirst) << "the launch waited for the link's handling";
}

// A running app that is slow to answer still owns the files: the later launch never runs as a second app.
TEST_F(SingleInstanceTest, AnUnansweredLaunchDoesNotRunAsASecondApp) {
  QLocalServer::removeServer(path);
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(path));
  auto second = std::async(std::launch::async, [this] {
    SingleInstance later(path);
    return later.start({"wendlow://open"}, 300);
  });
  EXPECT_EQ(served(second), SingleInstance::Role::unanswered);
}

// A process that holds the launch lock and never lets go (a launch stuck on its way) holds later
// launches only for the lock's wait: they then give up and say so, rather than wait as long as it
// holds it. Once it is gone, a launch goes ahead.
TEST_F(SingleInstanceTest, ALaunchLockHeldTooLongIsWaitedForOnlySoLong) {
  const QString lock = path + ".lock";
  QProcess holder;
  // One process that takes the lock and keeps it until it is ended.
  holder.start("/bin/sh", {"-c", "exec 9>>\"$0\" && flock 9 && exec sleep 30", lock});
  ASSERT_TRUE(holder.waitForStarted(5000));
  // Until the holder has the lock, a try of our own gets it.
  bool taken = false;
  for (int i = 0; i < 500 && !taken; ++i) {
    int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
    taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0) ::close(fd);
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(taken) << "the holder never took the lock";

  auto later = std::async(std::launch::async, [this] {
    SingleInstance second(path);
    return second.start({"wendlow://open"}, 300, 400);
  });
  ASSERT_EQ(later.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the launch still waits";
  EXPECT_EQ(later.get(), SingleInstance::Role::lockHeld);

  holder.kill();
  holder.waitForFinished(5000);
  SingleInstance next(path);
  EXPECT_EQ(next.start({}, 300, 400), SingleInstance::Role::primary) << "a lock whose holder ended is free";
}

// The running app was busy (here: its event loop did not run) past the time a later launch waits for its answer.
// That launch says the app did not answer, so the app must not open its link when it catches up: the person tries
// again, and the link opens once.
TEST_F(SingleInstanceTest, ALinkWhoseLaunchGaveUpIsNotOpenedAndTryingAgainOpensItOnce) {
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  QSignalSpy links(&primary, &SingleInstance::linkReceived);
  const QString link = "wendlow://auth/magic?email=a%40b.c&t=once";

  auto gaveUp = launch({link}, 300);
  ASSERT_EQ(gaveUp.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(gaveUp.get(), SingleInstance::Role::unanswered);
  serveUntil(links, 0);
  EXPECT_EQ(links.count(), 0) << "the link of a launch that said it failed was opened";

  auto again = launch({link});
  EXPECT_EQ(served(again), SingleInstance::Role::handedOff);
  serveUntil(links, 1);
  ASSERT_EQ(links.count(), 1);
  EXPECT_EQ(links[0][0].toString(), link);
}

// What the app does with a request as it is sent: a launch of this version confirms the answer before the request
// is acted on; a launch of an earlier version does not, and its request is acted on once it is answered.
TEST_F(SingleInstanceTest, ARequestIsActedOnOnceConfirmedOrWhenTheLaunchNeverConfirms) {
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  QSignalSpy links(&primary, &SingleInstance::linkReceived);
  struct Case {
    const char* name;
    QByteArray message;
    QByteArray afterAnswer;  // sent once "ok" is read; the connection is then closed
    int opened;
  };
  const Case cases[] = {
      {"confirmed", "wendlow-handoff 2\nopen wendlow://trip/a\nend\n", "commit\n", 1},
      {"closed unconfirmed", "wendlow-handoff 2\nopen wendlow://trip/a\nend\n", "", 0},
      {"something else than a confirmation", "wendlow-handoff 2\nopen wendlow://trip/a\nend\n", "end\n", 0},
      {"confirmed before the answer", "wendlow-handoff 2\nopen wendlow://trip/a\ncommit\nend\n", "", 0},
      {"earlier version", "wendlow-handoff 1\nopen wendlow://trip/a\nend\n", "", 1},
      {"all in one, confirmed", "wendlow-handoff 3\nopen wendlow://trip/a\nopen wendlow://trip/b\nend\n", "commit\n",
       2},
      {"all in one, closed unconfirmed", "wendlow-handoff 3\nopen wendlow://trip/a\nopen wendlow://trip/b\nend\n", "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    links.clear();
    {
      QLocalSocket socket;
      socket.connectToServer(path);
      ASSERT_TRUE(socket.waitForConnected(2000));
      socket.write(c.message);
      socket.flush();
      QElapsedTimer waited;
      waited.start();
      while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (socket.canReadLine()) {
        EXPECT_EQ(socket.readLine(), "ok\n");
        socket.write(c.afterAnswer);
        socket.flush();
      }
    }
    serveUntil(links, c.opened);
    EXPECT_EQ(links.count(), c.opened);
  }
}

// A running app of an earlier version closes on a greeting it does not know: the launch greets it as it expects,
// and hands its link over.
TEST_F(SingleInstanceTest, ARunningAppOfAnEarlierVersionIsStillReached) {
  QLocalServer::removeServer(path);
  QLocalServer earlier;
  ASSERT_TRUE(earlier.listen(path));
  QStringList received;
  QObject::connect(&earlier, &QLocalServer::newConnection, &earlier, [&] {
    QLocalSocket* socket = earlier.nextPendingConnection();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [&received, socket] {
      while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().trimmed();
        if (line.startsWith("wendlow-handoff") && line != "wendlow-handoff 1") {
          socket->abort();
          return;
        }
        if (line.startsWith("open ")) received.append(QString::fromUtf8(line.mid(5)));
        if (line == "end") {
          socket->write("ok\n");
          socket->disconnectFromServer();
        }
      }
    });
  });
  auto second = launch({"wendlow://trip/a"});
  EXPECT_EQ(served(second), SingleInstance::Role::handedOff);
  EXPECT_EQ(received, QStringList{"wendlow://trip/a"});
}

// One link per connection, each within the length cap; anything else is dropped unread.
TEST_F(SingleInstanceTest, OneLinkPerConnectionWithinTheCap) {
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  QSignalSpy links(&primary, &SingleInstance::linkReceived);
  const QByteArray hello = "wendlow-handoff 1\n";
  const QByteArray messages[] = {
      hello + "open wendlow://trip/a\nopen wendlow://trip/b\nend\n",
      hello + "open wendlow://" + QByteArray(SingleInstance::maxLinkBytes, 'x') + "\nend\n",
      hello + "activate\nopen wendlow://trip/c\nend\n",
  };
  for (const QByteArray& message : messages) {
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(2000));
    QSignalSpy gone(&socket, &QLocalSocket::disconnected);
    socket.write(message);
    socket.flush();
    EXPECT_TRUE(gone.wait(5000));
    EXPECT_NE(socket.readAll(), "ok\n");
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(links.count(), 0);
}

// The running app stalls while it handles a launch's first link, longer than the launch waits for an answer (here its
// handler sleeps): the launch handed over all its links or none, and says which.
TEST_F(SingleInstanceTest, ALaunchsLinksAreHandedOverAllTogetherOrNotAtAll) {
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  QSignalSpy links(&primary, &SingleInstance::linkReceived);
  QObject::connect(&primary, &SingleInstance::linkReceived, &primary, [&] {
    if (links.count() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  });
  const QStringList both = {"wendlow://trip/a", "wendlow://trip/b"};
  auto second = launch(both, 800);
  const SingleInstance::Role role = served(second);
  serveUntil(links, 2);
  QStringList opened;
  for (const QList<QVariant>& signal : links) opened.append(signal[0].toString());
  if (role == SingleInstance::Role::handedOff) {
    EXPECT_EQ(opened, both) << "the launch said it handed its links over";
  } else {
    EXPECT_EQ(role, SingleInstance::Role::unanswered);
    EXPECT_EQ(opened, QStringList()) << "the launch said the app did not answer";
  }
}

// The running app is stalled (its event loop does not run) and its queue of connections is full. A later launch takes
// that for a running app that does not answer, never for a missing one: it does not start, and the app's socket is
// left in place. The same when the app's lock file cannot be used and only the socket tells. Once the app runs again,
// a launch reaches it.
TEST_F(SingleInstanceTest, AFullQueueIsARunningAppThatDoesNotAnswer) {
  for (const bool lockUsable : {true, false}) {
    SCOPED_TRACE(lockUsable ? "lock file usable" : "lock file unusable");
    testing::ScratchFolders folders;
    path = SingleInstance::defaultSocketPath();
    if (!lockUsable) std::filesystem::create_directory(SingleInstance::appLockPath(path).toStdString());
    SingleInstance primary(path);
    ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
    QSignalSpy links(&primary, &SingleInstance::linkReceived);
    const ino_t socket = inodeOf(path);
    ASSERT_NE(socket, ino_t(0));
    {
      FullQueue queue(path);
      ASSERT_TRUE(queue.full) << "the queue took " << queue.held.size() << " connections and then: " << errno;
      SingleInstance early(path);
      EXPECT_EQ(early.handOff({"wendlow://open"}, 300), SingleInstance::Role::unanswered);
      SingleInstance later(path);
      EXPECT_EQ(later.start({"wendlow://open"}, 300, 400), SingleInstance::Role::unanswered);
      EXPECT_EQ(inodeOf(path), socket) << "the running app's socket was taken";
    }
    // The app takes the queued connections (each closed by now), then the next launch.
    QElapsedTimer waited;
    waited.start();
    for (int fd = -1; fd < 0 && waited.elapsed() < 10000;) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if ((fd = connectNow(path)) >= 0) ::close(fd);
    }
    auto again = launch({"wendlow://open"});
    EXPECT_EQ(served(again), SingleInstance::Role::handedOff);
    serveUntil(links, 1);
    EXPECT_EQ(links.count(), 1);
  }
}

// The running app's socket is gone (a clean-up of the runtime folder) or something else took its place: the app still
// runs, so a later launch does not start and leaves the path alone. The app makes its socket again.
TEST_F(SingleInstanceTest, ALaunchNeverTakesTheSocketOfARunningApp) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "a file in its place" : "gone");
    testing::ScratchFolders folders;
    path = SingleInstance::defaultSocketPath();
    SingleInstance primary(path);
    ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
    QSignalSpy links(&primary, &SingleInstance::linkReceived);
    ASSERT_TRUE(QFile::remove(path));
    if (replaced) {
      ASSERT_TRUE(AtomicFile::write(path.toStdString(), "someone else's"));
    }
    SingleInstance later(path);
    EXPECT_EQ(later.start({"wendlow://open"}, 300, 400), SingleInstance::Role::unanswered);
    EXPECT_EQ(inodeOf(path), ino_t(0)) << "the launch listens where the running app should";
    primary.ensureListening();
    auto again = launch({"wendlow://open"});
    EXPECT_EQ(served(again), SingleInstance::Role::handedOff);
    serveUntil(links, 1);
    EXPECT_EQ(links.count(), 1);
  }
}

// Another process listens at the app's path (the app's own socket was removed meanwhile): the app never takes the path
// from it, so the two never take it from each other in turn. Once that one is gone, the app listens there again.
TEST_F(SingleInstanceTest, TheAppLeavesItsPathToAnotherListener) {
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  ASSERT_TRUE(QFile::remove(path));
  {
    QLocalServer other;
    ASSERT_TRUE(other.listen(path));
    const ino_t theirs = inodeOf(path);
    for (int look = 0; look < 3; ++look) {
      primary.ensureListening();
      EXPECT_EQ(inodeOf(path), theirs) << "look " << look;
    }
  }
  primary.ensureListening();
  EXPECT_NE(inodeOf(path), ino_t(0));
  auto later = launch({});
  EXPECT_EQ(served(later), SingleInstance::Role::handedOff);
}

// No app runs: whatever is left at the socket's path (a socket no one listens on, a plain file) is stale, and the
// launch becomes the app, also when the lock file cannot be used.
TEST_F(SingleInstanceTest, WhatIsLeftWhereNoAppRunsIsTakenOver) {
  struct Case {
    const char* name;
    bool boundSocket;  // else a plain file
    bool lockUsable;
  };
  for (const Case& c : {Case{"a socket no one listens on", true, true}, Case{"a plain file", false, true},
                        Case{"a socket, no usable lock file", true, false}}) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolders folders;
    path = SingleInstance::defaultSocketPath();
    if (!c.lockUsable) std::filesystem::create_directory(SingleInstance::appLockPath(path).toStdString());
    if (c.boundSocket) {
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const QByteArray name = QFile::encodeName(path);
      std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
      ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      ::close(fd);
    } else {
      ASSERT_TRUE(AtomicFile::write(path.toStdString(), "left over"));
    }
    SingleInstance primary(path);
    EXPECT_EQ(primary.start({}, 300, 400), SingleInstance::Role::primary);
    auto later = launch({});
    EXPECT_EQ(served(later), SingleInstance::Role::handedOff);
  }
}

// Something deleted the socket file while the app runs: it comes back, and later launches still reach the app.
TEST_F(SingleInstanceTest, AVanishedSocketFileIsRecreated) {
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  QSignalSpy links(&primary, &SingleInstance::linkReceived);
  ASSERT_TRUE(QFile::remove(path));
  primary.ensureListening();
  EXPECT_TRUE(QFile::exists(path));
  auto second = launch({"wendlow://open"});
  EXPECT_EQ(served(second), SingleInstance::Role::handedOff);
  serveUntil(links, 1);
  EXPECT_EQ(links.count(), 1);
}

// The socket cannot be made again at first (here a folder holds its place, as a lack of free
// descriptors would): the app keeps trying, and once it can, later launches reach it.
TEST_F(SingleInstanceTest, ASocketThatCannotBeMadeAgainIsRetriedUntilItWorks) {
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  QSignalSpy links(&primary, &SingleInstance::linkReceived);
  ASSERT_TRUE(QFile::remove(path));
  const std::string blocker = path.toStdString();
  std::filesystem::create_directories(blocker + "/inside");
  primary.ensureListening();
  EXPECT_FALSE(std::filesystem::is_socket(blocker));
  // Two failed retries (0.5 s, then 1 s later) still leave it trying.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 3 * SingleInstance::firstRetryMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  std::filesystem::remove_all(blocker);
  // The next retry takes the path: wait for it as long as the back-off may make it take.
  QElapsedTimer limit;
  limit.start();
  while (!std::filesystem::is_socket(blocker) && limit.elapsed() < 4 * SingleInstance::longestRetryMs / 10)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(std::filesystem::is_socket(blocker));
  auto second = launch({"wendlow://open"});
  EXPECT_EQ(served(second), SingleInstance::Role::handedOff);
  serveUntil(links, 1);
  EXPECT_EQ(links.count(), 1);
}

// The socket cannot be made at launch (a folder holds its place): the app runs on its own, and a later launch does not
// start beside it.
TEST_F(SingleInstanceTest, AnAppThatCannotMakeItsSocketStillKeepsASecondOneOut) {
  std::filesystem::create_directories(path.toStdString() + "/inside");
  SingleInstance alone(path);
  ASSERT_EQ(alone.start({}, 300, 400), SingleInstance::Role::standalone);
  SingleInstance later(path);
  EXPECT_EQ(later.start({"wendlow://open"}, 300, 400), SingleInstance::Role::unanswered);
}

TEST_F(SingleInstanceTest, AStrangerOnTheSocketIsDropped) {
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  QSignalSpy links(&primary, &SingleInstance::linkReceived);
  QLocalSocket socket;
  socket.connectToServer(path);
  ASSERT_TRUE(socket.waitForConnected(2000));
  socket.write("open wendlow://trip/a\nend\n");  // no greeting
  socket.flush();
  QSignalSpy gone(&socket, &QLocalSocket::disconnected);
  EXPECT_TRUE(gone.wait(5000));
  EXPECT_EQ(links.count(), 0);
}

// A folder is private when it is a folder itself (not a link to one), its user's, and closed to everyone else.
TEST_F(SingleInstanceTest, APrivateFolderIsTheUsersOwnAndClosedToOthers) {
  namespace fs = std::filesystem;
  const fs::path root = home.root();
  const uid_t me = ::getuid();
  fs::create_directory(root / "own");
  fs::permissions(root / "own", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(root / "own", root / "link");
  ASSERT_TRUE(AtomicFile::write((root / "file").string(), "x"));
  ::chmod((root / "file").c_str(), 0700);
  struct Case {
    const char* name;
    std::string folder;
    uid_t user;
    unsigned mode;  // given to "own" first
    bool isPrivate;
  };
  const Case cases[] = {
      {"the user's own, 0700", (root / "own").string(), me, 0700, true},
      {"with a slash at the end", (root / "own").string() + "/", me, 0700, true},
      {"the user's own, 0500", (root / "own").string(), me, 0500, true},
      {"another user's", (root / "own").string(), me + 1, 0700, false},
      {"group may read", (root / "own").string(), me, 0740, false},
      {"group may enter", (root / "own").string(), me, 0710, false},
      {"others may enter", (root / "own").string(), me, 0701, false},
      {"open to all", (root / "own").string(), me, 0777, false},
      {"a link to a private folder", (root / "link").string(), me, 0700, false},
      {"a link with a slash at the end", (root / "link").string() + "/", me, 0700, false},
      {"a file", (root / "file").string(), me, 0700, false},
      {"missing", (root / "gone").string(), me, 0700, false},
      {"relative", "own", me, 0700, false},
      {"empty", "", me, 0700, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod((root / "own").c_str(), c.mode);
    EXPECT_EQ(SingleInstance::isPrivateFolder(QByteArray::fromStdString(c.folder), c.user), c.isPrivate);
  }
}

// Where the socket goes: the session's runtime folder when it is private and short enough for a socket's address;
// else a folder made in the app's state folder; else a short folder (under /tmp where the app runs); none when no
// place is private. The folders made are 0700, and a socket can be made at the path chosen.
TEST_F(SingleInstanceTest, TheSocketGoesInTheFirstPrivateFolder) {
  namespace fs = std::filesystem;
  constexpr std::size_t addressBytes = sizeof(sockaddr_un{}.sun_path);
  enum class Place { runtime, state, shortDir, none };
  struct Case {
    const char* name;
    std::function<void(SingleInstance::Places&, const fs::path& root)> setUp;
    Place expected;
  };
  // A private runtime folder whose socket path is `length` bytes long.
  const auto runtimeOfSocketLength = [](std::size_t length) {
    return [length](SingleInstance::Places& places, const fs::path& root) {
      const std::string base = (root / "r").string();
      const std::size_t fill = length - base.size() - 1 - std::strlen(SingleInstance::socketName);
      const fs::path dir = base + std::string(fill, 'x');
      fs::create_directory(dir);
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
      places.runtimeDir = QByteArray::fromStdString(dir.string());
    };
  };
  const auto runtimeMode = [](fs::perms mode) {
    return [mode](SingleInstance::Places&, const fs::path& root) {
      fs::permissions(root / "run", mode, fs::perm_options::replace);
    };
  };
  const auto noRuntime = [](SingleInstance::Places& places, const fs::path&) { places.runtimeDir.clear(); };
  std::vector<Case> cases = {
      {"a private runtime folder", [](SingleInstance::Places&, const fs::path&) {}, Place::runtime},
      {"a runtime folder named with a slash at the end",
       [](SingleInstance::Places& places, const fs::path&) { places.runtimeDir += "/"; }, Place::runtime},
      {"the longest socket path", runtimeOfSocketLength(addressBytes - 2), Place::runtime},
      {"a socket path one byte too long", runtimeOfSocketLength(addressBytes - 1), Place::state},
      {"no runtime folder set", noRuntime, Place::state},
      {"a relative runtime folder", [](SingleInstance::Places& places, const fs::path&) { places.runtimeDir = "run"; },
       Place::state},
      {"a missing runtime folder",
       [](SingleInstance::Places& places, const fs::path& root) {
         places.runtimeDir = QByteArray::fromStdString((root / "gone").string());
       },
       Place::state},
      {"a runtime folder the group may read", runtimeMode(fs::perms::owner_all | fs::perms::group_read), Place::state},
      {"a runtime folder others may enter", runtimeMode(fs::perms::owner_all | fs::perms::others_exec), Place::state},
      {"a runtime folder that is a link to a private one",
       [](SingleInstance::Places& places, const fs::path& root) {
         fs::create_directory_symlink(root / "run", root / "run-link");
         places.runtimeDir = QByteArray::fromStdString((root / "run-link").string());
       },
       Place::state},
      {"the state folder's place a link to a private folder",
       [noRuntime](SingleInstance::Places& places, const fs::path& root) {
         noRuntime(places, root);
         fs::create_directories(fs::path(places.stateDir.toStdString()).parent_path());
         fs::create_directory_symlink(root / "run", places.stateDir.toStdString());
       },
       Place::shortDir},
      {"the state folder's place found open to the group",
       [noRuntime](SingleInstance::Places& places, const fs::path& root) {
         noRuntime(places, root);
         fs::create_directories(places.stateDir.toStdString());
         fs::permissions(places.stateDir.toStdString(), fs::perms::owner_all | fs::perms::group_all,
                         fs::perm_options::replace);
       },
       Place::shortDir},
      {"a state folder too long a path for a socket",
       [noRuntime](SingleInstance::Places& places, const fs::path& root) {
         noRuntime(places, root);
         places.stateDir = QByteArray::fromStdString((root / std::string(addressBytes, 's')).string());
       },
       Place::shortDir},
      {"no home, so no state folder",
       [noRuntime](SingleInstance::Places& places, const fs::path& root) {
         noRuntime(places, root);
         places.stateDir.clear();
       },
       Place::shortDir},
      {"the short folder found open to others as well",
       [noRuntime](SingleInstance::Places& places, const fs::path& root) {
         noRuntime(places, root);
         places.stateDir.clear();
         fs::create_directory(places.shortDir.toStdString());
         fs::permissions(places.shortDir.toStdString(), fs::perms::owner_all | fs::perms::others_exec,
                         fs::perm_options::replace);
       },
       Place::none},
      {"the short folder a link",
       [noRuntime](SingleInstance::Places& places, const fs::path& root) {
         noRuntime(places, root);
         places.stateDir.clear();
         fs::create_directory_symlink(root / "run", places.shortDir.toStdString());
       },
       Place::none},
  };
  // Another user's runtime folder, where this process may give it away (as root).
  if (::geteuid() == 0)
    cases.push_back({"another user's runtime folder",
                     [](SingleInstance::Places&, const fs::path& root) {
                       ASSERT_EQ(::chown((root / "run").c_str(), 65534, 65534), 0) << std::strerror(errno);
                     },
                     Place::state});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolders folders;
    const fs::path root = folders.root();
    SingleInstance::Places places;
    places.user = ::getuid();
    places.runtimeDir = QByteArray::fromStdString((root / "run").string());
    places.stateDir = QByteArray::fromStdString((root / "state" / "Wendlow" / "instance").string());
    places.shortDir = QByteArray::fromStdString((root / "wendlow-short").string());
    c.setUp(places, root);
    QByteArray folder;
    switch (c.expected) {
      case Place::runtime:
        folder = places.runtimeDir;
        while (folder.endsWith('/')) folder.chop(1);
        break;
      case Place::state:
        folder = places.stateDir;
        break;
      case Place::shortDir:
        folder = places.shortDir;
        break;
      case Place::none:
        break;
    }
    const QString chosen = SingleInstance::socketPathIn(places);
    if (c.expected == Place::none) {
      EXPECT_EQ(chosen, QString());
      continue;
    }
    ASSERT_EQ(chosen, QFile::decodeName(folder) + "/wendlow.sock");
    EXPECT_EQ(testing::modeOf(folder.toStdString()), 0700u);
    SingleInstance primary(chosen);
    EXPECT_EQ(primary.start({}, 300, 400), SingleInstance::Role::primary);
    EXPECT_TRUE(fs::is_socket(chosen.toStdString()));
  }
}

// The places of a session: its runtime folder as set, "instance" in the app's state folder ($XDG_STATE_HOME, else in
// the home folder), and a folder under /tmp named with the user's id.
TEST_F(SingleInstanceTest, ASessionsPlacesComeFromItsEnvironment) {
  const std::string root = home.root().string();
  const QByteArray shortDir = "/tmp/wendlow-" + QByteArray::number(::getuid());
  SingleInstance::Places places = SingleInstance::defaultPlaces();
  EXPECT_EQ(places.runtimeDir.toStdString(), root + "/run");
  EXPECT_EQ(places.stateDir.toStdString(), root + "/state/Wendlow/instance");
  EXPECT_EQ(places.shortDir, shortDir);
  EXPECT_EQ(places.user, ::getuid());
  EXPECT_EQ(SingleInstance::defaultSocketPath().toStdString(), root + "/run/wendlow.sock");

  home.unset("XDG_RUNTIME_DIR");
  home.set("XDG_STATE_HOME", "relative/state");
  places = SingleInstance::defaultPlaces();
  EXPECT_TRUE(places.runtimeDir.isEmpty());
  EXPECT_EQ(places.stateDir.toStdString(), root + "/.local/state/Wendlow/instance");
  EXPECT_EQ(SingleInstance::defaultSocketPath().toStdString(), root + "/.local/state/Wendlow/instance/wendlow.sock");
}

// Without a private runtime folder a later launch still reaches the running app (in the state folder's place), and
// never runs beside it.
TEST_F(SingleInstanceTest, WithoutAPrivateRuntimeFolderALaterLaunchStillReachesTheApp) {
  std::filesystem::permissions(home.root() / "run", std::filesystem::perms::owner_all |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::group_exec);
  path = SingleInstance::defaultSocketPath();
  EXPECT_EQ(path.toStdString(), (home.root() / "state" / "Wendlow" / "instance" / "wendlow.sock").string());
  SingleInstance primary;
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  QSignalSpy links(&primary, &SingleInstance::linkReceived);
  auto second = std::async(std::launch::async, [] {
    SingleInstance later;
    return later.start({"wendlow://today"}, 5000);
  });
  EXPECT_EQ(served(second), SingleInstance::Role::handedOff);
  serveUntil(links, 1);
  ASSERT_EQ(links.count(), 1);
  EXPECT_EQ(links[0][0].toString(), "wendlow://today");
}

}  // namespace
}  // namespace wendlow
