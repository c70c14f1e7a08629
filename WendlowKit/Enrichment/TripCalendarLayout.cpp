/*
 * Builds the calendar layout of a trip. layout groups items under the first ten characters of
 * their day key and takes the day list from the trip range and those keys. It then splits each
 * day's items into all-day items, those without a readable start, and timed blocks, and picks one
 * hour window from all timed items. Finally it cuts the days into rows of daysPerRow, with lanes
 * assigned per day. The other functions are the metrics a view reads: offsets, heights, hour
 * labels, tones and column sizes.
 */
#include "WendlowKit/Enrichment/TripCalendarLayout.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "WendlowKit/Clock/WLWallClock.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Days/TripDates.h"

namespace wendlow::TripCalendarLayout {
namespace {

constexpr int kMinutesPerDay = 1440;
constexpr int kMaxRangeDays = 366;

/// The first ten characters, or none when the text is shorter.
std::optional<std::string> firstTen(std::string_view s) {
  // Counts graphemes, so the cut falls after the tenth whole character and a ten-character day
  // followed by a time keeps just the day.
  auto chars = text::graphemes(s);
  if (chars.size() < 10) return std::nullopt;
  return std::string(s.substr(0, static_cast<std::size_t>(chars[9].data() + chars[9].size() - s.data())));
}

std::optional<Instant> parseDay(std::string_view s) {
  auto ten = firstTen(s);
  if (!ten) return std::nullopt;
  return TripDates::date(*ten);
}

struct CanonicalLess {
  // Ordering by canonical comparison also makes canonically equal texts one key in the set and map
  // below.
  bool operator()(const std::string& a, const std::string& b) const { return text::canonicalCompare(a, b) < 0; }
};

}  // namespace

std::string Block::id() const {
  return item.objUuid + ":" + std::to_string(item.seq) + ":" + (continued ? "cont" : "head");
}

int Layout::dayCount() const {
  int n = 0;
  for (const Week& w : weeks) n += static_cast<int>(w.days.size());
  return n;
}

std::vector<std::string> Layout::hourLabels() const {
  std::vector<std::string> out;
  for (int h = h0; h < h1; ++h) out.push_back(hourLabel(h));
  return out;
}

double Layout::y(int minute) const {
  int top = h0 * 60;
  // For example, h0 7 and minute 510 give 90 minutes past the top, which is 72 points.
  return (std::max(minute, top) - top) / 60.0 * hourHeight;
}

double Layout::height(const Block& block) const {
  // The block is clipped to the window. For example, 6:30–8:00 with h0 7 gives 60 minutes, 48
  // points. A block wholly outside gives a negative span and so the 18-point minimum.
  double span = std::min(block.endMin, h1 * 60) - std::max(block.startMin, h0 * 60);
  return std::max(18.0, span / 60.0 * hourHeight);
}

Layout layout(const Trip& trip) { return layout(trip.name, trip.start, trip.end, trip.itemsByDay()); }

std::vector<std::string> dayList(std::string_view start, std::string_view end, const std::vector<std::string>& keys) {
  std::set<std::string, CanonicalLess> days;
  auto from = parseDay(start);
  auto to = parseDay(end.empty() ? start : end);
  // An unreadable start or end, or an end before the start, skips the range and leaves only the
  // days of the keys.
  if (from && to && *to >= *from) {
    Instant t = *from;
    // Steps of 86400 seconds, capped at 366 days, so a very wide range is cut short.
    for (int visited = 0; visited < kMaxRangeDays && t <= *to; ++visited) {
      days.insert(WLWallClock::day(t));
      t += std::chrono::seconds(86400);
    }
  }
  for (const std::string& key : keys)
    if (auto ten = firstTen(key)) days.insert(*ten);
  return {days.begin(), days.end()};
}

std::vector<Block> assignLanes(std::vector<Block> blocks) {
  std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
    if (a.startMin != b.startMin) return a.startMin < b.startMin;
    return a.endMin < b.endMin;
  });
  std::vector<Block> out;
  out.reserve(blocks.size());
  std::vector<Block> group;
  int groupEnd = -1;
  auto close = [&] {
    int lanes = std::min(static_cast<int>(group.size()), maxLanes);
    for (Block& b : group) {
      b.lanes = lanes;
      out.push_back(std::move(b));
    }
    group.clear();
    groupEnd = -1;
  };
  for (Block& b : blocks) {
    // A block starting at or after the latest end so far opens a new group, so blocks that only
    // touch (end 600, next start 600) do not share lanes.
    if (!group.empty() && b.startMin >= groupEnd) close();
    // A lane is the arrival order within the group, not a freed lane reused. From the fourth
    // overlapping block on, all take lane 2, and lanes stays 3.
    b.lane = std::min(static_cast<int>(group.size()), maxLanes - 1);
    groupEnd = std::max(groupEnd, b.endMin);
    group.push_back(std::move(b));
  }
  if (!group.empty()) close();
  return out;
}

