#pragma once
// Turns the person's ticks (feed scopes) into the fewest feeds that carry exactly that travel, so
// that no trip lands twice in one calendar: every tick collapses into the "all" feed, every
// planned-for person without oneself into the "planner" feed.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Model/CalendarFeeds.h"

namespace wendlow {

struct CalendarFeedChooser {
  CalendarFeedChooser() = delete;
  using Picked = std::set<std::string>;

  static constexpr std::string_view pickHint =
      "Select the people whose travel you want on this calendar. Select more and they join the same calendar.";
  static constexpr std::string_view oneCalendarNote =
      "Everyone you ticked travels on this one calendar, so no trip lands on it twice.";

  /// Feeds of kind "mine", in list order.
  static std::vector<CalendarFeed> mine(const std::vector<CalendarFeed>& feeds);
  /// Feeds of kind "person", in list order.
  static std::vector<CalendarFeed> people(const std::vector<CalendarFeed>& feeds);
  /// The tick rows: own feeds, then person feeds.
  static std::vector<CalendarFeed> rows(const std::vector<CalendarFeed>& feeds);
  /// The scopes of the own feeds.
  static Picked defaultPicked(const std::vector<CalendarFeed>& feeds);
  /// The scopes of every tick row.
  static Picked everyone(const std::vector<CalendarFeed>& feeds);
  /// The feeds to subscribe to for the ticks.
  static std::vector<CalendarFeed> resolved(const Picked& picked, const std::vector<CalendarFeed>& feeds);
  /// The note under the ticks when two or more ticks resolve to one feed.
  static std::optional<std::string> reconciledNote(const Picked& picked, const std::vector<CalendarFeed>& feeds);
  /// Slugs of the ticked person feeds (two or more), sorted; empty otherwise.
  static std::vector<std::string> combinedSlugs(const Picked& picked, const std::vector<CalendarFeed>& feeds);
  /// The label of a feed's tick row.
  static std::string label(const CalendarFeed& feed);
};

}  // namespace wendlow
