/*
 * Turns SIGTERM and SIGINT into an ordinary quit with a self-pipe. The handler writes the signal
 * number as one byte to a non-blocking pipe, and a socket notifier on the read end drains it on
 * the GUI thread and quits the event loop. The pipe's ends are file-level, so only the first live
 * instance installs anything; a second constructed meanwhile sees the pipe open and stays
 * uninstalled.
 */
#include "Wendlow/App/QuitSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <string>

#include "Wendlow/Core/DiagLog.h"

namespace wendlow {
namespace {

// The pipe's ends; the handler may touch nothing else.
int pipeEnds[2] = {-1, -1};

void onSignal(int number) {
  // errno is saved and restored because write may change it under the code the signal interrupted.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  [[maybe_unused]] ssize_t written = ::write(pipeEnds[1], &byte, 1);  // a full pipe already holds a quit
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  // O_NONBLOCK keeps the handler's write from blocking on a full pipe and ends the reader's drain
  // loop once the pipe is empty.
  if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::received);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, &previousTerm_);
  ::sigaction(SIGINT, &action, &previousInt_);
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  ::sigaction(SIGTERM, &previousTerm_, nullptr);
  ::sigaction(SIGINT, &previousInt_, nullptr);
  delete notifier_;
  notifier_ = nullptr;
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

void QuitSignals::received() {
  unsigned char byte = 0;
  bool any = false;
  // Every pending byte is read, so several signals in a row give one quit and the notifier is not
  // woken again for old bytes.
  while (::read(pipeEnds[0], &byte, 1) == 1) {
    any = true;
    diag(byte == SIGTERM  ? "quit: SIGTERM received"
         : byte == SIGINT ? "quit: SIGINT received"
                          : "quit: signal " + std::to_string(byte) + " received");
  }
  if (any) QCoreApplication::quit();
}

}  // namespace wendlow
