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

namespace wendlow {

/// The pool every network call of the app runs on (at least 8 threads), and the keyring sign-in's reads
/// of the keyring. It is drained when the application object is destroyed (drainNetworkPool).
QThreadPool& networkPool();

/// How long the drain waits for the next job to end before it leaves the rest running.
inline constexpr std::chrono::milliseconds networkPoolEndingStep{100};

/// For the process's end only: cancels every transfer in flight and refuses new ones, then waits for the
/// pool's jobs while they end, one at least each `networkPoolEndingStep`. A job that does not end once
/// its transfers are cancelled waits on something else, a keyring call the keyring does not answer
/// (which lasts until the bus's time-out): it is not waited for. False when such a job is left running.
bool drainNetworkPool();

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
inline void startOnNetworkPool(std::function<void()> job) { networkPool().start(std::move(job)); }

/// Starts `work` on the network pool now; the future carries its outcome.
template <class F, class R = std::invoke_result_t<F>>
auto startOnNetwork(F work) {
  using V = std::conditional_t<std::is_void_v<R>, Done, R>;
  return QtConcurrent::run(&networkPool(), [work = std::move(work)]() mutable -> Outcome<V> {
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
