/*
 * Builds a tab-separated index of upcoming flights, today's plan and live trips, and writes it to
 * a file in a folder beside the app's support folder. `rows` gathers entries from the today
 * response and the cached trip details. `text` puts a staleness meta row first and renders every
 * row with `line`, and `write` stores the text atomically. Each line holds a type, three integer
 * time columns (sort, from, until), a lower-cased search haystack and a small JSON object.
 * `sanitize` and `jsonString` keep tabs and newlines out of every field, so each row stays on one
 * line.
 */
#include "WendlowKit/AppSupport/VezuZevurRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>

#include "WendlowKit/API/WLDeepLink.h"
#include "WendlowKit/Clock/Locale.h"
#include "WendlowKit/Clock/WLClock.h"
#include "WendlowKit/Clock/WLWallClock.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Days/TripDates.h"
#include "WendlowKit/Days/TripDay.h"
#include "WendlowKit/Enrichment/Enrich.h"
#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"

namespace wendlow {

namespace {

constexpr std::string_view kDot = " \xC2\xB7 ";  // " · "
// Seven days in seconds (604800); the meta row's `from` is now plus this.
constexpr double kStaleAfterSeconds = 7 * 24 * 3600;

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Empty parts are dropped before joining, so no doubled separator appears: {"9:00 AM", "", "Rome"}
// joins as "9:00 AM" kDot "Rome".
std::string joinedNonEmpty(const std::vector<std::string>& parts, std::string_view separator) {
  std::vector<std::string> kept;
  for (const std::string& p : parts)
    if (!p.empty()) kept.push_back(p);
  return joined(kept, separator);
}

double seconds(Instant t) { return epochSecondsDouble(t); }

/// A time column: rounded half away from zero and held within the signed 64-bit range (only a
/// corrupt start could leave it); a value that is not a number counts as 0.
std::string timeColumn(double value) {
  if (std::isnan(value)) return "0";
  // std::round rounds half away from zero: 2.5 gives 3 and -2.5 gives -3.
  const double rounded = std::round(value);
  constexpr double kTop = 9223372036854775808.0;  // 2^63
  std::int64_t whole;
  // 2^63 is one past the largest int64, so values at or above it are clamped instead of cast;
  // -2^63 and below clamp to the minimum.
  if (rounded >= kTop)
    whole = std::numeric_limits<std::int64_t>::max();
  else if (rounded <= -kTop)
    whole = std::numeric_limits<std::int64_t>::min();
  else
    whole = static_cast<std::int64_t>(rounded);
  return std::to_string(whole);
}

struct FlightEntry {
  const TripItem* item;
  std::string tripId;
  std::string tripTitle;
  double start;  // epoch seconds
};

/// The start of a flight in epoch seconds: its epoch when set, else its day (at its typed time,
/// else at the day's start) in `zone`. The typed time is read on the wall clock, so it holds also on
/// a day whose offset changes.
std::optional<double> flightStart(const TripItem& item, const TimeZone& zone) {
  // `startEpoch` is in milliseconds, and zero or less counts as unset. Example: 1700000000000
  // gives 1700000000.0.
  if (item.startEpoch && *item.startEpoch > 0) return *item.startEpoch / 1000.0;
  if (item.dayISO.empty()) return std::nullopt;
  const auto dayStart = TripDay::startOfDay(item.dayISO, zone);
  const auto day = TripDates::parseDay(item.dayISO);
  if (!dayStart || !day) return std::nullopt;
  if (const auto time = WLWallClock::parseTime(item.startLocalTime)) {
    // The zone's civil-time lookup comes first. When it gives no instant, hours and minutes are
    // added to the day's start: 14:30 gives dayStart + 52200.
    if (const auto start = zone.instant(CivilTime{*day, time->hour, time->minute, 0})) return seconds(*start);
    return seconds(*dayStart) + time->hour * 3600.0 + time->minute * 60.0;
  }
  // Without a parseable typed time, the flight starts at the start of its day.
  return seconds(*dayStart);
}

VezuZevurRow flightRow(const FlightEntry& entry, const icu::Locale& locale, const std::string& arg) {
  const TripItem& item = *entry.item;
  const auto route = Enrich::flightRoute(item);
  // With a recognised route, the row shows the airline and flight number over origin and
  // destination; otherwise it shows the item's title and location.
  const std::string lineOne = route ? route->airline + " " + route->flnum : item.title;
  const std::string lineTwo = route ? route->origin + " to " + route->dest : item.location;

  std::string clockPart = VezuZevurRows::clock(item.startLocalTime);
  // The origin is added only when there is a clock time, so a route alone adds nothing to this
  // part.
  if (!clockPart.empty() && route) clockPart += " from " + route->origin;
  const std::string dayPart = item.dayISO.empty() ? std::string() : TripDates::dayTitle(item.dayISO, locale);

  std::vector<std::optional<std::string>> words{lineOne, lineTwo, entry.tripTitle, item.title, item.sub};
  if (route) {
    words.emplace_back(route->origin);
    words.emplace_back(route->dest);
  }
  // Sort and until are both the departure and from is 0, so flights sort by start time.
  return VezuZevurRow{"flight",
                      entry.start,
                      0,
                      entry.start,
                      VezuZevurRows::haystack(words),
                      "Next flight" + std::string(kDot) + lineOne,
                      joinedNonEmpty({clockPart, dayPart, entry.tripTitle}, kDot),
                      arg,
                      "airplane.departure"};
}

}  // namespace

bool operator==(const VezuZevurRow& a, const VezuZevurRow& b) {
  // Text fields compare by canonical equality while the time columns must match exactly.
  return text::canonicalEqual(a.type, b.type) && a.sort == b.sort && a.from == b.from && a.until == b.until &&
         text::canonicalEqual(a.haystack, b.haystack) && text::canonicalEqual(a.title, b.title) &&
         text::canonicalEqual(a.subtitle, b.subtitle) && text::canonicalEqual(a.arg, b.arg) &&
         text::canonicalEqual(a.icon, b.icon);
}

std::optional<std::filesystem::path> VezuZevurRows::url() {
  // The app's support folder is already its own folder in the user's data folder: the file's folder
  // is `folderName` there, beside it, not inside it.
  auto support = Folders::applicationSupport();
  if (!support) return std::nullopt;
  // Example: a support folder "/d/App" gives "/d/" folderName "/" fileName, a sibling of "/d/App".
  return support->parent_path() / folderName / fileName;
}

std::optional<std::filesystem::path> VezuZevurRows::oldURL() {
  auto support = Folders::applicationSupport();
  if (!support) return std::nullopt;
  return *support / folderName / fileName;
}

bool VezuZevurRows::moveFromOldPlace() {
  auto from = oldURL();
  auto to = url();
  // Nothing moves when either folder is unknown or both paths are the same.
  if (!from || !to || *from == *to) return false;
  std::error_code ec;
  // Only a regular file at the old place is moved; a link or a folder there is left alone.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(*from, ec))) return false;
  bool moved = false;
  // Tested without following links, so even a dangling link at the new place counts as present,
  // and then the old file is removed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(*to, ec))) {
    std::filesystem::create_directories(to->parent_path(), ec);
    std::filesystem::rename(*from, *to, ec);
    moved = !ec;
  } else {
    std::filesystem::remove(*from, ec);  // the file at the new place is the newer one
  }
  // Removing a directory fails when it is not empty, so this only clears an emptied old folder;
  // its error is ignored.
  std::filesystem::remove(from->parent_path(), ec);  // only when that left it empty
  // True only when a rename happened; removing the old copy in favour of the new one returns
  // false.
  return moved;
}

