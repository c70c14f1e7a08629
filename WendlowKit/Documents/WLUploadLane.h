#pragma once
// The lane the documents a person files go out in: one at a time, in the order they were queued.
//
// Uploads sent side by side share the uplink. Over a slow one each then moves at a fraction of its
// rate, and every one of them may fall below the least progress a request must make (LeastProgress in
// WendlowKit/API/Transport.h) where one alone would have been filed. One after another, each has the
// whole link while it runs, so a drop of several files files every one that one file alone would file.
//
// The lane keeps no thread: a queued upload's `start` runs on the thread that queues it when nothing is
// ahead of it, otherwise on the thread that ends the turn before it. An upload that fails, or gives up
// before its turn, ends its turn the same way, so the rest go on.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace wendlow {

class WLUploadLane {
 public:
  using Ticket = std::uint64_t;

  /// The process's lane: every document upload of the app shares one uplink.
  static WLUploadLane& shared();

  WLUploadLane() = default;
  WLUploadLane(const WLUploadLane&) = delete;
  WLUploadLane& operator=(const WLUploadLane&) = delete;

  /// Queues an upload behind those already queued. `start` runs once, when its turn comes (before this
  /// returns when the lane is free); the upload then runs until `end` is called with its ticket. `start`
  /// must not throw.
  Ticket enqueue(std::function<void()> start);
  /// Ends the upload's turn, whether it ran or still waits (then it never starts). The next one in the
  /// queue starts before this returns, on this thread (or, when another thread is starting one at that
  /// moment, on that one). An unknown or ended ticket changes nothing.
  void end(Ticket ticket);

  /// The upload whose turn it is; none while the lane is free.
  std::optional<Ticket> running() const;
  /// Uploads queued behind the running one.
  std::size_t waiting() const;

 private:
  struct Queued {
    Ticket ticket;
    std::function<void()> start;
  };
  // Starts the next upload while the lane is free; only one thread at a time runs the loop.
  void startNext(std::unique_lock<std::mutex>& lk) noexcept;

  mutable std::mutex m_;
  Ticket next_ = 0;
  std::optional<Ticket> running_;
  std::deque<Queued> queue_;
  bool starting_ = false;
};

}  // namespace wendlow
