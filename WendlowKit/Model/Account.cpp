/*
 * Derives short display texts from the account profile, initials and a first name, and emits the
 * coding for the session and profile records.
 */
#include "WendlowKit/Model/Account.h"

#include <string_view>

#include "WendlowKit/Coding/Text.h"

namespace wendlow {

// A non-empty name wins over the e-mail. Pieces are split on space, dot and "@", and the first
// grapheme of up to two pieces is upper-cased, so "mary ann" gives "MA". With neither a name nor
// an e-mail, the source is empty and the result is "?".
std::string Me::initials() const {
  std::string_view source;
  if (name && !name->empty())
    source = *name;
  else if (email)
    source = *email;

  auto pieces = text::splitDroppingEmpty(source, " .@");
  if (pieces.empty()) return "?";
  std::string letters;
  for (std::size_t i = 0; i < pieces.size() && i < 2; ++i) letters += text::firstGrapheme(pieces[i]);
  return text::upper(letters);
}

std::optional<std::string> firstName(const std::optional<std::string>& name, const std::optional<std::string>& email) {
  if (name) {
    std::string_view trimmed = text::trimWhitespace(*name);
    if (!trimmed.empty()) {
      auto words = text::splitDroppingEmpty(trimmed, " ");
      // Trimming removed every leading space, so a non-empty text has a first word.
      return std::string(words.empty() ? trimmed : words.front());
    }
  }

  std::string_view local;
  if (email) {
    auto parts = text::splitDroppingEmpty(*email, "@");
    if (!parts.empty()) local = parts.front();
  }
  if (local.empty()) return std::nullopt;

  // Dots, underscores, plus, hyphen and digits split the local part, and only the first run is
  // kept: "jo.smith" gives "jo".
  auto pieces = text::splitDroppingEmpty(local, "._+-0123456789");
  if (!pieces.empty()) local = pieces.front();

  // One grapheme is too little, so a local part like "x9", which becomes "x", gives nothing.
  if (text::graphemeCount(local) < 2) return std::nullopt;
  std::string_view first = text::firstGrapheme(local);
  // Only the first grapheme is upper-cased; the rest keeps its case, so "jo" gives "Jo".
  return text::upper(first) + std::string(local.substr(first.size()));
}

WL_CODING_INSTANCE(AuthSession);
WL_CODING_INSTANCE(Me);

}  // namespace wendlow
