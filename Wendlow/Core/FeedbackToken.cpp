/*
 * Holds the single token provider in a function-local static that install replaces and provider
 * returns.
 */
#include "Wendlow/Core/FeedbackToken.h"

namespace wendlow::FeedbackToken {
namespace {
Provider& slot() {
  static Provider installed;
  return installed;
}
}  // namespace

void install(Provider provider) { slot() = std::move(provider); }
const Provider& provider() { return slot(); }

}  // namespace wendlow::FeedbackToken
