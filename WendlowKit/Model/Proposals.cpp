/*
 * Builds the identities of questions and flags and finds the questions and flags of one proposed
 * item by matching itemIndex.
 */
#include "WendlowKit/Model/Proposals.h"

namespace wendlow {

// Item 2, leg "out", kind "time" gives "2|out|time".
std::string ProposalQuestion::id() const { return std::to_string(itemIndex) + "|" + leg + "|" + kind; }

std::string ProposalFlag::id() const { return std::to_string(itemIndex) + "|" + field; }

std::vector<ProposalQuestion> Proposal::questionsForItem(std::int64_t itemIndex) const {
  std::vector<ProposalQuestion> out;
  for (const ProposalQuestion& q : questions)
    if (q.itemIndex == itemIndex) out.push_back(q);
  return out;
}

std::optional<ProposalFlag> Proposal::flag(std::int64_t itemIndex, std::string_view field) const {
  for (const ProposalFlag& f : flags)
    if (f.itemIndex == itemIndex && text::canonicalEqual(f.field, field)) return f;
  return std::nullopt;
}

WL_CODING_INSTANCE(Proposal);
WL_CODING_INSTANCE(ProposalList);
WL_CODING_INSTANCE(PhotoIngestResponse);
WL_CODING_INSTANCE(ProposalCommitResponse);

}  // namespace wendlow
