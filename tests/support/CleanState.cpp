#include "support/CleanState.h"

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLAuthSignal.h"
#include "WendlowKit/Feedback/FailureRecords.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/UrlOpener.h"
#include "WendlowKit/Update/VQUpdate.h"

namespace wendlow::test {

void resetProcessState() {
  WLAuthSignal::resetForTesting();
  FailureRecords::resetSharedForTesting();
  DefaultsStore::resetSharedForTesting();
  // The updater keeps the defaults store it reads: it must not keep one that was just let go.
  VQUpdate::resetForTesting();
  UrlOpener::setLauncherForTesting({});
  AtomicFile::setDamageReporter({});
  Transport::shared().setLoopbackCAFile("");
}

}  // namespace wendlow::test
