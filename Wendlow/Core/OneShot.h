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
#include <memory>

namespace wendlow {

class OneShot : public QObject {
  Q_OBJECT
 public:
  /// The first call wins and answers true; later calls do nothing and answer false.
  bool resolve(bool finishedFirst);
  bool resolved() const { return resolved_; }
  bool finishedFirst() const { return finishedFirst_; }

 Q_SIGNALS:
  void done();

 private:
  bool resolved_ = false;
  bool finishedFirst_ = false;
};

/// True when `future` finished within `limit`, false when the time ran out first. Cancels nothing.
/// Call on the GUI thread (or any thread with an event loop).
template <class T>
QCoro::Task<bool> finishesWithin(QFuture<T> future, std::chrono::milliseconds limit) {
  // The caller resumes inside the signal that decided the race; the resolver, its watcher and its
  // timer are therefore deleted later from the event loop, never while one of them is emitting.
  struct DeleteLater {
    void operator()(QObject* o) const { o->deleteLater(); }
  };
  std::unique_ptr<OneShot, DeleteLater> shot(new OneShot);
  auto* watcher = new QFutureWatcher<T>(shot.get());
  auto* timer = new QTimer(shot.get());
  timer->setSingleShot(true);
  OneShot* s = shot.get();
  QObject::connect(watcher, &QFutureWatcherBase::finished, s, [s] { s->resolve(true); });
  QObject::connect(timer, &QTimer::timeout, s, [s] { s->resolve(false); });
  watcher->setFuture(future);
  timer->start(limit);
  if (!s->resolved()) co_await qCoro(s, &OneShot::done);
  co_return s->finishedFirst();
}

}  // namespace wendlow
