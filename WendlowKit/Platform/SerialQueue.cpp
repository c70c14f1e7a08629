#include "WendlowKit/Platform/SerialQueue.h"

#include <future>
#include <utility>

namespace wendlow {

// What the queue and its worker share: the worker of an `outside` queue may outlive the queue.
struct SerialQueue::State {
  State(std::string l, Waits w) : label(std::move(l)), waits(w) {}
  const std::string label;
  const Waits waits;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::multimap<std::pair<Clock::time_point, std::uint64_t>, std::function<void()>> items;
  std::uint64_t sequence = 0;
  bool stopping = false;
  bool running = false;  // an item has been taken and has not returned yet
  std::thread worker;
};

namespace {

// The `outside` queues, for outsideWorkInFlight. Never destroyed: a worker may still be at work while the
// process's statics are torn down.
struct OutsideQueues {
  std::mutex mutex;
  std::vector<std::weak_ptr<void>> states;
};
OutsideQueues& outsideQueues() {
  static auto* queues = new OutsideQueues;
  return *queues;
}

}  // namespace

SerialQueue::SerialQueue(std::string label, Waits waits) : state_(std::make_shared<State>(std::move(label), waits)) {
  if (waits != Waits::outside) return;
  OutsideQueues& all = outsideQueues();
  std::lock_guard lock(all.mutex);
  std::erase_if(all.states, [](const std::weak_ptr<void>& s) { return s.expired(); });
  all.states.push_back(state_);
}

SerialQueue::~SerialQueue() {
  std::thread worker;
  decltype(State::items) dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    if (state_->waits == Waits::outside) dropped.swap(state_->items);
    worker = std::move(state_->worker);
  }
  state_->wake.notify_all();
  if (!worker.joinable()) return;
  // An item of an outside queue may wait for the bus's time-out or longer: its worker ends by itself.
  if (state_->waits == Waits::outside)
    worker.detach();
  else
    worker.join();
}

const std::string& SerialQueue::label() const { return state_->label; }

void SerialQueue::async(std::function<void()> work) { asyncAfter(Clock::duration::zero(), std::move(work)); }

void SerialQueue::asyncAfter(Clock::duration delay, std::function<void()> work) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    // Undelayed items share one deadline (the earliest possible) so they keep submission order.
    Clock::time_point at = delay <= Clock::duration::zero() ? Clock::time_point::min() : Clock::now() + delay;
    state_->items.emplace(std::make_pair(at, state_->sequence++), std::move(work));
    if (!state_->worker.joinable()) state_->worker = std::thread([state = state_] { run(state); });
  }
  state_->wake.notify_all();
}

void SerialQueue::sync(const std::function<void()>& work) {
  std::promise<void> done;
  async([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

bool SerialQueue::isCurrent() const {
  std::lock_guard lock(state_->mutex);
  return state_->worker.joinable() && state_->worker.get_id() == std::this_thread::get_id();
}

std::vector<std::string> SerialQueue::outsideWorkInFlight() {
  std::vector<std::string> labels;
  OutsideQueues& all = outsideQueues();
  std::lock_guard lock(all.mutex);
  for (const std::weak_ptr<void>& weak : all.states) {
    auto state = std::static_pointer_cast<State>(weak.lock());
    if (!state) continue;
    std::lock_guard hold(state->mutex);
    if (state->running || !state->items.empty()) labels.push_back(state->label);
  }
  return labels;
}

void SerialQueue::run(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (state->items.empty()) {
      if (state->stopping) return;
      state->wake.wait(lock);
      continue;
    }
    auto first = state->items.begin();
    Clock::time_point at = first->first.first;
    if (at != Clock::time_point::min() && at > Clock::now()) {
      if (state->stopping) return;
      state->wake.wait_until(lock, at);
      continue;
    }
    std::function<void()> work = std::move(first->second);
    state->items.erase(first);
    state->running = true;
    lock.unlock();
    work();
    work = nullptr;  // what the item holds goes before the lock is taken again
    lock.lock();
    state->running = false;
  }
}

}  // namespace wendlow
