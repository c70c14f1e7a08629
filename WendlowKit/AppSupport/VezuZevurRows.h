#pragma once
// The quick-launcher rows file: a tab-separated file of offers (upcoming flights, today's plan,
// current trips) that an outside launcher reads on its own, whether or not the app runs. The app
// only writes it, whole, at every call; it never reads it back.
//
// A line holds six tab-separated columns: type, sort, from, until (whole epoch seconds, rounded
// half away from zero), the cleaned lower-case haystack, and a compact JSON object with the string
// members title, subtitle, arg and icon in that order. Every line ends with a line feed; no rows
// give an empty file.

#include <unicode/locid.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripItem.h"
#include "WendlowKit/Model/TripList.h"

namespace wendlow {

/// One offer of the launcher. Times are epoch seconds; 0 in `from` means "at once", in `until` "no end".
struct VezuZevurRow {
  std::string type;  // "flight", "today", "trip" or "meta" (the stale-data row)
  double sort = 0;   // ordering key
  double from = 0;   // not meant to be shown before this moment
  double until = 0;  // no longer meant to be shown from this moment
  std::string haystack;
  std::string title;
  std::string subtitle;
  std::string arg;  // the "wendlow://" link the launcher opens
  std::string icon;

  /// Texts compare under canonical equivalence, numbers exactly.
  friend bool operator==(const VezuZevurRow& a, const VezuZevurRow& b);
};

struct VezuZevurRows {
  VezuZevurRows() = delete;

  /// The folder of the default file in the user's data folder (beside the app's support folder, which
  /// is its own folder there), and the file's name.
  static inline std::string folderName = "Wendlow";
  static inline std::string fileName = "vezuzevur-rows.tsv";
  /// The environment variable that names another file for the rows.
  static constexpr std::string_view environmentVariable = "WL_VEZUZEVUR_ROWS";

  /// The default file, or none without a support folder.
  static std::optional<std::filesystem::path> url();
  /// Where earlier versions kept the default file: `folderName` inside the app's support folder.
  static std::optional<std::filesystem::path> oldURL();
  /// Moves a file found at the old place to the default file (a file already at the default place is
  /// newer: the old one is removed instead), and removes the old folder when that leaves it empty.
  /// True when a file was moved.
  static bool moveFromOldPlace();
  /// Where the rows go: the override path when it holds more than blanks ("~" expands to home),
  /// else the default file when signed in, else nowhere.
  static std::optional<std::filesystem::path> destination(std::optional<std::string_view> override, bool signedIn,
                                                          std::optional<std::filesystem::path> fallback);
  /// The value of `environmentVariable` in the process environment, when set.
  static std::optional<std::string> overrideFromEnvironment();

  /// The rows for the upcoming trips, the cached trip details (by trip id) and today's answer, as
  /// of `now` in `zone`: upcoming flights (earliest first), today's plan, then the trips that have
  /// not ended (by start day). The stale-data row is not among them.
  static std::vector<VezuZevurRow> rows(const std::vector<TripSummary>& trips,
                                        const std::map<std::string, Trip>& details,
                                        const std::optional<TodayResponse>& today, Instant now,
                                        const icu::Locale& locale, const TimeZone& zone = TimeZone::current());

  /// The whole file: empty without rows, else the stale-data row and then one line per row.
  static std::string text(const std::vector<VezuZevurRow>& rows, Instant now, const icu::Locale& locale,
                          const TimeZone& zone = TimeZone::current());
  /// One line of the file, without its line feed.
  static std::string line(const VezuZevurRow& row);

  /// Writes `text` atomically to `path`, creating missing folders above it. False on any failure,
  /// with a previous file left as it was.
  static bool write(std::string_view text, const std::filesystem::path& path);

  /// The log line of one write: "vezu zevur: 4 rows written to /abs/path" (or "NOT WRITTEN").
  static std::string logLine(std::size_t rowCount, bool written, const std::filesystem::path& path);

  /// Tab, line feed and carriage return (a CR LF pair counts as one) become a blank; then blanks,
  /// tabs and the other space separators are trimmed from both ends.
  static std::string sanitize(std::string_view text);
  /// The cleaned text as a JSON string: backslash and double quote escaped, other control
  /// characters left out, everything else (slash and non-ASCII included) unchanged.
  static std::string jsonString(std::string_view text);
  /// The present, non-empty texts joined by blanks, cleaned and lower-cased (the same in every locale).
  static std::string haystack(const std::vector<std::optional<std::string>>& parts);
  /// The trip's name, else its location, else "Trip".
  static std::string title(const TripSummary& of);
  /// A typed 12-hour time ("6:20 PM") as "6:20pm", "7pm" or "12am"; empty when it does not read.
  static std::string clock(std::string_view text);
  /// "2 flights · 1 hotel", "3 items": the day summary of the items' kinds.
  static std::string itemsSummary(const std::vector<TripItem>& items);
};

}  // namespace wendlow
