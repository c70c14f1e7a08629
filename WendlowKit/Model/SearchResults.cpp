/*
 * Interprets a search hit: it maps the href path to a destination inside the client and builds the
 * hit's initials and context line. SearchResults::empty hands out one shared empty result.
 */
#include "WendlowKit/Model/SearchResults.h"

#include <utility>

#include "WendlowKit/Coding/EnrichText.h"

namespace wendlow {
namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

SearchDestination SearchHit::destination() const {
  // Empty segments are dropped, so "/app//trip/x" still finds "x" after "trip".
  auto pieces = text::splitDroppingEmpty(href, "/");
  auto after = [&](std::string_view word) -> std::optional<std::string> {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (pieces[i] == word) {
        if (i + 1 < pieces.size()) return std::string(pieces[i + 1]);
        return std::nullopt;  // only the first occurrence is looked at
      }
    }
    return std::nullopt;
  };
  // A trip path is checked first, so "/app/trip/abc" leads to trip "abc" whatever follows.
  // "/app/travelers" has nothing after "travelers", so it falls through to the "others" tab.
  if (auto uuid = after("trip")) return SearchDestination::trip(std::move(*uuid));
  if (auto slug = after("travelers")) return SearchDestination::traveler(std::move(*slug));
  if (endsWith(href, "/me/today")) return SearchDestination::tab("today");
  if (endsWith(href, "/planning") || endsWith(href, "/travelers")) return SearchDestination::tab("others");
  if (endsWith(href, "/deals")) return SearchDestination::tab("deals");
  if (endsWith(href, "/settings")) return SearchDestination::tab("settings");
  // Both "/app" and "/app/" give travel, but "/deals/" with a trailing slash gives none.
  if (endsWith(href, "/app") || endsWith(href, "/app/")) return SearchDestination::tab("travel");
  return SearchDestination::none();
}

std::string SearchHit::initials() const {
  auto words = enrichtext::splitCharacters(name, " ", false);
  if (words.empty()) return "?";
  std::string joined;
  // This takes the first grapheme of each of the first two words, so "ana maria lopes" gives "AM".
  for (std::size_t i = 0; i < words.size() && i < 2; ++i) joined += text::firstGrapheme(words[i]);
  return text::upper(joined);
}

std::optional<std::string> SearchHit::contextLine() const {
  std::vector<std::string> parts;
  if (who && !who->empty()) parts.push_back("for " + *who);
  // whyValue shows only for why "traveler" or "place"; any other why adds nothing.
  if (whyValue && !whyValue->empty() && why) {
    if (*why == "traveler") {
      parts.push_back(*whyValue + " is on it");
    } else if (*why == "place") {
      parts.push_back(*whyValue);
    }
  }
  // This returns none, not an empty text, when nothing applies.
  if (parts.empty()) return std::nullopt;
  std::string out = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) out += " \xC2\xB7 " + parts[i];
  return out;
}

const SearchResults& SearchResults::empty() {
  // A function-local static is built once, thread-safely, and lives until the program ends, so
  // callers may keep the reference.
  static const SearchResults instance{};
  return instance;
}

}  // namespace wendlow
