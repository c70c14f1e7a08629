#pragma once
// Records of the search reply ("api/search"), its two filters and the rules that turn a hit into
// a destination inside the client and into display texts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// Whose trips to search.
enum class SearchScope { all, mine, others };

/// Which trips by time.
enum class SearchWhen { all, upcoming, past };

constexpr EnumTable<SearchScope, 3> wireTexts(SearchScope) {
  return {{{{SearchScope::all, "all"}, {SearchScope::mine, "mine"}, {SearchScope::others, "others"}}}, "search scope"};
}
constexpr EnumTable<SearchWhen, 3> wireTexts(SearchWhen) {
  return {{{{SearchWhen::all, "all"}, {SearchWhen::upcoming, "upcoming"}, {SearchWhen::past, "past"}}},
          "search time filter"};
}

inline constexpr EnumTable<SearchScope, 3> searchScopeLabels{
    {{{SearchScope::all, "Anyone"}, {SearchScope::mine, "I'm on it"}, {SearchScope::others, "I arrange it"}}}};
inline constexpr EnumTable<SearchWhen, 3> searchWhenLabels{
    {{{SearchWhen::all, "Any time"}, {SearchWhen::upcoming, "Upcoming"}, {SearchWhen::past, "Past"}}}};

constexpr std::string_view label(SearchScope scope) { return searchScopeLabels.text(scope); }
constexpr std::string_view label(SearchWhen when) { return searchWhenLabels.text(when); }

/// Where a hit leads inside the client.
class SearchDestination {
 public:
  enum class Kind { trip, traveler, tab, none };

  static SearchDestination trip(std::string uuid) { return {Kind::trip, std::move(uuid)}; }
  static SearchDestination traveler(std::string slug) { return {Kind::traveler, std::move(slug)}; }
  static SearchDestination tab(std::string name) { return {Kind::tab, std::move(name)}; }
  static SearchDestination none() { return {Kind::none, {}}; }

  Kind kind() const { return kind_; }
  /// The trip's uuid, the traveler's slug or the tab's name; empty for none.
  const std::string& value() const { return value_; }

  friend bool operator==(const SearchDestination& a, const SearchDestination& b) {
    return a.kind_ == b.kind_ && text::canonicalEqual(a.value_, b.value_);
  }
  friend void hashAppend(Hasher& h, const SearchDestination& d) {
    h.feed(static_cast<std::uint64_t>(d.kind_));
    if (d.kind_ != Kind::none) h.feed(text::canonicalHash(d.value_));
  }

 private:
  SearchDestination(Kind kind, std::string value) : kind_(kind), value_(std::move(value)) {}
  Kind kind_;
  std::string value_;
};

/// One result row.
struct SearchHit {
  std::string name;
  std::string href;
  std::optional<std::string> when;
  std::optional<std::string> sub;
  std::optional<bool> mine;
  std::optional<std::string> who;
  std::optional<std::string> why;
  std::optional<std::string> whyValue;
  std::optional<std::string> image;

  static constexpr auto wire =
      fields(req(&SearchHit::name, "name"), req(&SearchHit::href, "href"), opt(&SearchHit::when, "when"),
             opt(&SearchHit::sub, "sub"), opt(&SearchHit::mine, "mine"), opt(&SearchHit::who, "who"),
             opt(&SearchHit::why, "why"), opt(&SearchHit::whyValue, "whyValue"), opt(&SearchHit::image, "image"));
  WL_EQUALITY(SearchHit)
  WL_HASHING(SearchHit)

  /// `href` immediately followed by `name`.
  std::string id() const { return href + name; }
  SearchDestination destination() const;
  /// Up to two upper-case initials of the name's first two words; "?" without a word.
  std::string initials() const;
  /// `when` when present, else `sub`.
  std::optional<std::string> subtitle() const { return when ? when : sub; }
  /// "for <who>" and what matched, joined with " · "; none when neither applies.
  std::optional<std::string> contextLine() const;
};

/// Matches per group, as the server counts them.
struct SearchCounts {
  std::int64_t upcoming{};
  std::int64_t past{};
  std::int64_t people{};
  std::int64_t screens{};
  std::int64_t trips{};

  static constexpr auto wire = fields(req(&SearchCounts::upcoming, "upcoming"), req(&SearchCounts::past, "past"),
                                      req(&SearchCounts::people, "people"), req(&SearchCounts::screens, "screens"),
                                      req(&SearchCounts::trips, "trips"));
};

/// The reply as the server sends it; older servers send "trips" where newer ones send "upcoming".
struct SearchResultsWire {
  std::optional<std::vector<SearchHit>> trips;
  std::optional<std::vector<SearchHit>> upcoming;
  std::vector<SearchHit> past;
  std::vector<SearchHit> people;
  std::vector<SearchHit> screens;
  SearchCounts counts;

  static constexpr auto wire =
      fields(opt(&SearchResultsWire::trips, "trips"), opt(&SearchResultsWire::upcoming, "upcoming"),
             def(&SearchResultsWire::past, "past"), def(&SearchResultsWire::people, "people"),
             def(&SearchResultsWire::screens, "screens"), def(&SearchResultsWire::counts, "counts"));
};

/// The whole reply. Absent or null keys take their defaults; a present value that does not decode
/// fails the whole reply.
struct SearchResults {
  std::vector<SearchHit> upcoming;
  std::vector<SearchHit> past;
  std::vector<SearchHit> people;
  std::vector<SearchHit> screens;
  SearchCounts counts;

  /// "upcoming", else "trips", else nothing.
  using WireForm = SearchResultsWire;
  static SearchResults fromWire(SearchResultsWire&& w) {
    std::optional<std::vector<SearchHit>> upcoming = w.upcoming ? std::move(w.upcoming) : std::move(w.trips);
    return {std::move(upcoming).value_or(std::vector<SearchHit>{}), std::move(w.past), std::move(w.people),
            std::move(w.screens), w.counts};
  }

  /// Four empty lists and zero counts, built once.
  static const SearchResults& empty();
  /// True when all four lists are empty; the counts are not looked at.
  bool isEmpty() const { return upcoming.empty() && past.empty() && people.empty() && screens.empty(); }
};

}  // namespace wendlow
