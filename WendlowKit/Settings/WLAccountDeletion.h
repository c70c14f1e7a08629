#pragma once
// The typed confirmation that guards deleting an account: the person types the word "delete".

#include <string_view>

namespace wendlow {

struct WLAccountDeletion {
  WLAccountDeletion() = delete;
  static constexpr std::string_view word = "delete";
  /// True when the text, trimmed of white space and line breaks and lower-cased, is exactly the word.
  static bool isConfirmed(std::string_view typed);
};

}  // namespace wendlow
