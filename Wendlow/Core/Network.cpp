#include "Wendlow/Core/Network.h"

#include <QCoreApplication>

#include <optional>

#include "WendlowKit/API/Transport.h"

namespace wendlow {

namespace {

// Runs as the application object goes away, for a process that did not end through endOfRun: requests
// still in flight then end as cancelled and their jobs are waited for, so none of them still uses the
// transport, or what the libraries tear down at exit, while the process ends.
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

OutsideWait::Tally& networkPoolKeyringWaits() {
  static auto* tally = new OutsideWait::Tally;  // lives for the process: a job left running may still count
  return *tally;
}

bool drainNetworkPool(std::chrono::milliseconds slowJobBound) {
  using Clock = std::chrono::steady_clock;
  Transport::shared().shutdown();
  QThreadPool& pool = networkPool();
  const Clock::time_point giveUp = Clock::now() + slowJobBound;
  constexpr int step = 20;  // ms: how soon a job that starts waiting on the keyring is seen
  // A keyring that answers does so within milliseconds: only calls still waiting after this are left.
  constexpr std::chrono::milliseconds keyringGrace{250};
  std::optional<Clock::time_point> onlyKeyringSince;
  while (!pool.waitForDone(step)) {
    const Clock::time_point now = Clock::now();
    // Every job still running waits on the keyring (one that has not started yet never will: the pool's
    // threads are all taken), or the slow ones had their time.
    if (pool.activeThreadCount() > networkPoolKeyringWaits().waiting())
      onlyKeyringSince.reset();
    else if (!onlyKeyringSince)
      onlyKeyringSince = now;
    if (onlyKeyringSince && now - *onlyKeyringSince >= keyringGrace) return false;
    if (now >= giveUp) return false;
  }
  return true;
}

}  // namespace wendlow
