#include "WendlowKit/Platform/NetworkPath.h"

#include "WendlowKit/Platform/NetworkPathSource.h"

namespace wendlow {

NetworkPath& NetworkPath::shared() {
  // Never destroyed: the watcher thread may report at any moment until the process ends.
  static NetworkPath* instance = new NetworkPath();
  return *instance;
}

NetworkPath::NetworkPath() = default;

void NetworkPath::startWatching() {
  std::lock_guard lk(lock_);
  if (monitor_) return;
  monitor_ = std::make_unique<NetworkPathSource>([this](bool satisfied) { setSatisfied(satisfied); });
}

NetworkPath::~NetworkPath() = default;

std::optional<bool> NetworkPath::satisfied() const {
  std::lock_guard lk(lock_);
  return satisfied_;
}

void NetworkPath::setSatisfied(std::optional<bool> value) {
  std::lock_guard lk(lock_);
  satisfied_ = value;
}

}  // namespace wendlow
