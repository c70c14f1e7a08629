#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "Wendlow/App/QuitSignals.h"
#include "Wendlow/Core/DiagLog.h"

namespace wendlow {
namespace {

// SIGTERM and SIGINT end the event loop as the Quit command does (exec returns 0, so what follows
// it, the flush of the snapshot, rows and logs, runs), and say so in the log.
TEST(QuitSignals, TermAndIntQuitThroughTheEventLoop) {
  std::vector<std::string> log;
  DiagLog::observeForTesting([&](const std::string& line) { log.push_back(line); });
  for (int number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(number);
    QuitSignals quitSignals;
    ASSERT_TRUE(quitSignals.installed());
    QTimer send;
    send.setSingleShot(true);
    QObject::connect(&send, &QTimer::timeout, [number] { ::raise(number); });
    send.start(0);
    QTimer giveUp;  // a wiring that does not quit fails here instead of hanging the run
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    giveUp.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
  }
  DiagLog::observeForTesting({});
  EXPECT_EQ(log, (std::vector<std::string>{"quit: SIGTERM received", "quit: SIGINT received"}));
}

// Once the object is gone the earlier handlers are back.
TEST(QuitSignals, TheEarlierHandlersComeBack) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  { QuitSignals quitSignals; }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace wendlow
