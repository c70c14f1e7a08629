#pragma once
// Lays a trip out as a calendar grid: one column per day, rows of up to 14 days, one hour window
// shared by all days, all-day items above the grid, and timed blocks placed at their minutes with
// up to three lanes side by side where they overlap. Also the small metrics a view needs to draw it.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripItem.h"

namespace wendlow::TripCalendarLayout {

inline constexpr double hourHeight = 48.0;
inline constexpr int minVisibleHours = 8;
inline constexpr int defaultBlockMinutes = 45;
inline constexpr int maxLanes = 3;
inline constexpr int daysPerRow = 14;
inline constexpr double maxColumnWidth = 480.0;
/// Height of the day header above each column (client views only).
inline constexpr double dayHeaderHeight = 42.0;

enum class Tone { accent, success, info, warn, danger, plain };
constexpr EnumTable<Tone, 6> wireTexts(Tone) {
  return {{{{Tone::accent, "accent"},
            {Tone::success, "success"},
            {Tone::info, "info"},
            {Tone::warn, "warn"},
            {Tone::danger, "danger"},
            {Tone::plain, "plain"}}},
          "tone"};
}
using wendlow::rawValue;

/// A timed block of one day.
struct Block {
  TripItem item;
  int startMin = 0;  // minutes since the day's midnight
  int endMin = 0;    // 1440 when cut at midnight; up to 1484 for a late default-length block
  bool continued = false;
  int lane = 0;
  int lanes = 1;

  /// objUuid ":" seq ":" "cont" or "head".
  std::string id() const;
};

struct Day {
  std::string iso;
  std::vector<TripItem> allDay;
  std::vector<Block> blocks;
  const std::string& id() const { return iso; }
};

struct Week {
  int index = 0;
  std::vector<Day> days;
  int id() const { return index; }
};

struct Layout {
  std::string name;
  std::vector<Week> weeks;
  int h0 = 7;
  int h1 = 19;
  int perRow = 0;

  int hourCount() const { return h1 - h0; }
  double gridHeight() const { return (h1 - h0) * hourHeight; }
  int dayCount() const;
  std::vector<std::string> hourLabels() const;
  /// Offset below the top of the grid; minutes before h0 clamp to 0, later ones are not clamped.
  double y(int minute) const;
  /// Drawn height of a block inside the window, at least 18 points.
  double height(const Block& block) const;
};

using DayItems = std::vector<std::pair<std::string, std::vector<TripItem>>>;

Layout layout(const Trip& trip);
Layout layout(std::string_view name, std::string_view start, std::string_view end, const DayItems& days);

/// The sorted distinct days of the range from start to end (at most 366) and of the keys.
std::vector<std::string> dayList(std::string_view start, std::string_view end, const std::vector<std::string>& keys);

/// The blocks sorted by start and end, with lanes assigned per overlap group.
std::vector<Block> assignLanes(std::vector<Block> blocks);

Tone tone(const TripItem& item);

/// Minutes since midnight of a 12-hour time text ("6:20 PM"); none without am or pm.
std::optional<int> minuteOfDay(std::string_view localTime);

/// "12am", "1pm", … for an hour (taken modulo 24).
std::string hourLabel(int hour);

int columns(int fitting, int dayCount);
double columnWidth(int columns, int dayCount, double available, double minimum);

}  // namespace wendlow::TripCalendarLayout
