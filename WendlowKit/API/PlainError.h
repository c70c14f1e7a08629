#pragma once
// One short sentence for any failure, fit to show the traveler unchanged. Views never show raw
// error text; they show the sentence picked here.

#include <exception>
#include <string>
#include <string_view>

#include "WendlowKit/Platform/NetworkPath.h"

namespace wendlow {

class PlainError {
 public:
  PlainError() = delete;

  static constexpr std::string_view offline = "You're offline right now. Check your connection and try again.";
  static constexpr std::string_view connectionDropped = "The connection dropped before that finished. Try again.";
  static constexpr std::string_view tooSlow = "That took too long. Check your connection and try again.";
  static constexpr std::string_view serverTrouble = "Wendlow had a problem on its end. Try again in a moment.";
  static constexpr std::string_view generic = "Something did not go through. Try again in a moment.";
  static constexpr std::string_view canceled = "That was canceled. Try again when you are ready.";
  static constexpr std::string_view unreadable =
      "Wendlow sent back something it could not read. Try again in a moment.";
  static constexpr std::string_view sessionExpired = "Your session has expired. Sign in again.";
  static constexpr std::string_view unreachable = "Could not reach Wendlow. Check your connection and try again.";

  /// The sentence for an error (never empty); `network` tells offline from a dropped connection.
  static std::string message(const std::exception& error, const NetworkPath& network = NetworkPath::shared());
  /// The same for a caught error of any type; a null pointer gives the generic sentence.
  static std::string message(const std::exception_ptr& error, const NetworkPath& network = NetworkPath::shared());

  /// Not empty and not a machine code (a text made only of a-z, 0-9, "_", ".", ":" and "-").
  static bool readsAsProse(std::string_view text);
  /// Holds the raw wording of platform errors, in any letter case.
  static bool looksTechnical(std::string_view text);
};

}  // namespace wendlow
