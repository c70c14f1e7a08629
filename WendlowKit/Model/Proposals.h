#pragma once
// Proposals the service draws from forwarded mail and photographed documents: proposed items with
// the extracted values and their confidences, open questions and doubtful values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// One extracted value with the service's confidence in it.
struct ProposedField {
  std::optional<std::string> value;
  bool stated = false;
  double confidence = 0;

  static constexpr auto wire = fields(opt(&ProposedField::value, "value"), req(&ProposedField::stated, "stated"),
                                      req(&ProposedField::confidence, "confidence"));
  WL_EQUALITY(ProposedField)
  WL_HASHING(ProposedField)
};

/// One extracted date and time, its parts kept side by side exactly as sent.
struct ProposedWhen {
  std::optional<std::string> date;
  bool yearStated = false;
  std::optional<std::string> time;
  std::optional<std::string> clock12;
  std::optional<std::string> meridiem;
  std::optional<std::string> tz;
  double confidence = 0;

  static constexpr auto wire = fields(opt(&ProposedWhen::date, "date"), req(&ProposedWhen::yearStated, "yearStated"),
                                      opt(&ProposedWhen::time, "time"), opt(&ProposedWhen::clock12, "clock12"),
                                      opt(&ProposedWhen::meridiem, "meridiem"), opt(&ProposedWhen::tz, "tz"),
                                      req(&ProposedWhen::confidence, "confidence"));
  WL_EQUALITY(ProposedWhen)
  WL_HASHING(ProposedWhen)
};

/// One item proposed for a trip. Every key is required; a field without a value still carries its object.
struct ProposedItem {
  std::string kind;
  ProposedField title;
  ProposedWhen start;
  ProposedWhen end;
  ProposedField location;
  ProposedField confirmation;
  std::vector<std::string> travelers;
  ProposedField airline;
  ProposedField flightNumber;
  ProposedField originCode;
  ProposedField originName;
  ProposedField destCode;
  ProposedField destName;
  std::string notes;

  static constexpr auto wire =
      fields(req(&ProposedItem::kind, "kind"), req(&ProposedItem::title, "title"), req(&ProposedItem::start, "start"),
             req(&ProposedItem::end, "end"), req(&ProposedItem::location, "location"),
             req(&ProposedItem::confirmation, "confirmation"), req(&ProposedItem::travelers, "travelers"),
             req(&ProposedItem::airline, "airline"), req(&ProposedItem::flightNumber, "flightNumber"),
             req(&ProposedItem::originCode, "originCode"), req(&ProposedItem::originName, "originName"),
             req(&ProposedItem::destCode, "destCode"), req(&ProposedItem::destName, "destName"),
             req(&ProposedItem::notes, "notes"));
  WL_EQUALITY(ProposedItem)
  WL_HASHING(ProposedItem)
};

/// One question the service needs answered about an item.
struct ProposalQuestion {
  std::int64_t itemIndex = 0;
  std::string leg;
  std::string kind;
  std::string ask;
  std::vector<std::string> options;

  static constexpr auto wire = fields(req(&ProposalQuestion::itemIndex, "itemIndex"),
                                      req(&ProposalQuestion::leg, "leg"), req(&ProposalQuestion::kind, "kind"),
                                      req(&ProposalQuestion::ask, "ask"), req(&ProposalQuestion::options, "options"));

  /// itemIndex|leg|kind ("|" inside the texts is not escaped).
  std::string id() const;

  WL_EQUALITY(ProposalQuestion)
  WL_HASHING(ProposalQuestion)
};

/// One extracted value the service doubts.
struct ProposalFlag {
  std::int64_t itemIndex = 0;
  std::string field;
  std::string value;
  double confidence = 0;

  static constexpr auto wire = fields(req(&ProposalFlag::itemIndex, "itemIndex"), req(&ProposalFlag::field, "field"),
                                      req(&ProposalFlag::value, "value"), req(&ProposalFlag::confidence, "confidence"));

