#pragma once
// The end of a piece of shared work (a refresh pass, a trip-detail fetch) that coroutines wait for.

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <utility>
#include <vector>

namespace wendlow {

/// Coroutines wait with `auto ended = point.wait(); co_await ended;`. Once the work is marked
/// finished they resume on the next turn of the owner's event loop, never inside the call that
/// finished it. A join point destroyed first (its owner went away) resumes its waiters there and
/// then, so no waiter outlives the work it waits for. Owned by a QObject and used on its thread.
class JoinPoint {
 public:
  JoinPoint() = default;
  JoinPoint(const JoinPoint&) = delete;
  JoinPoint& operator=(const JoinPoint&) = delete;
  ~JoinPoint() { resumeWaiters(); }

  bool finished() const { return finished_; }

  /// Marks the work finished; the waiters resume from `owner`'s event loop, or sooner, when the
  /// join point is destroyed before that.
  void finish(QObject* owner) {
    finished_ = true;
    QMetaObject::invokeMethod(
        owner, [this] { resumeWaiters(); }, Qt::QueuedConnection);
  }

  /// Resumes every waiter now, finished or not (the owner's teardown).
  void resumeWaiters() {
    std::vector<std::coroutine_handle<>> waiters = std::exchange(waiters_, {});
    for (std::coroutine_handle<> waiter : waiters) waiter.resume();
  }

  /// Ready at once when the work has finished.
  auto wait() {
    struct Awaiter {
      JoinPoint& point;
      bool await_ready() const noexcept { return point.finished_; }
      void await_suspend(std::coroutine_handle<> waiter) { point.waiters_.push_back(waiter); }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }

 private:
  bool finished_ = false;
  std::vector<std::coroutine_handle<>> waiters_;
};

}  // namespace wendlow
