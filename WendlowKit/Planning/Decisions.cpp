/*
 * Looks up a decision's tally, chosen option and one person's vote by id. Each search scans in
 * list order and returns a copy of the first match, or none when nothing matches.
 */
#include "WendlowKit/Planning/Decisions.h"

#include <array>

namespace wendlow {

std::optional<OptionTally> WLDecision::tally(std::string_view optionId) const {
  for (const OptionTally& t : tallies)
    if (text::canonicalEqual(t.optionId, optionId)) return t;
  return std::nullopt;
}

std::optional<DecisionOption> WLDecision::chosen() const {
  // No chosen id gives none, and so does an id that matches no option.
  if (!chosenOption) return std::nullopt;
  for (const DecisionOption& option : options)
    if (text::canonicalEqual(option.id, *chosenOption)) return option;
  return std::nullopt;
}

std::optional<std::int64_t> WLDecision::myVote(std::string_view name, std::string_view optionId) const {
  if (name.empty()) return std::nullopt;
  const std::optional<OptionTally> t = tally(optionId);
  if (!t) return std::nullopt;
  // The name is lowered once and each voter's name is lowered before comparing, so "Ana" matches
  // "ana".
  const std::string folded = text::lower(name);
  for (const DecisionVoter& voter : t->voters)
    if (text::canonicalEqual(text::lower(voter.name), folded)) return voter.value;
  return std::nullopt;
}

}  // namespace wendlow