  /// itemIndex|field ("|" inside the text is not escaped).
  std::string id() const;

  WL_EQUALITY(ProposalFlag)
  WL_HASHING(ProposalFlag)
};

/// A proposal: items to add to a trip, with open questions and doubtful values.
struct Proposal {
  std::string id;
  std::string source;
  std::string status;
  std::optional<std::string> tripUuid;
  std::string tripName;
  std::optional<std::string> assignee;
  std::vector<ProposedItem> items;
  std::optional<std::string> sourceKey;
  std::optional<double> costUsd;
  std::string createdAt;
  std::vector<ProposalQuestion> questions;
  std::vector<ProposalFlag> flags;
  bool committable = false;

  static constexpr auto wire = fields(
      req(&Proposal::id, "id"), req(&Proposal::source, "source"), req(&Proposal::status, "status"),
      opt(&Proposal::tripUuid, "tripUuid"), req(&Proposal::tripName, "tripName"), opt(&Proposal::assignee, "assignee"),
      req(&Proposal::items, "items"), opt(&Proposal::sourceKey, "sourceKey"), opt(&Proposal::costUsd, "costUsd"),
      req(&Proposal::createdAt, "createdAt"), req(&Proposal::questions, "questions"), req(&Proposal::flags, "flags"),
      req(&Proposal::committable, "committable"));

  /// The questions about one item, in their order.
  std::vector<ProposalQuestion> questionsForItem(std::int64_t itemIndex) const;
  /// The first flag on one field of one item (field names compare exactly, letter case counting).
  std::optional<ProposalFlag> flag(std::int64_t itemIndex, std::string_view field) const;

  WL_EQUALITY(Proposal)
  WL_HASHING(Proposal)
};

/// The reply of "me/proposals".
struct ProposalList {
  std::vector<Proposal> items;
  static constexpr auto wire = fields(req(&ProposalList::items, "items"));
};

/// The reply of "me/photo".
struct PhotoIngestResponse {
  bool ok = false;
  std::optional<std::string> proposalId;
  std::optional<std::int64_t> itemCount;
  std::optional<bool> isItinerary;
  std::optional<std::string> refusalReason;
  std::optional<double> costUsd;
  std::optional<std::string> error;
  std::optional<Proposal> proposal;

  static constexpr auto wire =
      fields(req(&PhotoIngestResponse::ok, "ok"), opt(&PhotoIngestResponse::proposalId, "proposalId"),
             opt(&PhotoIngestResponse::itemCount, "itemCount"), opt(&PhotoIngestResponse::isItinerary, "isItinerary"),
             opt(&PhotoIngestResponse::refusalReason, "refusalReason"), opt(&PhotoIngestResponse::costUsd, "costUsd"),
             opt(&PhotoIngestResponse::error, "error"), opt(&PhotoIngestResponse::proposal, "proposal"));
};

/// The reply of committing a proposal.
struct ProposalCommitResponse {
  bool ok = false;
  std::optional<std::string> reason;
  std::optional<std::string> tripUuid;
  std::optional<std::vector<std::string>> planIds;
  std::optional<std::vector<ProposalQuestion>> questions;

  static constexpr auto wire =
      fields(req(&ProposalCommitResponse::ok, "ok"), opt(&ProposalCommitResponse::reason, "reason"),
             opt(&ProposalCommitResponse::tripUuid, "tripUuid"), opt(&ProposalCommitResponse::planIds, "planIds"),
             opt(&ProposalCommitResponse::questions, "questions"));
};

// Coded once, in Proposals.cpp.
WL_CODING_EXTERN(Proposal);
WL_CODING_EXTERN(ProposalList);
WL_CODING_EXTERN(PhotoIngestResponse);
WL_CODING_EXTERN(ProposalCommitResponse);

}  // namespace wendlow