std::optional<std::filesystem::path> VezuZevurRows::destination(std::optional<std::string_view> override, bool signedIn,
                                                                std::optional<std::filesystem::path> fallback) {
  if (override) {
    std::string path(text::trimWhitespace(*override));
    if (!path.empty()) {
      // Expands only "~" on its own or a leading "~/"; "~name" stays literal, and without a home
      // folder the tilde is kept.
      if (path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
        if (auto home = Folders::home()) path = home->string() + path.substr(1);
      }
      // A relative override resolves against the current working directory.
      return std::filesystem::absolute(path);
    }
  }
  // An unset or blank override falls through: the fallback when signed in, nothing when signed
  // out.
  if (signedIn) return fallback;
  return std::nullopt;
}

std::optional<std::string> VezuZevurRows::overrideFromEnvironment() {
  const char* value = std::getenv(std::string(environmentVariable).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::vector<VezuZevurRow> VezuZevurRows::rows(const std::vector<TripSummary>& trips,
                                              const std::map<std::string, Trip>& details,
                                              const std::optional<TodayResponse>& today, Instant now,
                                              const icu::Locale& locale, const TimeZone& zone) {
  const std::string todayISO = GlanceFormat::dayISOString(now, zone);
  const double nowSeconds = seconds(now);

  std::vector<const TripSummary*> live;
  for (const TripSummary& trip : trips)
    if (!TripDay::hasEnded(trip, todayISO)) live.push_back(&trip);

  // A repeated id keeps the title of its first trip.
  std::map<std::string, std::string, std::less<>> titles;
  // try_emplace keeps the first title for a repeated uuid.
  for (const TripSummary* trip : live) titles.try_emplace(trip->uuid, title(*trip));
  const auto titleOf = [&](const TripSummary& trip) {
    const auto found = titles.find(trip.uuid);
    // Sections may name trips that are not live; those get a title computed on the spot.
    return found != titles.end() ? found->second : title(trip);
  };

  std::vector<FlightEntry> entries;
  std::set<std::string, std::less<>> taken;
  const auto examine = [&](const TripItem& item, const std::string& tripId, const std::string& tripTitle) {
    if (item.kind != "flight") return;
    // Links carry only ids that pass the trip-id rule; a flight of any other trip gets no row.
    if (!WLDeepLink::isValidTripID(tripId)) return;
    // The key joins trip id and item id, so a flight seen in today's sections and again in the
    // trip details gives one row. Today is examined first, so its copy wins.
    std::string key = tripId + "|" + item.id();
    if (taken.contains(key)) return;
    const auto start = flightStart(item, zone);
    // A flight already under way leaves its key free, so a later copy of it is examined again.
    if (!start || !(*start > nowSeconds)) return;
    taken.insert(std::move(key));
    entries.push_back(FlightEntry{&item, tripId, tripTitle, *start});
  };
  if (today) {
    for (const TodaySection& section : today->sections) {
      const std::string tripTitle = titleOf(section.trip);
      for (const TripItem& item : section.items) examine(item, section.trip.uuid, tripTitle);
    }
  }
  for (const TripSummary* trip : live) {
    const auto detail = details.find(trip->uuid);
    if (detail == details.end()) continue;
    // This find always succeeds, because every live trip's uuid was inserted into `titles` above.
    const std::string& tripTitle = titles.find(trip->uuid)->second;
    for (const TripItem& item : detail->second.items) examine(item, trip->uuid, tripTitle);
  }
  // A stable sort keeps discovery order for flights with equal starts.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FlightEntry& a, const FlightEntry& b) { return a.start < b.start; });

  std::vector<VezuZevurRow> out;
  for (const FlightEntry& entry : entries) {
    const auto day = entry.item->dayISO.empty() ? std::nullopt : std::optional<std::string>(entry.item->dayISO);
    // The deep link carries the flight's day when it has one; a flight whose link cannot be built
    // gets no row.
    const auto arg = WLDeepLink::tripURL(entry.tripId, day);
    if (arg) out.push_back(flightRow(entry, locale, *arg));
  }

  // The plan row appears only when the response is marked as today and its day is a valid ISO day
  // equal to today in `zone`.
  if (today && today->isToday && TripDay::isISODay(today->day) && today->day == todayISO) {
    std::vector<TripItem> items;
    std::vector<std::string> names;
    for (const TodaySection& section : today->sections) {
      items.insert(items.end(), section.items.begin(), section.items.end());
      names.push_back(titleOf(section.trip));
    }
    if (!items.empty()) {
      const std::string summary = itemsSummary(items);
      // Items come from sections, so there is at least one name.
      const std::string subtitle = today->leaveBy ? *today->leaveBy : summary + std::string(kDot) + joined(names, ", ");
      std::vector<std::optional<std::string>> words{"today", "plan", summary};
      words.insert(words.end(), names.begin(), names.end());
      const auto tomorrow = TripDay::dayAfter(todayISO, zone);
      // Until is the start of tomorrow in `zone`, or 0 when that cannot be computed; sort and from
      // are 0.
      out.push_back(VezuZevurRow{"today", 0, 0, tomorrow ? seconds(*tomorrow) : 0, haystack(words), "Today's plan",
                                 subtitle, WLDeepLink::link("today"), "calendar"});
    }
  }

  // Ordered by start text with canonical comparison; equal starts keep their input order.
  std::stable_sort(live.begin(), live.end(), [](const TripSummary* a, const TripSummary* b) {
    return text::canonicalCompare(a->start, b->start) < 0;
  });
  for (const TripSummary* trip : live) {
    const auto arg = WLDeepLink::tripURL(trip->uuid);
    if (!arg) continue;
    const std::string name = title(*trip);
    std::vector<std::string> parts{TripDates::rangeLabel(trip->start, trip->end, locale)};
    // The location is skipped when it equals the title, as when an unnamed trip is titled by its
    // location.
    if (!trip->location.empty() && !text::canonicalEqual(trip->location, name)) parts.push_back(trip->location);
    if (!trip->travelers.empty()) parts.push_back(joined(trip->travelers, ", "));
    std::vector<std::optional<std::string>> words{trip->name, trip->location};
    words.insert(words.end(), trip->travelers.begin(), trip->travelers.end());
    const auto startDay = TripDates::date(trip->start);
    const auto endNext = TripDay::dayAfter(trip->end, zone);
    // Sort is the start day, from is 0, and until is the day after the end, so the row lasts
    // through the trip's last day.
    out.push_back(VezuZevurRow{"trip", startDay ? seconds(*startDay) : 0, 0, endNext ? seconds(*endNext) : 0,
                               haystack(words), name, joinedNonEmpty(parts, kDot), *arg, "suitcase"});
  }
  return out;
}

std::string VezuZevurRows::text(const std::vector<VezuZevurRow>& rows, Instant now, const icu::Locale& locale,
                                const TimeZone& zone) {
  // No rows gives empty text, with no meta row either.
  if (rows.empty()) return {};
  // The meta row's `from` is a week after `now` and its title names `now`'s day in `zone`.
  const VezuZevurRow stale{"meta",
                           0,
                           seconds(now) + kStaleAfterSeconds,
                           0,
                           haystack({"wendlow", "refresh", "as of"}),
                           "These trips are from " + locale::format(now, "MMM d", locale, zone.offset(now)),
                           "Open Wendlow to bring them up to date",
                           std::string(WLDeepLink::openLink),
                           "arrow.clockwise"};
  std::string out = line(stale) + "\n";
  for (const VezuZevurRow& row : rows) out += line(row) + "\n";
  return out;
}

std::string VezuZevurRows::line(const VezuZevurRow& row) {
  std::string out = row.type;
  // Each time is rendered as an integer by `timeColumn`, so a NaN shows as 0 and huge values are
  // clamped.
  for (double value : {row.sort, row.from, row.until}) out += "\t" + timeColumn(value);
  out += "\t" + sanitize(row.haystack);
  out += "\t{\"title\":" + jsonString(row.title) + ",\"subtitle\":" + jsonString(row.subtitle) +
         ",\"arg\":" + jsonString(row.arg) + ",\"icon\":" + jsonString(row.icon) + "}";
  return out;
}

bool VezuZevurRows::write(std::string_view text, const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  // A bare file name has an empty parent, which is replaced by the current folder.
  if (parent.empty()) parent = ".";
  if (!Folders::ensureDirectory(parent)) return false;
  return AtomicFile::write(path, text);
}

std::string VezuZevurRows::logLine(std::size_t rowCount, bool written, const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path shown = std::filesystem::absolute(path, error);
  if (error) shown = path;
  return "vezu zevur: " + std::to_string(rowCount) + " rows " + (written ? "written" : "NOT WRITTEN") + " to " +
         shown.string();
}

std::string VezuZevurRows::sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // CRLF collapses to a single space: "a\r\nb" gives "a b". A lone CR, LF or tab also becomes
    // one space.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += ' ';
      ++i;
    } else if (c == '\t' || c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  // Trimming after replacement means a leading or trailing tab or newline disappears entirely.
  return std::string(text::trimWhitespace(out));
}

std::string VezuZevurRows::jsonString(std::string_view text) {
  const std::string clean = sanitize(text);
  std::string out = "\"";
  out.reserve(clean.size() + 2);
  // Backslashes and quotes are escaped, and other bytes below 0x20 are dropped. Tabs and newlines
  // have already become spaces, and bytes from 0x80 up pass through unchanged.
  for (const char c : clean) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '"')
      out += "\\\"";
    else if (static_cast<unsigned char>(c) >= 0x20)
      out += c;
  }
  out += '"';
  return out;
}

std::string VezuZevurRows::haystack(const std::vector<std::optional<std::string>>& parts) {
  std::string joinedText;
  for (const auto& part : parts) {
    if (!part || part->empty()) continue;
    if (!joinedText.empty()) joinedText += ' ';
    joinedText += *part;
  }
  // Parts are joined with single spaces, skipping absent or empty ones, then sanitized and
  // lower-cased.
  return text::lower(sanitize(joinedText));
}

std::string VezuZevurRows::title(const TripSummary& of) {
  if (!of.name.empty()) return of.name;
  if (!of.location.empty()) return of.location;
  return "Trip";
}

std::string VezuZevurRows::clock(std::string_view text) {
  const auto time = WLWallClock::parseTime(text);
  // Text that does not parse gives empty, and `flightRow` then leaves the clock part out.
  if (!time) return {};
  return WLClock::format12h(time->hour, time->minute);
}

std::string VezuZevurRows::itemsSummary(const std::vector<TripItem>& items) {
  AheadDay day;
  day.kinds.reserve(items.size());
  for (const TripItem& item : items) day.kinds.push_back(item.kind);
  // The summary comes from `AheadDay` given only the items' kinds, in their order.
  return day.kindSummary();
}

}  // namespace wendlow
