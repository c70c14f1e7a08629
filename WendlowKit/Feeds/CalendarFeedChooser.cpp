/*
 * Works out which calendar feeds to subscribe to for a set of ticked feed scopes. ofKind and
 * firstOfKind filter the given feed list by kind. mine and people build the tick rows from it, and
 * resolved, reconciledNote and combinedSlugs each read the same ticks against those rows. Nothing
 * is stored: every call derives its answer again from the feed list it is given.
 */
#include "WendlowKit/Feeds/CalendarFeedChooser.h"

#include <algorithm>

#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace {

std::vector<CalendarFeed> ofKind(const std::vector<CalendarFeed>& feeds, std::string_view kind) {
  std::vector<CalendarFeed> out;
  for (const CalendarFeed& f : feeds)
    if (f.kind == kind) out.push_back(f);
  return out;
}

// Returns a pointer into `feeds`, so it is only valid while that vector lives. With several feeds
// of one kind, the first in list order wins.
const CalendarFeed* firstOfKind(const std::vector<CalendarFeed>& feeds, std::string_view kind) {
  for (const CalendarFeed& f : feeds)
    if (f.kind == kind) return &f;
  return nullptr;
}

}  // namespace

std::vector<CalendarFeed> CalendarFeedChooser::mine(const std::vector<CalendarFeed>& feeds) {
  return ofKind(feeds, "mine");
}

std::vector<CalendarFeed> CalendarFeedChooser::people(const std::vector<CalendarFeed>& feeds) {
  return ofKind(feeds, "person");
}

std::vector<CalendarFeed> CalendarFeedChooser::rows(const std::vector<CalendarFeed>& feeds) {
  std::vector<CalendarFeed> out = mine(feeds);
  for (CalendarFeed& f : people(feeds)) out.push_back(std::move(f));
  return out;
}

CalendarFeedChooser::Picked CalendarFeedChooser::defaultPicked(const std::vector<CalendarFeed>& feeds) {
  Picked out;
  for (const CalendarFeed& f : mine(feeds)) out.insert(f.scope);
  return out;
}

CalendarFeedChooser::Picked CalendarFeedChooser::everyone(const std::vector<CalendarFeed>& feeds) {
  Picked out;
  for (const CalendarFeed& f : rows(feeds)) out.insert(f.scope);
  return out;
}

// Example with own feed M and people A and B: ticks {M, A, B} give [all], {A, B} give [planner],
// and {M, A} give [M, A]. When the "all" or "planner" feed is not in the list, the code falls
// through to the plain list.
std::vector<CalendarFeed> CalendarFeedChooser::resolved(const Picked& picked, const std::vector<CalendarFeed>& feeds) {
  const std::vector<CalendarFeed> own = mine(feeds);
  const std::vector<CalendarFeed> persons = people(feeds);
  const bool ownTicked =
      std::any_of(own.begin(), own.end(), [&](const CalendarFeed& f) { return picked.count(f.scope); });
  std::vector<CalendarFeed> ticked;
  for (const CalendarFeed& f : persons)
    if (picked.count(f.scope)) ticked.push_back(f);

  // Collapsing needs every person ticked. The planner feed also needs two or more of them, so a
  // single listed person ticked alone stays as their own feed.
  if (!persons.empty() && ticked.size() == persons.size()) {
    if (ownTicked) {
      if (const CalendarFeed* all = firstOfKind(feeds, "all")) return {*all};
    } else if (ticked.size() >= 2) {
      if (const CalendarFeed* planner = firstOfKind(feeds, "planner")) return {*planner};
    }
  }
  std::vector<CalendarFeed> out;
  // One ticked own feed brings in every own feed, not only the ticked one.
  if (ownTicked) out = own;
  for (CalendarFeed& f : ticked) out.push_back(std::move(f));
  return out;
}

std::optional<std::string> CalendarFeedChooser::reconciledNote(const Picked& picked,
                                                               const std::vector<CalendarFeed>& feeds) {
  std::size_t ticks = 0;
  for (const CalendarFeed& f : rows(feeds))
    if (picked.count(f.scope)) ++ticks;
  // A single tick never gets the note, even when it resolves to one feed.
  if (ticks < 2) return std::nullopt;
  if (resolved(picked, feeds).size() == 1) return std::string(oneCalendarNote);
  return std::nullopt;
}

std::vector<std::string> CalendarFeedChooser::combinedSlugs(const Picked& picked,
                                                            const std::vector<CalendarFeed>& feeds) {
  std::vector<CalendarFeed> ticked;
  for (const CalendarFeed& f : people(feeds))
    if (picked.count(f.scope)) ticked.push_back(f);
  // Fewer than two ticked people give an empty list. Ticked person feeds without a slug add
  // nothing, so the result can hold fewer than two slugs.
  if (ticked.size() < 2) return {};
  std::vector<std::string> out;
  for (const CalendarFeed& f : ticked)
    if (f.slug) out.push_back(*f.slug);
  std::sort(out.begin(), out.end());
  return out;
}

std::string CalendarFeedChooser::label(const CalendarFeed& feed) {
  if (feed.kind == "mine") return "Me";
  if (feed.kind == "all") return "Everyone (me and everyone I plan for)";
  if (feed.kind == "planner") return "Everyone I plan for";
  constexpr std::string_view prefix = "Planning for ";
  // "Planning for Ana" shows as "Ana". A label that is just the prefix becomes empty.
  if (text::startsWith(feed.label, prefix)) return feed.label.substr(prefix.size());
  return feed.label;
}

}  // namespace wendlow
