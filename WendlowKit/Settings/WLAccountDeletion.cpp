/*
 * Compares typed text with the confirmation word after trimming and lower-casing it.
 */
#include "WendlowKit/Settings/WLAccountDeletion.h"

#include "WendlowKit/Coding/Text.h"

namespace wendlow {

bool WLAccountDeletion::isConfirmed(std::string_view typed) {
  return text::lower(text::trimWhitespaceAndNewlines(typed)) == word;
}

}  // namespace wendlow