Layout layout(std::string_view name, std::string_view start, std::string_view end, const DayItems& pairs) {
  std::map<std::string, std::vector<TripItem>, CanonicalLess> itemsByDay;
  std::vector<std::string> keys;
  for (const auto& [day, items] : pairs) {
    // Several keys of one day merge into one list. "Undated" is kept out of the keys given to
    // dayList.
    std::string key = firstTen(day).value_or(day);
    auto& list = itemsByDay[key];
    list.insert(list.end(), items.begin(), items.end());
    if (day != "Undated") keys.push_back(day);
  }
  std::vector<std::string> days = dayList(start, end, keys);

  std::vector<std::vector<TripItem>> allDay(days.size());
  std::vector<std::vector<Block>> blocks(days.size());
  int low = 24, high = 0;
  bool counted = false;
  for (std::size_t d = 0; d < days.size(); ++d) {
    auto it = itemsByDay.find(days[d]);
    if (it == itemsByDay.end()) continue;
    for (const TripItem& item : it->second) {
      auto s = minuteOfDay(item.startLocalTime);
      if (!s) {
        allDay[d].push_back(item);
        continue;
      }
      auto e = minuteOfDay(item.endLocalTime);

      counted = true;
      // An item without an end counts defaultBlockMinutes toward the window. For example, a start
      // at 22:30 (1350) gives 1395, so high becomes 24.
      int windowEnd = e ? *e : *s + defaultBlockMinutes;
      low = std::min(low, *s / 60);
      high = std::max(high, (windowEnd + 59) / 60);

      // A check-in always gets a default-length block even when it has an end, so a late one can
      // run past 1440.
      if (item.kind == "lodging-checkin" || !e) {
        blocks[d].push_back(Block{item, *s, *s + defaultBlockMinutes, false});
      } else if (*e > *s) {
        blocks[d].push_back(Block{item, *s, *e, false});
      } else {
        blocks[d].push_back(Block{item, *s, kMinutesPerDay, false});
        if (d + 1 < days.size()) blocks[d + 1].push_back(Block{item, 0, *e, true});
      }
    }
  }

  int windowStart = 7, windowStop = 19;
  if (counted) {
    // Padding is one hour on each side, so 9:15–17:40 gives low 9, high 18 and a window of 8–19.
    // An overnight item such as 23:00–1:00 gives low ≥ high and so the whole day.
    if (low < high) {
      windowStart = low - 1;
      windowStop = high + 1;
    } else {
      windowStart = -1;
      windowStop = 25;
    }
  }
  Layout out;
  out.name = std::string(name);
  out.h0 = std::max(windowStart, 0);
  out.h1 = std::min(windowStop, 24);
  // A window that is too narrow is widened to minVisibleHours without passing 24. For example,
  // 8–11 becomes 8–16, and 21–24 becomes 16–24.
  if (out.h1 - out.h0 < minVisibleHours) {
    out.h0 = std::min(out.h0, 24 - minVisibleHours);
    out.h1 = out.h0 + minVisibleHours;
  }

  for (std::size_t d = 0; d < days.size(); ++d) {
    if (d % daysPerRow == 0) out.weeks.push_back(Week{static_cast<int>(d / daysPerRow), {}});
    out.weeks.back().days.push_back(Day{days[d], std::move(allDay[d]), assignLanes(std::move(blocks[d]))});
  }
  // Zero when there are no days.
  out.perRow = std::min(static_cast<int>(days.size()), daysPerRow);
  return out;
}

Tone tone(const TripItem& item) {
  const std::string& k = item.kind;
  if (k == "flight") return Tone::accent;
  if (k == "lodging-checkin" || k == "lodging-checkout") return Tone::success;
  if (k == "transport" || k == "car-pickup" || k == "car-dropoff" || k == "rail") return Tone::info;
  if (k == "restaurant") return Tone::warn;
  return Tone::plain;
}

std::optional<int> minuteOfDay(std::string_view localTime) {
  auto t = WLWallClock::parseTime(localTime);
  if (!t) return std::nullopt;
  return t->hour * 60 + t->minute;
}

std::string hourLabel(int hour) {
  // Brings any hour into 0–23, so -1 gives 11pm and 25 gives 1am.
  int h = ((hour % 24) + 24) % 24;
  int n = h % 12 == 0 ? 12 : h % 12;
  return std::to_string(n) + (h < 12 ? "am" : "pm");
}

int columns(int fitting, int dayCount) {
  if (dayCount < 1) return 1;
  // At least 2 from fitting, but never more than the day count or 5. For example, fitting 8 with 3
  // days gives 3.
  return std::min({std::max(fitting, 2), dayCount, 5});
}

double columnWidth(int c, int n, double available, double minimum) {
  // When there are fewer days than columns, the width is spread over the days and capped at
  // maxColumnWidth, or at the minimum if that is larger. For example, c 4, n 2 and available 1200
  // give min(600, 480) = 480. Any c above 5 is treated as 5.
  auto capped = [&](double v) { return std::min(v, std::max(minimum, maxColumnWidth)); };
  if (c <= 2) return n >= 2 ? std::max(available / 2, minimum) : capped(std::max(available, minimum));
  if (c <= 5) {
    return n >= c ? std::max(available / c, minimum) : capped(std::max(available / std::max(n, 1), minimum));
  }
  return n >= 5 ? std::max(available / 5, minimum) : capped(std::max(available / std::max(n, 1), minimum));
}

}  // namespace wendlow::TripCalendarLayout
