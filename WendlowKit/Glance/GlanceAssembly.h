#pragma once
// Making a glance: moments from the items of a detailed trip, the builder that keeps the trips
// and moments of the window, the fetch that asks the app API for everything the builder needs,
// and the fixed sample glance for previews.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "WendlowKit/Glance/GlanceRecords.h"

namespace wendlow {

struct Trip;
struct TripItem;
struct TripAlert;
struct TripSummary;
class WLClient;
namespace Enrich {
struct FlightRoute;
}

/// Starts a job on some thread and returns at once (the app passes its network pool). The job
/// never throws.
using JobStarter = std::function<void(std::function<void()>)>;

struct GlanceAssembly {
  static constexpr std::size_t maxTrips = 12;
  static constexpr std::size_t maxDetailedTrips = 3;
  static constexpr std::size_t maxMoments = 60;
  static constexpr double detailLookAhead = 604800;  // seconds
  static constexpr double windowBefore = 86400;
  static constexpr double windowAfter = 1814400;
  static constexpr std::int64_t defaultDriveMin = 45;
  static constexpr std::int64_t defaultCushionMin = 150;

  /// One moment per item that has a start (notes skipped), in item order.
  static std::vector<GlanceMoment> moments(const Trip& trip, const std::vector<TripAlert>& alerts,
                                           const std::optional<std::string>& todayLeaveBy, std::int64_t driveMin,
                                           std::int64_t cushionMin, Instant now, const TimeZone& deviceZone);

  /// When to leave for a flight: the time of the today answer's leave-by line when it names this
  /// flight and falls within 12 hours before departure, else departure less drive and cushion.
  static Instant leaveBy(const TripItem& item, Instant start, const std::optional<Enrich::FlightRoute>& route,
                         const std::optional<std::string>& todayLeaveBy, std::int64_t driveMin, std::int64_t cushionMin,
                         const TimeZone& deviceZone);

  /// The glance of the trips that have not ended, with the moments of the detailed trips that
  /// start from a day before `now` to 21 days after it.
  static Glance build(const std::optional<std::string>& account, std::vector<TripSummary> trips,
                      const std::vector<Trip>& details,
                      const std::map<std::string, std::vector<TripAlert>>& alertsByTrip,
                      const std::optional<std::string>& todayLeaveBy, std::int64_t driveMin, std::int64_t cushionMin,
                      Instant now, const TimeZone& deviceZone);

  /// Asks for the trips, the today answer and the leave-by preferences at once, then for the
  /// detail and alerts of up to three trips of the coming week, and builds. Only a failure of the
  /// trips request fails the fetch (with that error, after the other requests were cancelled and
  /// have ended). Requests run through `start` (a thread each when it is empty); a stop request
  /// cancels them all.
  static Glance fetch(const WLClient& client, const std::optional<std::string>& account, Instant now,
                      const TimeZone& deviceZone, const JobStarter& start = {}, std::stop_token stop = {});

  /// A fixed two-trip glance for previews; the flight's leave-by is `leaveInMinutes` after `now`.
  static Glance sample(Instant now, double leaveInMinutes, const TimeZone& deviceZone);
};

}  // namespace wendlow
