#pragma once
// Decisions (polls): a question put to a group with options to vote on. The server keeps the
// votes, counts them and reads the outcome; the client carries all of it as it came. Decoding is
// lenient field by field: only the required texts and a value of the wrong JSON shape fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// How a decision is settled.
enum class DecisionMethod { ownerDecides, clientSelects, threshold, nonBinding };
/// Where a decision stands.
enum class DecisionStatus { open, resolved, cancelled };

/// A text that is no wire value decodes as `ownerDecides`.
constexpr EnumTable<DecisionMethod, 4> wireTexts(DecisionMethod) {
  return {{{{DecisionMethod::ownerDecides, "owner_decides"},
            {DecisionMethod::clientSelects, "client_selects"},
            {DecisionMethod::threshold, "threshold"},
            {DecisionMethod::nonBinding, "non_binding"}}},
          "decision method",
          DecisionMethod::ownerDecides};
}
/// A text that is no wire value decodes as `open`.
constexpr EnumTable<DecisionStatus, 3> wireTexts(DecisionStatus) {
  return {{{{DecisionStatus::open, "open"},
            {DecisionStatus::resolved, "resolved"},
            {DecisionStatus::cancelled, "cancelled"}}},
          "decision status",
          DecisionStatus::open};
}

/// One line that explains each method to people.
inline constexpr EnumTable<DecisionMethod, 4> decisionMethodLabels{{{
    {DecisionMethod::ownerDecides, "Everyone weighs in, you decide"},
    {DecisionMethod::clientSelects, "One person chooses"},
    {DecisionMethod::threshold, "First option to reach enough approvals wins"},
    {DecisionMethod::nonBinding, "A straw poll, nothing is decided"},
}}};
constexpr std::string_view label(DecisionMethod method) { return decisionMethodLabels.text(method); }

/// One option of a decision. Identity: `id`. "id" and "title" are required.
struct DecisionOption {
  std::string id;
  std::string title;
  std::string detail;
  std::string url;
  std::string imageURL;
  std::string addedBy;

  static constexpr auto wire =
      fields(req(&DecisionOption::id, "id"), req(&DecisionOption::title, "title"),
             keep(&DecisionOption::detail, "detail"), keep(&DecisionOption::url, "url"),
             keep(&DecisionOption::imageURL, "image_url"), keep(&DecisionOption::addedBy, "added_by"));
  WL_EQUALITY(DecisionOption)
  WL_HASHING(DecisionOption)
};

/// One person's vote on one option; both keys are required.
struct DecisionVoter {
  std::string name;
  std::int64_t value = 0;

  static constexpr auto wire = fields(req(&DecisionVoter::name, "name"), req(&DecisionVoter::value, "value"));
  WL_EQUALITY(DecisionVoter)
  WL_HASHING(DecisionVoter)
};

/// The server's count for one option. "optionId" is required; the voters decode whole, one bad
/// voter leaving the list empty.
struct OptionTally {
  std::string optionId;
  std::int64_t up = 0;
  std::int64_t down = 0;
  std::int64_t score = 0;
  std::vector<DecisionVoter> voters;

  static constexpr auto wire =
      fields(req(&OptionTally::optionId, "optionId"), keep(&OptionTally::up, "up"), keep(&OptionTally::down, "down"),
             keep(&OptionTally::score, "score"), keep(&OptionTally::voters, "voters"));
  WL_EQUALITY(OptionTally)
  WL_HASHING(OptionTally)
};

/// The server's current reading of a decision; fails only when not an object.
struct ResolutionState {
  std::optional<std::string> leader;
  bool tied = false;
  std::optional<std::string> autoWinner;
  std::string summary;

  static constexpr auto wire =
      fields(lenient(&ResolutionState::leader, "leader"), keep(&ResolutionState::tied, "tied"),
             lenient(&ResolutionState::autoWinner, "autoWinner"), keep(&ResolutionState::summary, "summary"));
  WL_EQUALITY(ResolutionState)
  WL_HASHING(ResolutionState)
};

/// One decision. Identity: `id`. "id" and "title" are required; a list with one bad element is
/// empty; everything else takes its fallback.
struct WLDecision {
  std::string id;
  std::string title;
  std::string question;
  DecisionMethod method = DecisionMethod::ownerDecides;
  std::int64_t threshold = 2;
  DecisionStatus status = DecisionStatus::open;
  std::optional<std::string> chosenOption;  // an option id
  std::optional<std::string> deadline;
  std::optional<std::string> tripUUID;
  std::vector<DecisionOption> options;
  std::vector<OptionTally> tallies;
  ResolutionState state;

  static constexpr auto wire = fields(
      req(&WLDecision::id, "id"), req(&WLDecision::title, "title"), keep(&WLDecision::question, "question"),
      keep(&WLDecision::method, "method"), keep(&WLDecision::threshold, "threshold"),
      keep(&WLDecision::status, "status"), lenient(&WLDecision::chosenOption, "chosen_option"),
      lenient(&WLDecision::deadline, "deadline"), lenient(&WLDecision::tripUUID, "trip_uuid"),
      keep(&WLDecision::options, "options"), keep(&WLDecision::tallies, "tallies"), keep(&WLDecision::state, "state"));

  /// The first tally for that option id.
  std::optional<OptionTally> tally(std::string_view optionId) const;
  /// The first option whose id is `chosenOption`.
  std::optional<DecisionOption> chosen() const;
  /// The value of the first voter on that option whose name matches ignoring letter case; none for
  /// an empty name.
  std::optional<std::int64_t> myVote(std::string_view name, std::string_view optionId) const;

  WL_EQUALITY(WLDecision)
  WL_HASHING(WLDecision)
};

/// The decision list; strict: one decision that fails fails the answer.
struct DecisionsResponse {
  std::vector<WLDecision> decisions;
  static constexpr auto wire = fields(req(&DecisionsResponse::decisions, "decisions"));
  WL_EQUALITY(DecisionsResponse)
};

/// The answer of a vote; only a value that is not an object fails. `ok` is handed on as it came.
struct VoteResult {
  bool ok = false;
  std::vector<OptionTally> tallies;
  std::optional<ResolutionState> state;

  static constexpr auto wire =
      fields(keep(&VoteResult::ok, "ok"), keep(&VoteResult::tallies, "tallies"), lenient(&VoteResult::state, "state"));
  WL_EQUALITY(VoteResult)
};

}  // namespace wendlow
