#pragma once
// The review queue of travel mail read for the account and its principals.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// The principal a review item belongs to.
struct ReviewPrincipal {
  std::string slug;
  std::string name;
  static constexpr auto wire = fields(req(&ReviewPrincipal::slug, "slug"), req(&ReviewPrincipal::name, "name"));
  WL_EQUALITY(ReviewPrincipal)
  WL_HASHING(ReviewPrincipal)
};

/// When a review item takes place; the label is there even when start and end are not.
struct ReviewWhen {
  std::optional<std::string> start;
  std::optional<std::string> end;
  std::string label;
  static constexpr auto wire =
      fields(opt(&ReviewWhen::start, "start"), opt(&ReviewWhen::end, "end"), req(&ReviewWhen::label, "label"));
  WL_EQUALITY(ReviewWhen)
  WL_HASHING(ReviewWhen)
};

/// The trip the service suggests for an item.
struct ReviewTripSuggestion {
  std::string uuid;
  std::string label;
  std::string reason;
  static constexpr auto wire =
      fields(req(&ReviewTripSuggestion::uuid, "uuid"), req(&ReviewTripSuggestion::label, "label"),
             req(&ReviewTripSuggestion::reason, "reason"));
  WL_EQUALITY(ReviewTripSuggestion)
  WL_HASHING(ReviewTripSuggestion)
};

/// One filing option the service offers.
struct ReviewFilingOption {
  std::string label;
  static constexpr auto wire = fields(req(&ReviewFilingOption::label, "label"));
  WL_EQUALITY(ReviewFilingOption)
  WL_HASHING(ReviewFilingOption)
};

/// The service's filing advice.
struct ReviewFiling {
  std::vector<ReviewFilingOption> options;
  std::optional<std::string> recommendedLabel;
  std::optional<std::string> recommendedEvidence;
  std::optional<std::string> disagreement;
  static constexpr auto wire = fields(
      req(&ReviewFiling::options, "options"), opt(&ReviewFiling::recommendedLabel, "recommendedLabel"),
      opt(&ReviewFiling::recommendedEvidence, "recommendedEvidence"), opt(&ReviewFiling::disagreement, "disagreement"));
  WL_EQUALITY(ReviewFiling)
  WL_HASHING(ReviewFiling)
};

/// A conflict between an item and what is already on file.
struct ReviewConflict {
  std::string kind;
  std::optional<std::string> id;
  std::optional<std::string> tripUuid;
  std::optional<std::string> tripLabel;
  std::string title;
  std::string how;
  static constexpr auto wire =
      fields(req(&ReviewConflict::kind, "kind"), opt(&ReviewConflict::id, "id"),
             opt(&ReviewConflict::tripUuid, "tripUuid"), opt(&ReviewConflict::tripLabel, "tripLabel"),
             req(&ReviewConflict::title, "title"), req(&ReviewConflict::how, "how"));
  WL_EQUALITY(ReviewConflict)
  WL_HASHING(ReviewConflict)
};

/// One item read from a mail, with what the service made of it.
struct ReviewItem {
  std::string id;
  std::string kind;
  std::string title;
  std::string sub;
  std::string from;
  std::string subject;
  std::string receivedAt;
  ReviewPrincipal principal;
  std::string traveler;
  std::optional<std::string> classification;
  std::optional<ReviewWhen> when;
  /// Detail rows; a row of two texts is a label and its value.
  std::optional<std::vector<std::vector<std::string>>> details;
  std::optional<std::vector<std::string>> missing;
  std::optional<ReviewTripSuggestion> trip;
  std::optional<ReviewFiling> filing;
  std::optional<std::vector<ReviewConflict>> conflicts;
  std::optional<std::string> travelerSource;

  static constexpr auto wire =
      fields(req(&ReviewItem::id, "id"), req(&ReviewItem::kind, "kind"), req(&ReviewItem::title, "title"),
             req(&ReviewItem::sub, "sub"), req(&ReviewItem::from, "from"), req(&ReviewItem::subject, "subject"),
             req(&ReviewItem::receivedAt, "receivedAt"), req(&ReviewItem::principal, "principal"),
             req(&ReviewItem::traveler, "traveler"), opt(&ReviewItem::classification, "classification"),
             opt(&ReviewItem::when, "when"), opt(&ReviewItem::details, "details"), opt(&ReviewItem::missing, "missing"),
             opt(&ReviewItem::trip, "trip"), opt(&ReviewItem::filing, "filing"),
             opt(&ReviewItem::conflicts, "conflicts"), opt(&ReviewItem::travelerSource, "travelerSource"));

  /// The detail rows of exactly two texts, as (label, value) pairs in order; other rows are skipped.
  std::vector<std::pair<std::string, std::string>> detailRows() const;

  WL_EQUALITY(ReviewItem)
  WL_HASHING(ReviewItem)
};

/// The reply of "me/review" (neither compares nor hashes).
struct ReviewQueue {
  std::vector<std::string> candidates;
  std::vector<ReviewItem> items;
  static constexpr auto wire = fields(req(&ReviewQueue::candidates, "candidates"), req(&ReviewQueue::items, "items"));
};

// Coded once, in ReviewQueue.cpp.
WL_CODING_EXTERN(ReviewQueue);

}  // namespace wendlow
