#pragma once
// Blocking kit calls run on one dedicated network pool; a coroutine awaits them and resumes on the
// GUI thread. Exceptions come back as an outcome, never across threads as a crash.

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

#include "WendlowKit/Platform/OutsideWait.h"

namespace wendlow {

/// The pool every network call of the app runs on (at least 8 threads), and the keyring sign-in's reads
/// of the keyring. It is drained at the process's end (endOfRun, and as the application object goes).
/// Start its jobs through runOnNetworkPool, startOnNetwork or startOnNetworkPool: they count the jobs
/// that wait on the keyring.
QThreadPool& networkPool();

/// The jobs of the network pool that wait on the keyring now.
OutsideWait::Tally& networkPoolKeyringWaits();

/// How long the drain waits for jobs that are only slow (a first load of a library on a busy machine, a
/// transfer's job finishing its cancel) before it leaves them running.
inline constexpr std::chrono::milliseconds networkPoolSlowJobBound{30000};

/// For the process's end only: cancels every transfer in flight and refuses new ones, then waits for the
/// pool's jobs to end. A job inside a keyring call (which lasts until the bus's time-out when the keyring
/// does not answer) is not waited for: the drain ends once every job still running has waited on the keyring
/// for a quarter of a second (a keyring that answers does so well within it), or once `slowJobBound` has passed. False
/// when a job is left running; the process must then end without its teardown (endOfRun), since that job may still
/// touch what the teardown destroys.
bool drainNetworkPool(std::chrono::milliseconds slowJobBound = networkPoolSlowJobBound);

/// Runs `work` on the network pool; the future carries its result (exceptions are the caller's).
template <class F>
auto runOnNetworkPool(F work) {
  return QtConcurrent::run(&networkPool(), [work = std::move(work)]() mutable {
    OutsideWait::Bind counted(networkPoolKeyringWaits());
    return work();
  });
}

/// A value or the error that took its place.
template <class T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
  bool ok() const { return value.has_value(); }
};

struct Done {};

/// Runs a job of a kit call that makes its own parallel requests (the glance fetch) on the network
/// pool; the job must not wait for other jobs of the pool.
inline void startOnNetworkPool(std::function<void()> job) { runOnNetworkPool(std::move(job)); }

/// Starts `work` on the network pool now; the future carries its outcome.
template <class F, class R = std::invoke_result_t<F>>
auto startOnNetwork(F work) {
  using V = std::conditional_t<std::is_void_v<R>, Done, R>;
  return runOnNetworkPool([work = std::move(work)]() mutable -> Outcome<V> {
    try {
      if constexpr (std::is_void_v<R>) {
        work();
        return {Done{}, nullptr};
      } else {
        return {std::optional<V>(work()), nullptr};
      }
    } catch (...) {
      return {std::nullopt, std::current_exception()};
    }
  });
}

// Await the returned future by name (`auto f = startOnNetwork(...); auto r = co_await f;`): g++ 12
// mishandles temporaries that live inside a co_await expression.

}  // namespace wendlow
