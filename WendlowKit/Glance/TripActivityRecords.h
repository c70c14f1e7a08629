#pragma once
// A trip's live activity: its content (the trip, up to four timed moments and what the countdown
// counts to), the plan the planner makes of it, and the bodies that register a running activity
// or upload a plan. Times in the content are epoch seconds held as doubles, 0 meaning "none".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Glance/GlanceRecords.h"

namespace wendlow {

/// The alert line a moment may carry. All keys required.
struct TripActivityAlert {
  std::string badge;
  std::string line;
  std::string tone;
  double at{};

  static constexpr auto wire = fields(req(&TripActivityAlert::badge, "badge"), req(&TripActivityAlert::line, "line"),
                                      req(&TripActivityAlert::tone, "tone"), req(&TripActivityAlert::at, "at"));
  WL_EQUALITY(TripActivityAlert)
  WL_HASHING(TripActivityAlert)
};

/// One timed moment of the content. Identity: `id`. Decoding never fails on content once the
/// value is an object: every unusable key takes its default.
struct TripActivityMoment {
  std::string id;
  std::string obj;
  std::int64_t seq{};
  std::string kind;
  std::string title;
  std::string sub;
  double start{};
  double end{};
  double leave{};
  std::string startLocal;
  std::string endLocal;
  std::string tz;
  std::string gate;
  std::string term;
  std::string seat;
  std::string conf;
  std::string place;
  std::optional<TripActivityAlert> alert;
  double board{};
  bool boardPublished = false;
  double final{};
  double timesAt{};
  bool entryChecks = false;

  TripActivityMoment() = default;
  /// Keeps `boardPublished` only with a boarding time, and `final` only when published.
  TripActivityMoment(std::string id, std::string obj, std::int64_t seq, std::string kind, std::string title,
                     std::string sub, double start, double end, double leave, std::string startLocal,
                     std::string endLocal, std::string tz, std::string gate, std::string term, std::string seat,
                     std::string conf, std::string place, std::optional<TripActivityAlert> alert, double board,
                     bool boardPublished, double final, bool entryChecks);
  /// The content of a glance moment: times as rounded epoch seconds (0 when absent), compact clock
  /// texts, gate, terminal and seat from its facts, and every display text cut to its limit.
  explicit TripActivityMoment(const GlanceMoment& glance);

  static constexpr auto wire = fields(
      keep(&TripActivityMoment::id, "id"), keep(&TripActivityMoment::obj, "obj"), keep(&TripActivityMoment::seq, "seq"),
      keep(&TripActivityMoment::kind, "kind"), keep(&TripActivityMoment::title, "title"),
      keep(&TripActivityMoment::sub, "sub"), keep(&TripActivityMoment::start, "start"),
      keep(&TripActivityMoment::end, "end"), keep(&TripActivityMoment::leave, "leave"),
      keep(&TripActivityMoment::startLocal, "startLocal"), keep(&TripActivityMoment::endLocal, "endLocal"),
      keep(&TripActivityMoment::tz, "tz"), keep(&TripActivityMoment::gate, "gate"),
      keep(&TripActivityMoment::term, "term"), keep(&TripActivityMoment::seat, "seat"),
      keep(&TripActivityMoment::conf, "conf"), keep(&TripActivityMoment::place, "place"),
      lenient(&TripActivityMoment::alert, "alert"), keep(&TripActivityMoment::board, "board"),
      keep(&TripActivityMoment::boardPublished, "boardPublished"), keep(&TripActivityMoment::final, "final"),
      keep(&TripActivityMoment::timesAt, "timesAt"), keep(&TripActivityMoment::entryChecks, "entryChecks"));
  /// A boarding time that is not published has no final call.
  void afterDecode() {
    if (!boardPublished) final = 0;
  }
  /// Writes "alert" as null when absent, "final" only when boarding is published and not after
  /// it, and "entryChecks" only as true on a flight.
  json::value toJson(json::storage_ptr sp) const;
  WL_EQUALITY(TripActivityMoment)
  WL_HASHING(TripActivityMoment)
};

/// The content of a live activity; its JSON is the "content" the server receives.
struct TripActivityState {
  static constexpr std::size_t maxMoments = 4;
  static constexpr std::int64_t currentVersion = 2;

