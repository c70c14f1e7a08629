#pragma once
// Tokens that drew a 401 during this process. The app ends a session only when its current token
// is in this set, so a late 401 of an earlier session never signs out a newer one. Only SHA-256
// digests of the tokens are kept; the set only grows.

#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/API/WLError.h"

namespace wendlow {

class WLAuthSignal {
 public:
  WLAuthSignal() = delete;

  /// Records a present, non-empty token as rejected; always yields `WLError::unauthorized()`.
  static WLError tokenRejected(const std::optional<std::string>& token);
  static bool isRejected(std::string_view token);
  /// Empties the set (each test starts from a fresh process's state).
  static void resetForTesting();
};

}  // namespace wendlow
