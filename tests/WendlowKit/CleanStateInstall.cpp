// The kit's runner uses GoogleTest's own main: the clean-state listener is installed before it runs.
#include "support/CleanState.h"

namespace {
const bool installed = [] {
  wendlow::test::installCleanState();
  return true;
}();
}  // namespace
