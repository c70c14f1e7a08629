#include "WendlowKit/Planning/Decisions.h"

#include <array>

namespace wendlow {

namespace {

struct MethodRow {
  DecisionMethod method;
  std::string_view raw;
  std::string_view label;
};

constexpr std::array<MethodRow, 4> methods = {{
    {DecisionMethod::ownerDecides, "owner_decides", "Everyone weighs in, you decide"},
    {DecisionMethod::clientSelects, "client_selects", "One person chooses"},
    {DecisionMethod::threshold, "threshold", "First option to reach enough approvals wins"},
    {DecisionMethod::nonBinding, "non_binding", "A straw poll, nothing is decided"},
}};

constexpr std::array<std::pair<DecisionStatus, std::string_view>, 3> statuses = {{
    {DecisionStatus::open, "open"},
    {DecisionStatus::resolved, "resolved"},
    {DecisionStatus::cancelled, "cancelled"},
}};

const MethodRow& row(DecisionMethod method) {
  for (const MethodRow& r : methods)
    if (r.method == method) return r;
  return methods[0];
}

}  // namespace

std::string_view rawValue(DecisionMethod method) { return row(method).raw; }

std::string_view label(DecisionMethod method) { return row(method).label; }

std::string_view rawValue(DecisionStatus status) {
  for (const auto& [s, raw] : statuses)
    if (s == status) return raw;
  return "open";
}

std::optional<DecisionMethod> decisionMethodFromRaw(std::string_view raw) {
  for (const MethodRow& r : methods)
    if (r.raw == raw) return r.method;
  return std::nullopt;
}

std::optional<DecisionStatus> decisionStatusFromRaw(std::string_view raw) {
  for (const auto& [s, text] : statuses)
    if (text == raw) return s;
  return std::nullopt;
}

DecisionMethod Coder<DecisionMethod>::decode(const json::value& v) {
  return decisionMethodFromRaw(coding::readString(v)).value_or(DecisionMethod::ownerDecides);
}

DecisionStatus Coder<DecisionStatus>::decode(const json::value& v) {
  return decisionStatusFromRaw(coding::readString(v)).value_or(DecisionStatus::open);
}

std::optional<OptionTally> WLDecision::tally(std::string_view optionId) const {
  for (const OptionTally& t : tallies)
    if (text::canonicalEqual(t.optionId, optionId)) return t;
  return std::nullopt;
}

std::optional<DecisionOption> WLDecision::chosen() const {
  if (!chosenOption) return std::nullopt;
  for (const DecisionOption& option : options)
    if (text::canonicalEqual(option.id, *chosenOption)) return option;
  return std::nullopt;
}

std::optional<std::int64_t> WLDecision::myVote(std::string_view name, std::string_view optionId) const {
  if (name.empty()) return std::nullopt;
  const std::optional<OptionTally> t = tally(optionId);
  if (!t) return std::nullopt;
  const std::string folded = text::lower(name);
  for (const DecisionVoter& voter : t->voters)
    if (text::canonicalEqual(text::lower(voter.name), folded)) return voter.value;
  return std::nullopt;
}

}  // namespace wendlow
