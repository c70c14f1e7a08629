#pragma once
// The live-activity planner: turns a glance into plans for a trip's live activity (which moments,
// from when to when, when the content goes stale and when it changes), and keeps the content
// small. Pure functions of the glance, the given instant and the reader's zone; the count-to
// preference is read from the defaults store only when the glance does not say.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "WendlowKit/Glance/GlanceRecords.h"
#include "WendlowKit/Glance/TripActivityRecords.h"

namespace wendlow {

class DefaultsStore;

struct TripActivityPlanner {
  static constexpr double windowSeconds = 28800;
  static constexpr double windowLead = 3600;
  static constexpr double horizon = 86400;
  static constexpr std::size_t momentsShown = 4;
  static constexpr std::size_t maxBoundaries = 40;
  static constexpr double endFallback = 3600;
  static constexpr double staleGrace = 900;
  static constexpr std::size_t tripTitleLimit = 60;
  static constexpr std::string_view countToKey = "wl.liveActivity.countTo";
  static constexpr std::string_view previewPrefix = "preview-";
  static constexpr double previewSpan = 600;
  static constexpr double previewBoundary = 180;
  static constexpr std::size_t maxContentBytes = 3000;
  static constexpr std::string_view anchorKinds[5] = {"flight", "rail", "transport", "car-pickup", "lodging-checkin"};

  static bool isAnchorKind(std::string_view kind);

  struct Window {
    std::int64_t number = 0;
    Instant start;
    Instant end;
  };
  /// The 8-hour window of an anchor's focus instant that holds `now` (window 0 opens an hour before it).
  static Window window(Instant anchor, Instant now);
  /// The first boundary after `after` plus the grace, but never later than `end`.
  static Instant staleDate(Instant after, const std::vector<Instant>& boundaries, Instant end);

  /// The plan for the first live moment of an anchor kind; none without one or while it is 24 hours
  /// or more ahead. `defaults` holds the count-to preference (the standard store when null).
  static std::optional<TripActivityPlan> plan(const Glance& glance, Instant now, const TimeZone& deviceZone,
                                              const DefaultsStore* defaults = nullptr);
  /// Consecutive plans, each starting where the one before ends, at most `limit` (at least the first).
  static std::vector<TripActivityPlan> plans(const Glance& glance, Instant now, std::size_t limit,
                                             const TimeZone& deviceZone, const DefaultsStore* defaults = nullptr);
  /// A ten-minute plan from the sample glance, for showing what an activity looks like.
  static std::optional<TripActivityPlan> previewPlan(Instant now, const TimeZone& deviceZone,
                                                     const DefaultsStore* defaults = nullptr);
  /// True when no moment of the state is still current at `now`.
  static bool isOver(const TripActivityState& state, Instant now);
  /// "departure" when the store holds exactly that text under `countToKey`, else boarding.
  static GlanceCountTo countToPreference(const DefaultsStore& defaults);

  /// A moment with its display texts cut to their limits.
  static TripActivityMoment clip(TripActivityMoment moment);
  /// The state without as many trailing moments as its JSON needs to fit `maxContentBytes` (at least one kept).
  static TripActivityState fit(TripActivityState state);
};

}  // namespace wendlow
