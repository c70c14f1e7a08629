#include "WendlowKit/Feedback/Feedback.h"

#include <mutex>

namespace wendlow {
namespace {
struct Identity {
  std::mutex mutex;
  std::string product;
  std::string appKey;
};
Identity& identity() {
  static Identity i;
  return i;
}
}  // namespace

std::string Feedback::product() {
  std::lock_guard lock(identity().mutex);
  return identity().product;
}
std::string Feedback::appKey() {
  std::lock_guard lock(identity().mutex);
  return identity().appKey;
}
void Feedback::setProduct(std::string_view product) {
  std::lock_guard lock(identity().mutex);
  identity().product = product;
}
void Feedback::setAppKey(std::string_view key) {
  std::lock_guard lock(identity().mutex);
  identity().appKey = key;
}

}  // namespace wendlow
