#pragma once
// The life list ("api/dreams/life"): the places the traveler has lived beside the dreams still
// wanted, with the server's matching and totals. Every section of the reply falls back on its own,
// so a damaged section never takes the others with it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// A place the traveler has been to. Identity: `key`. Every key is required; the two days are
/// ISO 8601 text carried as sent.
struct LivedPlace {
  std::string key;
  std::string label;
  std::int64_t visits = 0;
  std::string firstISO;
  std::string lastISO;

  static constexpr auto wire =
      fields(req(&LivedPlace::key, "key"), req(&LivedPlace::label, "label"), req(&LivedPlace::visits, "visits"),
             req(&LivedPlace::firstISO, "firstISO"), req(&LivedPlace::lastISO, "lastISO"));
  const std::string& id() const { return key; }
  WL_EQUALITY(LivedPlace)
  WL_HASHING(LivedPlace)
};

/// A dream as the life list sees it, with the server's match. Identity: `dreamId`.
struct WantedDream {
  std::string dreamId;
  std::string boardId;
  std::string boardTitle;
  std::string title;
  std::string location;
  std::string imageUrl;
  std::string kind = "place";  // a dream kind's raw text, kept exactly as sent
  std::optional<LivedPlace> visited;
  bool matchable = false;

  /// Where the traveler stands with the dream: been there (`lived`, with the place), checked and
  /// not yet (`notYet`), or not checkable (`unchecked`).
  struct Standing {
    enum class Case { lived, notYet, unchecked };
    Case kind = Case::unchecked;
    std::optional<LivedPlace> place;  // present exactly for `lived`

    static Standing lived(LivedPlace p) { return {Case::lived, std::move(p)}; }
    static Standing notYet() { return {Case::notYet, std::nullopt}; }
    static Standing unchecked() { return {Case::unchecked, std::nullopt}; }
    friend bool operator==(const Standing& a, const Standing& b) {
      return a.kind == b.kind && coding::fieldEqual(a.place, b.place);
    }
  };

  static constexpr auto wire =
      fields(req(&WantedDream::dreamId, "dreamId"), keep(&WantedDream::boardId, "boardId"),
             keep(&WantedDream::boardTitle, "boardTitle"), req(&WantedDream::title, "title"),
             keep(&WantedDream::location, "location"), keep(&WantedDream::imageUrl, "imageUrl"),
             keep(&WantedDream::kind, "kind"), lenient(&WantedDream::visited, "visited"),
             keep(&WantedDream::matchable, "matchable"));

  /// A matched place wins over `matchable`; otherwise `notYet` when matchable, else `unchecked`.
  Standing standing() const;

  const std::string& id() const { return dreamId; }
  WL_EQUALITY(WantedDream)
  WL_HASHING(WantedDream)
};

/// The server's totals, carried as received. Every key is required.
struct LifeListCounts {
  std::int64_t placesLived = 0;
  std::int64_t tripsLived = 0;
  std::int64_t wanted = 0;
  std::int64_t wantedRevisits = 0;
  std::int64_t wantedUnmatchable = 0;

  static constexpr auto wire =
      fields(req(&LifeListCounts::placesLived, "placesLived"), req(&LifeListCounts::tripsLived, "tripsLived"),
             req(&LifeListCounts::wanted, "wanted"), req(&LifeListCounts::wantedRevisits, "wantedRevisits"),
             req(&LifeListCounts::wantedUnmatchable, "wantedUnmatchable"));
  WL_EQUALITY(LifeListCounts)
  WL_HASHING(LifeListCounts)
};

/// The span of the lived history; both keys are required.
struct LifeListSpan {
  std::string firstISO;
  std::string lastISO;

  static constexpr auto wire = fields(req(&LifeListSpan::firstISO, "firstISO"), req(&LifeListSpan::lastISO, "lastISO"));
  WL_EQUALITY(LifeListSpan)
  WL_HASHING(LifeListSpan)
};

/// The reply of the life-list request. Any JSON object decodes: a list with one bad element is
/// empty, unreadable counts are all 0, an unreadable span is absent. No equality.
struct LifeList {
  std::vector<LivedPlace> lived;
  std::vector<WantedDream> wanted;
  LifeListCounts counts;
  std::optional<LifeListSpan> span;
  bool hasHistory = false;

  static constexpr auto wire =
      fields(keep(&LifeList::lived, "lived"), keep(&LifeList::wanted, "wanted"), keep(&LifeList::counts, "counts"),
             lenient(&LifeList::span, "span"), keep(&LifeList::hasHistory, "hasHistory"));
};

}  // namespace wendlow
