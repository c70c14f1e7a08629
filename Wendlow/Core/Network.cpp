#include "Wendlow/Core/Network.h"

#include <QCoreApplication>

#include "WendlowKit/API/Transport.h"

namespace wendlow {

namespace {

// Runs as the application object goes away: requests still in flight then (a refresh at quit) end
// as cancelled and their jobs are waited for, so none of them still uses the transport, or what
// the libraries tear down at exit, while the process ends. The app's own end drains the pool before
// and does not tear the process down while a job is left (WendlowMacApp::main).
void drainForExit() { drainNetworkPool(); }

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

bool drainNetworkPool() {
  Transport::shared().shutdown();
  QThreadPool& pool = networkPool();
  for (int running = pool.activeThreadCount(); running > 0;) {
    if (pool.waitForDone(static_cast<int>(networkPoolEndingStep.count()))) return true;
    const int now = pool.activeThreadCount();
    if (now >= running) return false;  // none ended meanwhile: the rest waits on no transfer
    running = now;
  }
  return true;
}

}  // namespace wendlow
