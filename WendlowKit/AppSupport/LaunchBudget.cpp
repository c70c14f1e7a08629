/*
 * Judges launch speed against a fixed budget, using a history of launch times in whole
 * milliseconds that the caller keeps. `record` appends one time and trims the history to the last
 * `window` entries. `holds` gives a verdict only once a full window exists, and `summary` and
 * `report` both call it, so the text and the JSON "holds" key always agree. `summary` counts and
 * takes the median over the whole history it is given, while `report` lists only the last window.
 */
#include "WendlowKit/AppSupport/LaunchBudget.h"

#include <algorithm>

namespace wendlow {

namespace {
LaunchBudget::History lastWindow(const LaunchBudget::History& h) {
  // With 23 entries and a window of 20, this starts at index 3; with 20 or fewer, the whole
  // history is kept.
  auto from = h.size() > LaunchBudget::window ? h.end() - LaunchBudget::window : h.begin();
  return LaunchBudget::History(from, h.end());
}
}  // namespace

LaunchBudget::History LaunchBudget::record(std::int64_t ms, History history) {
  history.push_back(ms);
  return lastWindow(history);
}

std::optional<bool> LaunchBudget::holds(const History& history) {
  // Below 20 entries there is no verdict, not false, so callers can tell "not measured" apart from
  // a miss.
  if (history.size() < window) return std::nullopt;
  History last = lastWindow(history);
  auto within = std::count_if(last.begin(), last.end(), [](std::int64_t ms) { return ms <= budgetMs; });
  // Example: 19 of 20 launches at or under 1000 ms holds and 18 does not; a launch of exactly 1000
  // ms counts as within budget.
  return static_cast<std::size_t>(within) >= mustMeet;
}

bool LaunchBudget::isFilled(std::int64_t count, const History& history) {
  // Both the caller's own count and the stored history must reach the window size.
  return count >= static_cast<std::int64_t>(window) && history.size() >= window;
}

std::string LaunchBudget::summary(const History& history) {
  auto within = std::count_if(history.begin(), history.end(), [](std::int64_t ms) { return ms <= budgetMs; });
  std::int64_t median = 0;
  if (!history.empty()) {
    History sorted = history;
    std::sort(sorted.begin(), sorted.end());
    // Takes the upper median: for 4 entries, sorted index 2 is used, not the mean of the middle
    // two. An empty history reports 0.
    median = sorted[sorted.size() / 2];
  }
  std::string verdict;
  if (auto h = holds(history))
    verdict = *h ? "budget holds" : "budget MISSED";
  else
    verdict = "NOT MEASURED yet (" + std::to_string(history.size()) + " of " + std::to_string(window) + " launches)";
  return std::to_string(within) + " of " + std::to_string(history.size()) + " launches within " +
         std::to_string(budgetMs) + " ms, median " + std::to_string(median) + " ms: " + verdict;
}

boost::json::object LaunchBudget::report(const History& history, std::string_view app, std::string_view version,
                                         std::string_view model, Instant sentAt) {
  boost::json::object o;
  o["schema"] = 1;
  o["kind"] = "launch-budget";
  o["app"] = app;
  o["version"] = version;
  o["model"] = model;
  o["sentAt"] = IsoDate::format(sentAt);
  o["budgetMs"] = budgetMs;
  o["mustMeet"] = static_cast<std::int64_t>(mustMeet);
  o["window"] = static_cast<std::int64_t>(window);
  boost::json::array launches;
  for (std::int64_t ms : lastWindow(history)) launches.push_back(ms);
  o["launchesMs"] = std::move(launches);
  o["summary"] = summary(history);
  // Left out, rather than set to false, while fewer than 20 launches are known.
  if (auto h = holds(history)) o["holds"] = *h;
  return o;
}

}  // namespace wendlow
