#pragma once
// One-shot resolvers on the GUI thread: a wait that ends exactly once, when a job finishes or when
// its time is up, whichever comes first. The loser is simply ignored: a timer that fires late does
// nothing, and a job that finishes late has its result dropped by the caller.

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>

namespace wendlow {

class OneShot : public QObject {
  Q_OBJECT
 public:
  /// The first call wins and answers true; later calls do nothing and answer false.
  bool resolve(bool finishedFirst);
  bool resolved() const { return resolved_; }
  bool finishedFirst() const { return finishedFirst_; }

 signals:
  void done();

 private:
  bool resolved_ = false;
  bool finishedFirst_ = false;
};

/// True when `future` finished within `limit`, false when the time ran out first. Cancels nothing.
/// Call on the GUI thread (or any thread with an event loop).
template <class T>
QCoro::Task<bool> finishesWithin(QFuture<T> future, std::chrono::milliseconds limit) {
  OneShot shot;
  QFutureWatcher<T> watcher;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &shot, [&shot] { shot.resolve(true); });
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &shot, [&shot] { shot.resolve(false); });
  watcher.setFuture(future);
  timer.start(limit);
  if (!shot.resolved()) co_await qCoro(&shot, &OneShot::done);
  co_return shot.finishedFirst();
}

}  // namespace wendlow
