#pragma once
// A serial work queue: work items run one at a time, in the order they were submitted, on one
// worker thread that starts with the first item. Delayed items run once their deadline has passed,
// in deadline order. Used for the log, the failure records and the snapshot writer, which each own
// their state on their queue and need no locks, and for the keychain, whose calls wait on another
// process that may never answer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wendlow {

class SerialQueue {
 public:
  using Clock = std::chrono::steady_clock;

  /// What the queue's items wait on. `outside`: a service of another process that may not answer for
  /// a long time or ever (the keyring, whose calls wait for the bus's time-out when its daemon is
  /// stuck). Such work is abandoned when the queue or the process ends, never waited for.
  enum class Waits { local, outside };

  explicit SerialQueue(std::string label, Waits waits = Waits::local);
  /// A `local` queue runs every item already due, then stops its worker and waits for it. Delayed
  /// items not yet due are dropped. An `outside` queue drops every item not yet begun and does not
  /// wait for the one running: its worker ends on its own once that item returns.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const;

  /// Submits `work` and returns at once.
  void async(std::function<void()> work);
  /// Submits `work` to run no earlier than `delay` from now.
  void asyncAfter(Clock::duration delay, std::function<void()> work);
  /// Runs `work` on the queue and waits for it (and so for everything submitted before it).
  /// Must not be called from the queue itself.
  void sync(const std::function<void()>& work);
  /// True when called from this queue's worker.
  bool isCurrent() const;

  /// The labels of the `outside` queues with work not done yet: an item running (also on the worker
  /// of a queue that has gone) or waiting to run. What a process that ends now leaves unfinished.
  static std::vector<std::string> outsideWorkInFlight();

 private:
  struct State;
  static void run(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace wendlow
