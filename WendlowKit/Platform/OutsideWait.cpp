/*
 * Keeps per-thread the bound tally and a nesting depth, so that only the outermost OutsideWait on
 * a bound thread adds one to that tally, and takes it back when it ends.
 */
#include "WendlowKit/Platform/OutsideWait.h"

namespace wendlow {

namespace {

thread_local OutsideWait::Tally* boundTally = nullptr;
thread_local int waitDepth = 0;

}  // namespace

OutsideWait::Bind::Bind(Tally& tally) : before_(boundTally) { boundTally = &tally; }

OutsideWait::Bind::~Bind() { boundTally = before_; }

OutsideWait::OutsideWait() {
  // The depth rises on every construction, even when nothing is counted, so the destructor's
  // decrement always balances it.
  if (waitDepth++ > 0 || !boundTally) return;
  counted_ = boundTally;
  counted_->waiting_.fetch_add(1, std::memory_order_acq_rel);
}

OutsideWait::~OutsideWait() {
  --waitDepth;
  if (counted_) counted_->waiting_.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace wendlow
