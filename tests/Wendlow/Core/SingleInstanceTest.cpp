#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QSignalSpy>

#include <future>
#include <thread>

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
  std::future<SingleInstance::Role> launch(QStringList links) {
    return std::async(std::launch::async, [this, links] {
      SingleInstance second(path);
      return second.start(links, 5000);
    });
  }
};

TEST_F(SingleInstanceTest, ALaterLaunchHandsItsLinksToTheRunningApp) {
  ASSERT_FALSE(path.isEmpty());
  SingleInstance primary(path);
  ASSERT_EQ(primary.start({}), SingleInstance::Role::primary);
  QSignalSpy links(&primary, &SingleInstance::linkReceived);
  QSignalSpy activations(&primary, &SingleInstance::activationRequested);

  auto second = launch({"wendlow://trip/a?day=2026-03-05", QString("x").repeated(9000), "wendlow://open"});
  while (second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) QCoreApplication::processEvents();
  EXPECT_EQ(second.get(), SingleInstance::Role::handedOff);
  QCoreApplication::processEvents();
  ASSERT_EQ(links.count(), 2) << "an oversized link is not sent";
  EXPECT_EQ(links[0][0].toString(), "wendlow://trip/a?day=2026-03-05");
  EXPECT_EQ(links[1][0].toString(), "wendlow://open");
  EXPECT_EQ(activations.count(), 0);

  auto plain = launch({});
  while (plain.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) QCoreApplication::processEvents();
  EXPECT_EQ(plain.get(), SingleInstance::Role::handedOff);
  QCoreApplication::processEvents();
  EXPECT_EQ(activations.count(), 1) << "a plain second launch asks to bring the app forward";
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

TEST_F(SingleInstanceTest, AStaleSocketFileIsTakenOver) {
  ASSERT_TRUE(AtomicFile::write(path.toStdString(), "left over"));
  SingleInstance primary(path);
  EXPECT_EQ(primary.start({}), SingleInstance::Role::primary);
}

TEST_F(SingleInstanceTest, NoPrivateRuntimeFolderMeansNoSocket) {
  std::filesystem::permissions(home.root() / "run", std::filesystem::perms::owner_all |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::group_exec);
  EXPECT_TRUE(SingleInstance::defaultSocketPath().isEmpty());
  home.unset("XDG_RUNTIME_DIR");
  EXPECT_TRUE(SingleInstance::defaultSocketPath().isEmpty());
  SingleInstance alone{QString()};
  EXPECT_EQ(alone.start({"wendlow://open"}), SingleInstance::Role::standalone);
}

}  // namespace
}  // namespace wendlow
