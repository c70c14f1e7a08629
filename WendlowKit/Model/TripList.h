#pragma once
// Records of the trip list (the reply of GET "me/trips"): the user's own trips, the trips of the
// people they plan for, action items and hint cards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/StayProposal.h"

namespace wendlow {

/// One row of a trip list. Identity: `uuid`.
struct TripSummary {
  std::string uuid;
  std::string name;
  std::string start;  // "yyyy-MM-dd"
  std::string end;    // "yyyy-MM-dd"
  std::string location;
  std::string imageUrl;  // empty when the trip has no cover picture
  bool isPast{};
  std::vector<std::string> travelers;
  std::optional<std::string> syncedAt;
  std::optional<bool> intl;  // absent when the server did not say

  static constexpr auto wire = fields(req(&TripSummary::uuid, "uuid"), req(&TripSummary::name, "name"),
                                      req(&TripSummary::start, "start"), req(&TripSummary::end, "end"),
                                      req(&TripSummary::location, "location"), req(&TripSummary::imageUrl, "imageUrl"),
                                      req(&TripSummary::isPast, "isPast"), def(&TripSummary::travelers, "travelers"),
                                      opt(&TripSummary::syncedAt, "syncedAt"), opt(&TripSummary::intl, "intl"));

  const std::string& id() const { return uuid; }
  /// True only when the server said the trip is international.
  bool isIntl() const { return intl.value_or(false); }

  WL_EQUALITY(TripSummary)
  WL_HASHING(TripSummary)
};

/// The trips of one other person the user plans for. Identity: `slug`.
struct OthersGroup {
  std::string slug;
  std::string name;
  std::vector<TripSummary> trips;

  static constexpr auto wire =
      fields(req(&OthersGroup::slug, "slug"), req(&OthersGroup::name, "name"), req(&OthersGroup::trips, "trips"));
  const std::string& id() const { return slug; }
  WL_EQUALITY(OthersGroup)
  WL_HASHING(OthersGroup)
};

/// One to-do or alert row attached to a trip. Identity: `id`; ids that begin with "watch:" are
/// watch items.
struct ActionItem {
  std::string id;
  std::string tripUuid;
  std::string tripName;
  std::string tripStart;
  std::string title;
  std::string detail;
  std::string dayISO;
  std::string severity;
  std::string source;
  std::string reason;
  std::int64_t daysUntilTrip{};  // 0 on the first day, negative once the trip has begun
  bool dismissible{};
  std::optional<std::string> context;
  std::optional<WLStayProposal> stayProposal;

  static constexpr auto wire = fields(
      req(&ActionItem::id, "id"), req(&ActionItem::tripUuid, "tripUuid"), req(&ActionItem::tripName, "tripName"),
      req(&ActionItem::tripStart, "tripStart"), req(&ActionItem::title, "title"), req(&ActionItem::detail, "detail"),
      req(&ActionItem::dayISO, "dayISO"), req(&ActionItem::severity, "severity"), req(&ActionItem::source, "source"),
      req(&ActionItem::reason, "reason"), req(&ActionItem::daysUntilTrip, "daysUntilTrip"),
      req(&ActionItem::dismissible, "dismissible"), opt(&ActionItem::context, "context"),
      opt(&ActionItem::stayProposal, "stayProposal"));

  bool isCritical() const;
  bool isWatch() const;
  bool isAllClear() const;
  /// "underway", "today", "in 1 day", "in 5 days".
  std::string dayLabel() const;

  /// The watch items of one trip: critical ones first, "All clear" ones last, otherwise in the
  /// order given.
  static std::vector<ActionItem> watchItems(const std::vector<ActionItem>& items, std::string_view tripUuid);

  WL_EQUALITY(ActionItem)
  WL_HASHING(ActionItem)
};

/// The action items of one person. Identity: `slug`.
struct ActionItemsGroup {
  std::string slug;
  std::string name;
  std::vector<ActionItem> items;

  static constexpr auto wire = fields(req(&ActionItemsGroup::slug, "slug"), req(&ActionItemsGroup::name, "name"),
                                      req(&ActionItemsGroup::items, "items"));
  const std::string& id() const { return slug; }
  WL_EQUALITY(ActionItemsGroup)
  WL_HASHING(ActionItemsGroup)
};

/// One hint card. Identity: `id`.
struct TripHint {
  std::string id;
  std::string title;
  std::string body;
  std::string cta;
  std::string url;

  static constexpr auto wire =
      fields(req(&TripHint::id, "id"), req(&TripHint::title, "title"), req(&TripHint::body, "body"),
             req(&TripHint::cta, "cta"), req(&TripHint::url, "url"));
  WL_EQUALITY(TripHint)
  WL_HASHING(TripHint)
};

/// The reply of GET "me/trips". Arrays keep the server's order.
struct TripsResponse {
  std::vector<TripSummary> trips;
  std::vector<TripSummary> past;
  std::vector<OthersGroup> others;
  std::vector<ActionItem> actionItems;
  std::vector<ActionItemsGroup> actionItemsByPerson;
  std::vector<TripHint> hints;
  std::optional<std::string> lastSync;

  static constexpr auto wire = fields(
      req(&TripsResponse::trips, "trips"), req(&TripsResponse::past, "past"), def(&TripsResponse::others, "others"),
      def(&TripsResponse::actionItems, "actionItems"), def(&TripsResponse::actionItemsByPerson, "actionItemsByPerson"),
      def(&TripsResponse::hints, "hints"), opt(&TripsResponse::lastSync, "lastSync"));
};

/// The international-trip filter: it applies only while a list mixes international trips with
/// others (a trip counts as international when its `intl` is present and true).
namespace IntlFilter {
bool isMixed(const std::vector<TripSummary>& trips);
bool isActive(bool enabled, const std::vector<TripSummary>& trips);
/// The international trips, in order, when enabled and mixed; otherwise the list unchanged.
std::vector<TripSummary> apply(const std::vector<TripSummary>& trips, bool enabled);
}  // namespace IntlFilter

// Coded once, in TripList.cpp.
WL_CODING_EXTERN(TripSummary);
WL_CODING_EXTERN(ActionItem);
WL_CODING_EXTERN(TripsResponse);

}  // namespace wendlow
