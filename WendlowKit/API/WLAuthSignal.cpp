/*
 * Remembers for the rest of the process which session tokens drew a 401. tokenRejected adds a
 * token's SHA-256 digest to one mutex-guarded set, isRejected hashes its argument and looks it up,
 * and resetForTesting empties the set. Absent or empty tokens are never stored and never reported
 * as rejected.
 */
#include "WendlowKit/API/WLAuthSignal.h"

#include <openssl/sha.h>

#include <array>
#include <mutex>
#include <set>

namespace wendlow {

namespace {

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

Digest digestOf(std::string_view token) {
  Digest d{};
  SHA256(reinterpret_cast<const unsigned char*>(token.data()), token.size(), d.data());
  return d;
}

struct RejectedSet {
  std::mutex lock;
  std::set<Digest> digests;
};

// A function-local static, built once on first use, so every caller shares one set and one lock.
RejectedSet& rejected() {
  static RejectedSet set;
  return set;
}

}  // namespace

WLError WLAuthSignal::tokenRejected(const std::optional<std::string>& token) {
  if (token && !token->empty()) {
    Digest d = digestOf(*token);
    auto& set = rejected();
    std::lock_guard lk(set.lock);
    set.digests.insert(d);
  }
  return WLError::unauthorized();
}

bool WLAuthSignal::isRejected(std::string_view token) {
  if (token.empty()) return false;
  Digest d = digestOf(token);
  auto& set = rejected();
  std::lock_guard lk(set.lock);
  return set.digests.count(d) > 0;
}

void WLAuthSignal::resetForTesting() {
  auto& set = rejected();
  std::lock_guard lk(set.lock);
  set.digests.clear();
}

}  // namespace wendlow
