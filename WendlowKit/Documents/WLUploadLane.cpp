#include "WendlowKit/Documents/WLUploadLane.h"

#include <algorithm>
#include <utility>

namespace wendlow {

WLUploadLane& WLUploadLane::shared() {
  static WLUploadLane lane;
  return lane;
}

WLUploadLane::Ticket WLUploadLane::enqueue(std::function<void()> start) {
  std::unique_lock lk(m_);
  const Ticket ticket = ++next_;
  queue_.push_back({ticket, std::move(start)});
  startNext(lk);
  return ticket;
}

void WLUploadLane::end(Ticket ticket) {
  std::unique_lock lk(m_);
  if (running_ == ticket) {
    running_.reset();
  } else {
    std::erase_if(queue_, [ticket](const Queued& q) { return q.ticket == ticket; });
  }
  startNext(lk);
}

std::optional<WLUploadLane::Ticket> WLUploadLane::running() const {
  std::lock_guard lk(m_);
  return running_;
}

std::size_t WLUploadLane::waiting() const {
  std::lock_guard lk(m_);
  return queue_.size();
}

void WLUploadLane::startNext(std::unique_lock<std::mutex>& lk) noexcept {
  // A start that ends its own turn at once (or queues another upload) comes back here: the loop already
  // running further up the stack takes the next one, so a long queue never nests deeply.
  if (starting_) return;
  starting_ = true;
  while (!running_ && !queue_.empty()) {
    Queued next = std::move(queue_.front());
    queue_.pop_front();
    running_ = next.ticket;
    lk.unlock();
    next.start();
    lk.lock();
  }
  starting_ = false;
}

}  // namespace wendlow
