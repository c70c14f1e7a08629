#include "Wendlow/Core/Network.h"

namespace wendlow {

QThreadPool& networkPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;  // lives for the process
    p->setObjectName("network");
    p->setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
    p->setExpiryTimeout(60000);
    return p;
  }();
  return *pool;
}

}  // namespace wendlow
