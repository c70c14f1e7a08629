#include "Wendlow/Core/OneShot.h"

namespace wendlow {

bool OneShot::resolve(bool finishedFirst) {
  if (resolved_) return false;
  resolved_ = true;
  finishedFirst_ = finishedFirst;
  emit done();
  return true;
}

}  // namespace wendlow