  std::int64_t v = currentVersion;
  std::string trip;
  std::string tripUuid;
  std::vector<TripActivityMoment> moments;
  double updated{};
  std::string countTo = "boarding";  // "boarding" or "departure"

  TripActivityState() = default;
  /// Keeps the first `maxMoments` moments; any `countTo` but "departure" is "boarding".
  TripActivityState(std::string trip, std::string tripUuid, std::vector<TripActivityMoment> moments, double updated,
                    const std::string& countTo);

  static constexpr auto wire =
      fields(keep(&TripActivityState::v, "v"), keep(&TripActivityState::trip, "trip"),
             keep(&TripActivityState::tripUuid, "tripUuid"), keep(&TripActivityState::moments, "moments"),
             keep(&TripActivityState::updated, "updated"), keep(&TripActivityState::countTo, "countTo"));
  /// Content read back is of the current version; any `countTo` but "departure" is "boarding".
  void afterDecode() {
    v = currentVersion;
    if (countTo != "departure") countTo = "boarding";
  }
  json::value toJson(json::storage_ptr sp) const;
  WL_EQUALITY(TripActivityState)

  /// The state as a glance (made at `updated`, moments in moment order, `countTo` always set), so
  /// that the glance's time rules apply to an activity's content.
  Glance glance() const;
  /// One moment as a glance moment of this state's trip.
  GlanceMoment glanceMoment(const TripActivityMoment& moment) const;
  WL_HASHING(TripActivityState)
};

/// What the planner makes for one trip: the content with its start, end, stale and boundary instants.
struct TripActivityPlan {
  std::string planId;
  std::string tripUuid;
  std::string tripName;
  Instant startAt;
  Instant endAt;
  Instant staleAt;
  TripActivityState state;
  std::vector<Instant> boundaries;

  friend bool operator==(const TripActivityPlan& a, const TripActivityPlan& b);
  friend void hashAppend(Hasher& h, const TripActivityPlan& p);
};

/// An instant as whole epoch seconds, halves away from zero, kept as a double.
double roundedEpochSeconds(Instant t);

/// The body of POST "me/live-activity": a running activity with its push token and content.
struct TripActivityRegistration {
  std::string activityId;
  std::string pushToken;
  std::string env;
  std::string tripUuid;
  TripActivityState content;
  std::vector<double> boundaries;
  double staleAt{};
  double endAt{};

  TripActivityRegistration() = default;
  /// The caller's strings and content; trip id, boundaries, stale and end instants from the plan.
  TripActivityRegistration(std::string activityId, std::string pushToken, std::string env, const TripActivityPlan& plan,
                           TripActivityState content);

  static constexpr auto wire = fields(
      req(&TripActivityRegistration::activityId, "activityId"), req(&TripActivityRegistration::pushToken, "pushToken"),
      req(&TripActivityRegistration::env, "env"), req(&TripActivityRegistration::tripUuid, "tripUuid"),
      req(&TripActivityRegistration::content, "content"), req(&TripActivityRegistration::boundaries, "boundaries"),
      req(&TripActivityRegistration::staleAt, "staleAt"), req(&TripActivityRegistration::endAt, "endAt"));
};

/// The body of POST "me/live-activity/plan": a planned activity.
struct TripActivityPlanUpload {
  struct Attributes {
    std::string tripUuid;
    std::string tripName;
    static constexpr auto wire = fields(req(&Attributes::tripUuid, "tripUuid"), req(&Attributes::tripName, "tripName"));
  };

  std::string planId;
  double startAt{};
  Attributes attributes;
  TripActivityState content;
  std::vector<double> boundaries;
  double staleAt{};
  double endAt{};

  TripActivityPlanUpload() = default;
  explicit TripActivityPlanUpload(const TripActivityPlan& plan);

  static constexpr auto wire =
      fields(req(&TripActivityPlanUpload::planId, "planId"), req(&TripActivityPlanUpload::startAt, "startAt"),
             req(&TripActivityPlanUpload::attributes, "attributes"), req(&TripActivityPlanUpload::content, "content"),
             req(&TripActivityPlanUpload::boundaries, "boundaries"), req(&TripActivityPlanUpload::staleAt, "staleAt"),
             req(&TripActivityPlanUpload::endAt, "endAt"));
};

// Coded once, in TripActivityRecords.cpp.
WL_CODING_EXTERN(TripActivityState);

}  // namespace wendlow
