#pragma once
// The feedback hub's identity (product id and app key, set at launch) and the usage counters.
// The app key is sent with reports only; it is never written to a log or a file.

#include <string>
#include <string_view>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {

struct Feedback {
  static std::string product();
  static std::string appKey();
  static void setProduct(std::string_view product);
  static void setAppKey(std::string_view key);
};

struct UsageCounters {
  /// Sets "usage.since" when missing and adds one to "usage.count." + counter.
  static void bump(DefaultsStore& defaults, std::string_view counter, Instant now);
};

}  // namespace wendlow
