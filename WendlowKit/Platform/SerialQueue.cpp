#include "WendlowKit/Platform/SerialQueue.h"

#include <future>

namespace wendlow {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void SerialQueue::async(std::function<void()> work) { asyncAfter(Clock::duration::zero(), std::move(work)); }

void SerialQueue::asyncAfter(Clock::duration delay, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // Undelayed items share one deadline (the earliest possible) so they keep submission order.
    Clock::time_point at = delay <= Clock::duration::zero() ? Clock::time_point::min() : Clock::now() + delay;
    items_.emplace(std::make_pair(at, sequence_++), std::move(work));
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
  }
  wake_.notify_all();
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
  std::lock_guard lock(mutex_);
  return worker_.joinable() && worker_.get_id() == std::this_thread::get_id();
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (items_.empty()) {
      if (stopping_) return;
      wake_.wait(lock);
      continue;
    }
    auto first = items_.begin();
    Clock::time_point at = first->first.first;
    if (at != Clock::time_point::min() && at > Clock::now()) {
      if (stopping_) return;
      wake_.wait_until(lock, at);
      continue;
    }
    std::function<void()> work = std::move(first->second);
    items_.erase(first);
    lock.unlock();
    work();
    lock.lock();
  }
}

}  // namespace wendlow
