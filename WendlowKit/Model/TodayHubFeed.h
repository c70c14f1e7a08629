#pragma once
// The Today lane's feed ("api/today"): entries with a kind and a severity, counts per severity,
// gaps, an all-clear flag and a badge. Decoding is tolerant: a key that is absent, null or of the
// wrong type takes its default, and unknown kinds and severities fall back to `other` and `info`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

enum class TodayKind { action, change, document, review, deal, task, decision, other };
enum class TodaySeverity { critical, warning, info };

/// A text that names no kind decodes as `other`.
constexpr EnumTable<TodayKind, 8> wireTexts(TodayKind) {
  return {{{{TodayKind::action, "action"},
            {TodayKind::change, "change"},
            {TodayKind::document, "document"},
            {TodayKind::review, "review"},
            {TodayKind::deal, "deal"},
            {TodayKind::task, "task"},
            {TodayKind::decision, "decision"},
            {TodayKind::other, "other"}}},
          "today kind",
          TodayKind::other};
}
/// A text that names no severity decodes as `info`.
constexpr EnumTable<TodaySeverity, 3> wireTexts(TodaySeverity) {
  return {{{{TodaySeverity::critical, "critical"}, {TodaySeverity::warning, "warning"}, {TodaySeverity::info, "info"}}},
          "today severity",
          TodaySeverity::info};
}

/// The system symbol names shown beside an entry of each kind.
inline constexpr EnumTable<TodayKind, 8> todayKindSymbols{{{
    {TodayKind::action, "exclamationmark.circle"},
    {TodayKind::change, "arrow.triangle.swap"},
    {TodayKind::document, "doc.text"},
    {TodayKind::review, "tray.full"},
    {TodayKind::deal, "tag"},
    {TodayKind::task, "checkmark.circle"},
    {TodayKind::decision, "hand.raised"},
    {TodayKind::other, "circle"},
}}};

struct TodayKinds {
  /// The system symbol name shown beside an entry of that kind.
  static constexpr std::string_view symbolName(TodayKind k) { return todayKindSymbols.text(k); }
};

/// One row of the feed. Identity: `id`. Only "id" and "title" are required; any other value
/// that is absent, null or does not decode keeps its default.
struct TodayHubEntry {
  std::string id;
  TodayKind kind = TodayKind::other;
  TodaySeverity severity = TodaySeverity::info;
  std::string title;
  std::string detail;
  std::string reason;
  std::string href;     // a "/app/..." page of the product's site, or an absolute address
  std::string cta;      // the label of the entry's action
  std::string whenISO;  // carried as text, never parsed
  std::int64_t daysOut = 0;

  static constexpr auto wire = fields(
      req(&TodayHubEntry::id, "id"), keep(&TodayHubEntry::kind, "kind"), keep(&TodayHubEntry::severity, "severity"),
      req(&TodayHubEntry::title, "title"), keep(&TodayHubEntry::detail, "detail"),
      keep(&TodayHubEntry::reason, "reason"), keep(&TodayHubEntry::href, "href"), keep(&TodayHubEntry::cta, "cta"),
      keep(&TodayHubEntry::whenISO, "whenISO"), keep(&TodayHubEntry::daysOut, "daysOut"));

  /// For a task entry with a day and an id "task:<id>", that task id.
  std::optional<std::string> taskID() const;

  WL_EQUALITY(TodayHubEntry)
};

/// A note the server ties to one kind of source. Identity: the source's raw value followed by the note.
struct TodayGap {
  TodayKind source = TodayKind::other;
  std::string note;

  static constexpr auto wire = fields(keep(&TodayGap::source, "source"), keep(&TodayGap::note, "note"));
  std::string id() const;

  WL_EQUALITY(TodayGap)
};

/// The server's counts per severity (never recomputed from the entries).
struct TodayCounts {
  std::int64_t critical = 0;
  std::int64_t warning = 0;
  std::int64_t info = 0;
  std::int64_t total = 0;

  static constexpr auto wire = fields(keep(&TodayCounts::critical, "critical"), keep(&TodayCounts::warning, "warning"),
                                      keep(&TodayCounts::info, "info"), keep(&TodayCounts::total, "total"));

  WL_EQUALITY(TodayCounts)
};

/// The whole reply. Lists are decoded whole: one bad element empties that list. A value that is
/// absent, null or does not decode keeps its default.
struct TodayHubFeed {
  std::vector<TodayHubEntry> entries;
  TodayCounts counts;
  std::vector<TodayGap> gaps;
  bool allClear = false;
  std::int64_t badge = 0;

  static constexpr auto wire = fields(keep(&TodayHubFeed::entries, "entries"), keep(&TodayHubFeed::counts, "counts"),
                                      keep(&TodayHubFeed::gaps, "gaps"), keep(&TodayHubFeed::allClear, "allClear"),
                                      keep(&TodayHubFeed::badge, "badge"));

  /// The entries of one severity, in feed order.
  std::vector<TodayHubEntry> entriesWith(TodaySeverity severity) const;
  /// True when there are gaps but no entries.
  bool hasOnlyGaps() const { return entries.empty() && !gaps.empty(); }
};

// Coded once, in TodayHubFeed.cpp.
WL_CODING_EXTERN(TodayHubFeed);

}  // namespace wendlow
