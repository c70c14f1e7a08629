#include "WendlowKit/Model/SearchResults.h"

#include <utility>

#include "WendlowKit/Coding/EnrichText.h"

namespace wendlow {
namespace {

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::optional<std::vector<SearchHit>> optionalHits(const json::object& o, std::string_view key) {
  const json::value* v = coding::present(o, key);
  if (!v) return std::nullopt;
  try {
    return decodeValue<std::vector<SearchHit>>(*v);
  } catch (DecodeError& e) {
    e.prependKey(key);
    throw;
  }
}

}  // namespace

SearchDestination SearchHit::destination() const {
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
  if (auto uuid = after("trip")) return SearchDestination::trip(std::move(*uuid));
  if (auto slug = after("travelers")) return SearchDestination::traveler(std::move(*slug));
  if (endsWith(href, "/me/today")) return SearchDestination::tab("today");
  if (endsWith(href, "/planning") || endsWith(href, "/travelers")) return SearchDestination::tab("others");
  if (endsWith(href, "/deals")) return SearchDestination::tab("deals");
  if (endsWith(href, "/settings")) return SearchDestination::tab("settings");
  if (endsWith(href, "/app") || endsWith(href, "/app/")) return SearchDestination::tab("travel");
  return SearchDestination::none();
}

std::string SearchHit::initials() const {
  auto words = enrichtext::splitCharacters(name, " ", false);
  if (words.empty()) return "?";
  std::string joined;
  for (std::size_t i = 0; i < words.size() && i < 2; ++i) joined += text::firstGrapheme(words[i]);
  return text::upper(joined);
}

std::optional<std::string> SearchHit::contextLine() const {
  std::vector<std::string> parts;
  if (who && !who->empty()) parts.push_back("for " + *who);
  if (whyValue && !whyValue->empty() && why) {
    if (*why == "traveler") {
      parts.push_back(*whyValue + " is on it");
    } else if (*why == "place") {
      parts.push_back(*whyValue);
    }
  }
  if (parts.empty()) return std::nullopt;
  std::string out = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) out += " \xC2\xB7 " + parts[i];
  return out;
}

SearchResults SearchResults::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  SearchResults r;
  auto trips = optionalHits(o, "trips");
  auto upcoming = optionalHits(o, "upcoming");
  if (upcoming) {
    r.upcoming = std::move(*upcoming);
  } else if (trips) {
    r.upcoming = std::move(*trips);
  }
  if (auto past = optionalHits(o, "past")) r.past = std::move(*past);
  if (auto people = optionalHits(o, "people")) r.people = std::move(*people);
  if (auto screens = optionalHits(o, "screens")) r.screens = std::move(*screens);
  if (const json::value* counts = coding::present(o, "counts")) {
    try {
      r.counts = decodeValue<SearchCounts>(*counts);
    } catch (DecodeError& e) {
      e.prependKey("counts");
      throw;
    }
  }
  return r;
}

const SearchResults& SearchResults::empty() {
  static const SearchResults instance{};
  return instance;
}

}  // namespace wendlow
