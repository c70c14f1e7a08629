#pragma once
// Tells a pool of threads which of its jobs are waiting on a service of another process (the keyring,
// whose calls last until the bus's time-out when its daemon does not answer), so that the pool's owner
// can tell, at the process's end, a job that is only slow from one that may never return.
//
// A pool binds each of its jobs to its tally (`OutsideWait::Bind`, for the job's run); the calls that
// wait on such a service hold an `OutsideWait` while they do. A thread bound to no tally counts nowhere.

#include <atomic>

namespace wendlow {

class OutsideWait {
 public:
  /// The jobs of one pool that are inside an outside wait now.
  class Tally {
   public:
    int waiting() const { return waiting_.load(std::memory_order_acquire); }

   private:
    friend class OutsideWait;
    std::atomic<int> waiting_{0};
  };

  /// Binds the calling thread to `tally` while in scope (one job's run); the binding before comes back.
  class Bind {
   public:
    explicit Bind(Tally& tally);
    ~Bind();
    Bind(const Bind&) = delete;
    Bind& operator=(const Bind&) = delete;

   private:
    Tally* before_;
  };

  /// The calling thread waits on an outside service while in scope. Nested waits count once.
  OutsideWait();
  ~OutsideWait();
  OutsideWait(const OutsideWait&) = delete;
  OutsideWait& operator=(const OutsideWait&) = delete;

 private:
  Tally* counted_ = nullptr;
};

}  // namespace wendlow
