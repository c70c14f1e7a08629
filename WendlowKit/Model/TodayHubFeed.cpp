/*
 * Small lookups over the decoded Today feed: task ids, gap identities and the entries of one
 * severity.
 */
#include "WendlowKit/Model/TodayHubFeed.h"

namespace wendlow {

std::optional<std::string> TodayHubEntry::taskID() const {
  constexpr std::string_view prefix = "task:";
  if (kind != TodayKind::task || whenISO.empty() || !std::string_view(id).starts_with(prefix)) return std::nullopt;
  std::string rest = id.substr(prefix.size());
  // An id of just "task:" gives no task id; "task:42" gives 42.
  if (rest.empty()) return std::nullopt;
  return rest;
}

// There is no separator, so source deal with note X gives dealX.
std::string TodayGap::id() const { return std::string(rawValue(source)) + note; }

std::vector<TodayHubEntry> TodayHubFeed::entriesWith(TodaySeverity severity) const {
  std::vector<TodayHubEntry> out;
  for (const auto& e : entries)
    if (e.severity == severity) out.push_back(e);
  return out;
}

WL_CODING_INSTANCE(TodayHubFeed);

}  // namespace wendlow
