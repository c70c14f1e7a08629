/*
 * Describes a voice upload's extras for logs or debugging. It shows only whether a token is held,
 * the take id, and the fast transcript's grapheme count.
 */
#include "WendlowKit/Assistant/WLSpeechUpgrade.h"

#include "WendlowKit/Coding/Text.h"

namespace wendlow {

std::string WLSpeechUpgrade::description() const {
  std::string out = "WLSpeechUpgrade(token: ";
  out += accountToken.empty() ? "none" : "held";
  out += ", take: ";
  out += takeId ? *takeId : "none";
  out += ", fast: ";
  out += fast ? std::to_string(text::graphemeCount(*fast)) + " chars" : "none";
  out += ")";
  return out;
}

}  // namespace wendlow
