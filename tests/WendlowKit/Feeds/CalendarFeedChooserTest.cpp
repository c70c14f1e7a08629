// Ticks to feeds: the fewest feeds that carry exactly the ticked travel.
#include <gtest/gtest.h>

#include "WendlowKit/Feeds/CalendarFeedChooser.h"

namespace wendlow {
namespace {

using Picked = CalendarFeedChooser::Picked;

// The url is derived from the scope; label and slug are optional.
CalendarFeed feed(std::string scope, std::string kind, std::string label = "", std::optional<std::string> slug = {}) {
  CalendarFeed f;
  f.scope = std::move(scope);
  f.kind = std::move(kind);
  f.label = std::move(label);
  f.slug = std::move(slug);
  f.url = "https://example.com/" + f.scope + ".ics";
  return f;
}

std::vector<std::string> scopes(const std::vector<CalendarFeed>& feeds) {
  std::vector<std::string> out;
  for (const auto& f : feeds) out.push_back(f.scope);
  return out;
}

// One all feed, one mine feed, one planner feed and three person feeds; Cy's label lacks the
// Planning for prefix.
const std::vector<CalendarFeed> kFull = {feed("all", "all"),
                                         feed("mine", "mine"),
                                         feed("p:ana", "person", "Planning for Ana", "ana"),
                                         feed("p:bo", "person", "Planning for Bo", "bo"),
                                         feed("planner", "planner"),
                                         feed("p:cy", "person", "Cy", "cy")};

TEST(CalendarFeedChooser, ResolvesTicksToFeeds) {
  struct Row {
    const char* name;
    std::vector<CalendarFeed> feeds;
    Picked picked;
    std::vector<std::string> expected;
    bool note;
  };
  const std::vector<CalendarFeed> noAll = {feed("mine", "mine"), feed("p:ana", "person"), feed("p:bo", "person")};
  const std::vector<CalendarFeed> onlyMine = {feed("all", "all"), feed("mine", "mine"), feed("planner", "planner")};
  // resolved uses the fewest feeds: ticking mine and every person swaps in the all feed, and
  // ticking every person without mine swaps in planner. Any other selection keeps the ticked
  // feeds. A note appears only when feeds were swapped. With no person feeds, or a single one, no
  // swap happens, and ticks that match no feed, including all itself, are ignored.
  const Row rows[] = {
      {"nothing", kFull, {}, {}, false},
      {"own only", kFull, {"mine"}, {"mine"}, false},
      {"everything with an all feed", kFull, {"mine", "p:ana", "p:bo", "p:cy"}, {"all"}, true},
      {"everything without an all feed", noAll, {"mine", "p:ana", "p:bo"}, {"mine", "p:ana", "p:bo"}, false},
      {"every person, not me", kFull, {"p:ana", "p:bo", "p:cy"}, {"planner"}, true},
      {"two of three people", kFull, {"p:ana", "p:cy"}, {"p:ana", "p:cy"}, false},
      {"unknown ticks are ignored", kFull, {"mine", "ghost", "all"}, {"mine"}, false},
      {"no person feeds", onlyMine, {"mine"}, {"mine"}, false},
      {"one person feed, ticked alone",
       {feed("mine", "mine"), feed("p:a", "person"), feed("planner", "planner")},
       {"p:a"},
       {"p:a"},
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(scopes(CalendarFeedChooser::resolved(r.picked, r.feeds)), r.expected);
    EXPECT_EQ(CalendarFeedChooser::reconciledNote(r.picked, r.feeds).has_value(), r.note);
  }
}

TEST(CalendarFeedChooser, RowsLabelsAndSlugs) {
  // Rows show only mine and person feeds; all and planner are left out. The default tick is mine,
  // and everyone ticks every row.
  EXPECT_EQ(scopes(CalendarFeedChooser::rows(kFull)), (std::vector<std::string>{"mine", "p:ana", "p:bo", "p:cy"}));
  EXPECT_EQ(CalendarFeedChooser::defaultPicked(kFull), Picked{"mine"});
  EXPECT_EQ(CalendarFeedChooser::everyone(kFull), (Picked{"mine", "p:ana", "p:bo", "p:cy"}));
  EXPECT_EQ(CalendarFeedChooser::label(kFull[0]), "Everyone (me and everyone I plan for)");
  EXPECT_EQ(CalendarFeedChooser::label(kFull[1]), "Me");
  // Person labels drop the Planning for prefix, so a label that is only the prefix becomes empty,
  // and a leading space stops the match.
  EXPECT_EQ(CalendarFeedChooser::label(kFull[2]), "Ana");
  EXPECT_EQ(CalendarFeedChooser::label(kFull[4]), "Everyone I plan for");
  EXPECT_EQ(CalendarFeedChooser::label(feed("x", "person", "Planning for ")), "");
  EXPECT_EQ(CalendarFeedChooser::label(feed("x", "person", " Planning for X")), " Planning for X");

  // A single ticked person gives no slugs; two people give both their slugs, and mine is ignored.
  EXPECT_TRUE(CalendarFeedChooser::combinedSlugs({"p:bo"}, kFull).empty());
  EXPECT_EQ(CalendarFeedChooser::combinedSlugs({"p:cy", "p:ana", "mine"}, kFull),
            (std::vector<std::string>{"ana", "cy"}));
}

}  // namespace
}  // namespace wendlow
