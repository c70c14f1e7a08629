/*
 * Checks OthersBoard, which merges trips from several people's groups into one board for a given
 * today. The board holds upcoming and past lists without repeated uuids, the names each trip is
 * for, per-person groups of upcoming trips, and a hero trip. Static helpers merge action items
 * across groups and hide trips by uuid.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Enrichment/OthersBoard.h"

namespace wendlow {
namespace {

// isPast is set directly rather than worked out from today, and the board sorts trips into past
// and upcoming by this flag. For example, t1 ended before 2025-05-05 yet still counts as upcoming.
TripSummary trip(std::string uuid, std::string start, std::string end, bool isPast = false, std::string name = "") {
  TripSummary t;
  t.uuid = std::move(uuid);
  t.start = std::move(start);
  t.end = std::move(end);
  t.isPast = isPast;
  t.name = std::move(name);
  return t;
}

OthersGroup group(std::string slug, std::string name, std::vector<TripSummary> trips) {
  return OthersGroup{std::move(slug), std::move(name), std::move(trips)};
}

std::vector<std::string> uuids(const std::vector<TripSummary>& trips) {
  std::vector<std::string> out;
  for (const auto& t : trips) out.push_back(t.uuid);
  return out;
}

TEST(OthersBoard, NoGroupsGiveAnEmptyBoard) {
  // With no groups every list is empty, there is no hero, and excluding the hero leaves nothing.
  OthersBoard board({}, "2025-05-01");
  EXPECT_TRUE(board.upcoming.empty() && board.past.empty() && board.forWhom.empty() && board.peopleGroups.empty());
  EXPECT_FALSE(board.hero);
  EXPECT_TRUE(board.upcomingExcludingHero(true).empty());
}

TEST(OthersBoard, SharedTripsAreListedOnceAndNamedForEveryone) {
  // The same uuid appears under two groups with different names, so only one copy may be listed.
  auto shared = trip("s", "2025-06-01", "2025-06-05", false, "from Ana");
  auto sharedCopy = trip("s", "2025-06-01", "2025-06-05", false, "from Bo");
  std::vector<OthersGroup> groups{
      group("ana", "Ana",
            {shared, trip("a2", "2025-06-01", "2025-06-02"), trip("old", "2024-01-01", "2024-01-02", true)}),
      group("bo", "Bo", {sharedCopy, trip("b1", "2025-05-20", "2025-05-21")}),
      group("ana2", "Ana", {trip("a2", "2025-06-01", "2025-06-02")}),
      group("cy", "Cy",
            {trip("c-old", "2023-02-01", "2023-02-03", true), trip("old", "2024-01-01", "2024-01-02", true)}),
  };
  // Upcoming is ordered by start. b1 starts on 2025-05-20, before s and a2 on 2025-06-01, and
  // those two keep the order in which they first appear.
  OthersBoard board(groups, "2025-01-01");
  EXPECT_EQ(uuids(board.upcoming), (std::vector<std::string>{"b1", "s", "a2"})) << "equal starts keep group order";
  EXPECT_EQ(board.upcoming[1].name, "from Ana") << "the first group's copy wins";
  EXPECT_EQ(uuids(board.past), (std::vector<std::string>{"old", "c-old"}));
  // forWhom joins the distinct names of the groups holding each uuid with " & ", in group order.
  EXPECT_EQ(board.forWhom.at("s"), "Ana & Bo");
  EXPECT_EQ(board.forWhom.at("a2"), "Ana") << "the same name twice is listed once";
  EXPECT_EQ(board.forWhom.at("old"), "Ana & Cy");
  EXPECT_EQ(board.forWhom.at("c-old"), "Cy");

  // peopleGroups keeps only groups with an upcoming trip and is sorted by name, with ties kept in
  // group order. Each entry lists its own upcoming trips by start, while group holds the input
  // unchanged.
  ASSERT_EQ(board.peopleGroups.size(), 3u) << "Cy has only past trips";
  EXPECT_EQ(board.peopleGroups[0].group.slug, "ana");
  EXPECT_EQ(board.peopleGroups[0].group.trips.size(), 3u) << "the group itself is unchanged";
  EXPECT_EQ(uuids(board.peopleGroups[0].trips), (std::vector<std::string>{"s", "a2"}));
  EXPECT_EQ(board.peopleGroups[1].group.slug, "ana2") << "equal names keep group order";
  EXPECT_EQ(board.peopleGroups[2].group.slug, "bo");
  EXPECT_EQ(uuids(board.peopleGroups[2].trips), (std::vector<std::string>{"b1", "s"}));
}

TEST(OthersBoard, HeroIsTheTripUnderWayElseTheEarliest) {
  std::vector<OthersGroup> groups{group("a", "A",
                                        {trip("t3", "2025-05-03", "2025-05-10"), trip("t1", "2025-04-01", "2025-04-02"),
                                         trip("t2", "2025-04-10", "2025-04-12")})};
  struct Case {
    const char* today;
    const char* hero;
  };
  // A trip is the hero when today falls on or between its start and end, both ends included;
  // otherwise the hero is the earliest upcoming start. 2025-04-12 is t2's last day, so t2 wins
  // over t1.
  const Case cases[] = {{"2025-05-05", "t3"}, {"2025-05-03", "t3"}, {"2025-05-10", "t3"},
                        {"2025-05-11", "t1"}, {"2025-04-12", "t2"}, {"2025-01-01", "t1"}};
  for (const auto& c : cases) {
    OthersBoard board(groups, c.today);
    ASSERT_TRUE(board.hero);
    EXPECT_EQ(board.hero->uuid, c.hero) << c.today;
  }
  OthersBoard board(groups, "2025-05-05");
  // Passing true drops the hero from the upcoming list and false keeps it; either way the order is
  // by start.
  EXPECT_EQ(uuids(board.upcomingExcludingHero(true)), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(uuids(board.upcomingExcludingHero(false)), (std::vector<std::string>{"t1", "t2", "t3"}));

  // A board with only past trips has no hero.
  OthersBoard pastOnly({group("a", "A", {trip("p", "2025-01-01", "2025-01-02", true)})}, "2025-05-05");
  EXPECT_FALSE(pastOnly.hero);
  EXPECT_EQ(pastOnly.upcomingExcludingHero(true).size(), 0u);
}

TEST(OthersBoard, ActionItemsKeepTheFirstOfEachId) {
  auto item = [](std::string id, std::string title) {
    ActionItem a;
    a.id = std::move(id);
    a.title = std::move(title);
    return a;
  };
  std::vector<ActionItemsGroup> groups{ActionItemsGroup{"a", "A", {item("1", "first"), item("2", "x")}},
                                       ActionItemsGroup{"b", "B", {item("1", "second"), item("3", "y")}}};
  // Items merge in group order, and a repeated id keeps its first occurrence, so id 1 stays
  // "first" and the list ends with id 3.
  auto items = OthersBoard::actionItems(groups);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].title, "first");
  EXPECT_EQ(items[2].id, "3");
}

TEST(OthersBoard, HidingTrips) {
  std::vector<OthersGroup> groups{group("a", "A", {trip("1", "a", "b"), trip("2", "a", "b")}), group("e", "E", {}),
                                  group("b", "B", {trip("3", "a", "b")})};
  // An empty hidden set returns the groups as they are, empty group E included. Any other set
  // removes the hidden uuids and then drops groups left without trips, even when no uuid matched.
  auto unchanged = OthersBoard::groups(groups, {});
  EXPECT_EQ(unchanged.size(), 3u) << "an empty set keeps empty groups";

  auto none = OthersBoard::groups(groups, {"zzz"});
  ASSERT_EQ(none.size(), 2u) << "any set drops groups without trips";

  auto hidden = OthersBoard::groups(groups, {"1", "3"});
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(uuids(hidden[0].trips), (std::vector<std::string>{"2"}));
}

}  // namespace
}  // namespace wendlow
