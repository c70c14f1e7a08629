/*
 * Records the first resolve's winner before emitting done, so later or re-entrant calls answer
 * false.
 */
#include "Wendlow/Core/OneShot.h"

namespace wendlow {

bool OneShot::resolve(bool finishedFirst) {
  if (resolved_) return false;
  resolved_ = true;
  finishedFirst_ = finishedFirst;
  Q_EMIT done();
  return true;
}

}  // namespace wendlow
