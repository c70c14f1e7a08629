#pragma once
// The feedback hub's identity (product id and app key, set at launch).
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

}  // namespace wendlow
