#include "Wendlow/Core/Network.h"

#include <QCoreApplication>

#include "WendlowKit/API/Transport.h"

namespace wendlow {

namespace {

// Runs as the application object goes away: requests still in flight then (a refresh at quit) end
// as cancelled and their jobs are waited for, so none of them still uses the transport, or what
// the libraries tear down at exit, while the process ends.
void drainForExit() { drainNetworkPool(std::chrono::seconds(5)); }

}  // namespace

QThreadPool& networkPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;  // lives for the process
    p->setObjectName("network");
    p->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
    p->setExpiryTimeout(60000);
    qAddPostRoutine(drainForExit);
    return p;
  }();
  return *pool;
}

bool drainNetworkPool(std::chrono::milliseconds limit) {
  Transport::shared().shutdown();
  return networkPool().waitForDone(static_cast<int>(limit.count()));
}

}  // namespace wendlow
