/*
 * Ends a run at once when work is still going. If the network pool drained and no serial queue has
 * outside work in flight, it returns and the process ends as usual. Otherwise it logs what is
 * left, writes out each writer's buffers, and exits with `status`.
 */
#include "Wendlow/Core/EndOfRun.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/Network.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/SerialQueue.h"

namespace wendlow {

void endOfRun(int status) {
  const bool poolEnded = drainNetworkPool();
  const std::vector<std::string> queues = SerialQueue::outsideWorkInFlight();
  if (poolEnded && queues.empty()) return;
  std::string left;
  for (const std::string& label : queues) left += (left.empty() ? "" : ", ") + label + " queue";
  if (!poolEnded) left += std::string(left.empty() ? "" : ", ") + "a job of the network pool";
  // This is logged before the flushes below, so the diagnostic log's flush puts this line on disk
  // before `_Exit`.
  diag("quit: " + left + " still at work; the process ends without waiting for it");
  LaunchCache::flush();
  AppModel::flushVezuZevurRows();
  DefaultsStore::flushWrites();
  DiagLog::shared().flush();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace wendlow
