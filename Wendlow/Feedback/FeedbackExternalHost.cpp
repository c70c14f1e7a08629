/*
 * Files snapshot requests with a host process. Each request takes the next id, parks its callback
 * in a shared map of pending requests, and sends one JSON line to the writer or to standard
 * output. A single-shot timer later takes the callback back out and calls it with no snapshot if
 * it is still waiting. reopen builds on this to bring up the composer.
 */
#include "Wendlow/Feedback/FeedbackExternalHost.h"

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include "Wendlow/Feedback/FeedbackComposerWindow.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow::FeedbackExternalHost {
namespace {
struct State {
  int lastID = 0;
  std::map<int, Done> pending;
  Writer writer;
  int timeoutMs = 3000;
};
State& state() {
  static State s;
  return s;
}
void writeToStandardOutput(const QByteArray& line) {
  const char* data = line.constData();
  qsizetype left = line.size();
  while (left > 0) {
    // A short write moves the pointer on and loops; a write that fails or writes nothing ends the
    // loop, and the rest of the line is dropped.
    ssize_t n = ::write(STDOUT_FILENO, data, static_cast<size_t>(left));
    if (n <= 0) return;
    data += n;
    left -= n;
  }
}
}  // namespace

void setWriterForTesting(Writer writer, int timeoutMs) {
  state().writer = std::move(writer);
  state().timeoutMs = timeoutMs;
}
int lastRequestID() { return state().lastID; }
std::size_t pendingCount() { return state().pending.size(); }

void requestSnapshot(Done done) {
  int id = ++state().lastID;
  state().pending[id] = std::move(done);
  boost::json::object request;
  request["want"] = "snapshot";
  request["id"] = id;
  QByteArray line = QByteArray::fromStdString(boost::json::serialize(request)) + '\n';
  if (state().writer)
    state().writer(line);
  else
    writeToStandardOutput(line);
  // The application is the timer's context, so the timeout runs on the GUI thread. If the id was
  // settled and erased meanwhile, find misses and nothing runs.
  QTimer::singleShot(state().timeoutMs, QCoreApplication::instance(), [id] {
    auto it = state().pending.find(id);
    if (it == state().pending.end()) return;
    // Moved out and erased before the call, so a callback that files a new request only adds to
    // the map.
    Done waiting = std::move(it->second);
    state().pending.erase(it);
    if (waiting) waiting(std::nullopt);
  });
}

void reopen() {
  if (FeedbackComposerWindow::current()) {
    FeedbackComposerWindow::open(FeedbackIntent::idea, std::nullopt);
    return;
  }
  requestSnapshot([](std::optional<QByteArray> snapshot) {
    FeedbackComposerWindow::open(FeedbackIntent::idea, std::move(snapshot));
  });
}

}  // namespace wendlow::FeedbackExternalHost
