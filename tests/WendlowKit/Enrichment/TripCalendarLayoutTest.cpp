/*
 * Checks how TripCalendarLayout turns a trip's date range and per-day items into calendar weeks,
 * timed blocks, all-day lists, lanes and an hour window, and how its geometry, labels, column
 * sizing and tones are worked out. layout builds on dayList for the days and assignLanes for the
 * side-by-side placement, then sizes the hour window (h0 to h1) from the blocks it placed. The
 * geometry methods read only h0 and h1, so they are tested on a bare Layout.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Enrichment/TripCalendarLayout.h"

namespace wendlow {
namespace {

namespace TCL = TripCalendarLayout;

// Builds a timed item with uuid, seq and kind set; the block ids checked later are built from the
// uuid and seq.
TripItem timed(std::string uuid, std::string start, std::string end, std::string kind = "activity", int seq = 0) {
  TripItem i;
  i.objUuid = std::move(uuid);
  i.seq = seq;
  i.kind = std::move(kind);
  i.startLocalTime = std::move(start);
  i.endLocalTime = std::move(end);
  return i;
}

// Flattens every week's days into one list of ISO dates, so a test can check day order without
// caring how days are split into weeks.
std::vector<std::string> isos(const TCL::Layout& layout) {
  std::vector<std::string> out;
  for (const auto& w : layout.weeks)
    for (const auto& d : w.days) out.push_back(d.iso);
  return out;
}

// Reduces a day's blocks to their start and end minutes, in the order layout left them.
std::vector<std::pair<int, int>> spans(const TCL::Day& day) {
  std::vector<std::pair<int, int>> out;
  for (const auto& b : day.blocks) out.emplace_back(b.startMin, b.endMin);
  return out;
}

TEST(TripCalendarLayout, DayListAndRows) {
  // With no items the window defaults to 7 to 19, and one week holds all three days, so perRow
  // equals the day count.
  auto empty = TCL::layout("Lisbon", "2025-05-01", "2025-05-03", {});
  EXPECT_EQ(empty.name, "Lisbon");
  EXPECT_EQ(isos(empty), (std::vector<std::string>{"2025-05-01", "2025-05-02", "2025-05-03"}));
  EXPECT_EQ(empty.weeks.size(), 1u);
  EXPECT_EQ(std::make_pair(empty.h0, empty.h1), std::make_pair(7, 19));
  EXPECT_EQ(empty.perRow, 3);

  // A start that is not a date gives no days at all, yet the default window stays.
  auto noDate = TCL::layout("x", "someday", "", {});
  EXPECT_TRUE(noDate.weeks.empty());
  EXPECT_EQ(std::make_pair(noDate.h0, noDate.h1), std::make_pair(7, 19));
  EXPECT_EQ(noDate.perRow, 0);
  EXPECT_EQ(noDate.dayCount(), 0);

  // Twenty days split into a 14-day week and a 6-day week; perRow is taken from the full first
  // week.
  auto twenty = TCL::layout("x", "2025-05-01", "2025-05-20", {});
  ASSERT_EQ(twenty.weeks.size(), 2u);
  EXPECT_EQ(twenty.weeks[1].index, 1);
  EXPECT_EQ(twenty.weeks[0].days.size(), 14u);
  EXPECT_EQ(twenty.weeks[1].days.size(), 6u);
  EXPECT_EQ(twenty.perRow, 14);
  EXPECT_EQ(twenty.dayCount(), 20);

  // The range is capped at 366 days, ending at 2024-12-31 here. Each key adds its first ten
  // characters as an extra day, so the timed key gives 2025-12-31 and "Somewhere else" gives
  // "Somewhere ". Keys shorter than ten characters ("short", "Undated") add nothing.
  auto days = TCL::dayList("2024-01-01", "2025-02-04", {"2025-12-31T10:00", "short", "Undated", "Somewhere else"});
  ASSERT_EQ(days.size(), 366u + 2u) << "366 days of the range, plus the keys' own days";
  EXPECT_EQ(days[365], "2024-12-31");
  EXPECT_EQ(days[366], "2025-12-31");
  EXPECT_EQ(days.back(), "Somewhere ");

  // An empty end gives the start day alone.
  EXPECT_EQ(TCL::dayList("2025-05-03", "2025-05-01", {}).size(), 0u) << "an end before the start gives no range";
  EXPECT_EQ(TCL::dayList("2025-05-03", "", {}), (std::vector<std::string>{"2025-05-03"}));
  EXPECT_EQ(TCL::dayList("2025-05-03junk", "2025-05-04", {}).size(), 2u) << "only the first ten characters are read";
  // An impossible start date gives no range, so only the key's day remains.
  EXPECT_EQ(TCL::dayList("2025-02-30", "2025-03-01", {"2025-03-01"}), (std::vector<std::string>{"2025-03-01"}));
  EXPECT_EQ(TCL::dayList("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "", {}).size(), 0u);
}

TEST(TripCalendarLayout, ItemsOutsideTheRangeAndMergedKeys) {
  // The "T00:00" key is cut to ten characters and merges with 2025-05-02, and its untimed item
  // becomes all-day there. The 2025-05-09 key adds a day outside the range. The items under the
  // short keys appear nowhere.
  TCL::DayItems days{{"2025-05-02", {timed("a", "9:00 AM", "10:00 AM")}},
                     {"2025-05-09", {timed("far", "", "")}},
                     {"2025-05-02T00:00", {timed("b", "", "")}},
                     {"Undated", {timed("u", "9:00 AM", "")}},
                     {"short", {timed("s", "9:00 AM", "")}}};
  auto layout = TCL::layout("x", "2025-05-01", "2025-05-02", days);
  EXPECT_EQ(isos(layout), (std::vector<std::string>{"2025-05-01", "2025-05-02", "2025-05-09"}));
  const auto& may2 = layout.weeks[0].days[1];
  ASSERT_EQ(may2.blocks.size(), 1u);
  EXPECT_EQ(may2.blocks[0].item.objUuid, "a");
  ASSERT_EQ(may2.allDay.size(), 1u);
  EXPECT_EQ(may2.allDay[0].objUuid, "b");
  EXPECT_EQ(layout.weeks[0].days[2].allDay[0].objUuid, "far");
}

TEST(TripCalendarLayout, BlocksAndHourWindow) {
  struct Case {
    const char* name;
    TripItem item;
    bool onLastDay;
    std::vector<std::pair<int, int>> firstDay, secondDay;
    int h0, h1;
  };
  // Times are "h:mm AM/PM". In the overnight case the flight is split at midnight: 1320 to 1440 on
  // the first day and 0 to 360 on the next. When the start is on the last day the tail is dropped.
  // A check-in draws only a 45-minute block at its start (900 to 945). An equal start and end is
  // taken as a full 24 hours across midnight. A missing end also gives 45 minutes, running past
  // 1440 without a split. Overnight blocks widen the window to 0 to 24, and the two short cases
  // get an 8-hour window. Text in 24-hour form makes no block.
  const Case cases[] = {
      {"overnight", timed("f", "10:00 PM", "6:00 AM", "flight"), false, {{1320, 1440}}, {{0, 360}}, 0, 24},
      {"overnight on the last day", timed("f", "10:00 PM", "6:00 AM", "flight"), true, {}, {{1320, 1440}}, 0, 24},
      {"check-in", timed("h", "3:00 PM", "11:00 AM", "lodging-checkin"), false, {{900, 945}}, {}, 0, 24},
      {"morning", timed("m", "9:00 AM", "10:30 AM"), false, {{540, 630}}, {}, 8, 16},
      {"late", timed("l", "10:00 PM", "11:30 PM"), false, {{1320, 1410}}, {}, 16, 24},
      {"same start and end", timed("s", "10:00 AM", "10:00 AM"), false, {{600, 1440}}, {{0, 600}}, 0, 24},
      {"no end", timed("n", "11:30 PM", ""), false, {{1410, 1455}}, {}, 16, 24},
      {"24-hour text", timed("t", "18:20", "19:00"), false, {}, {}, 7, 19},
  };
  for (const auto& c : cases) {
    TCL::DayItems days{{c.onLastDay ? "2025-05-02" : "2025-05-01", {c.item}}};
    auto layout = TCL::layout("x", "2025-05-01", "2025-05-02", days);
    ASSERT_EQ(layout.dayCount(), 2) << c.name;
    EXPECT_EQ(spans(layout.weeks[0].days[0]), c.firstDay) << c.name;
    EXPECT_EQ(spans(layout.weeks[0].days[1]), c.secondDay) << c.name;
    EXPECT_EQ(std::make_pair(layout.h0, layout.h1), std::make_pair(c.h0, c.h1)) << c.name;
  }

  // The unparsed "18:20" item goes to the all-day list instead of the blocks.
  auto allDay = TCL::layout("x", "2025-05-01", "", {{"2025-05-01", {timed("t", "18:20", "")}}});
  EXPECT_EQ(allDay.weeks[0].days[0].allDay.size(), 1u);

  // Seq 4 shows in the ids as uuid:seq:part. The carried-over 0 to 360 part overlaps g (300 to
  // 420), so g takes lane 1 of 2.
  auto overnight = TCL::layout("x", "2025-05-01", "2025-05-02",
                               {{"2025-05-01", {timed("f", "10:00 PM", "6:00 AM", "flight", 4)}},
                                {"2025-05-02", {timed("g", "5:00 AM", "7:00 AM")}}});
  const auto& second = overnight.weeks[0].days[1];
  ASSERT_EQ(second.blocks.size(), 2u);
  EXPECT_EQ(second.blocks[0].id(), "f:4:cont") << "the carried-over part comes first";
  EXPECT_TRUE(second.blocks[0].continued);
  EXPECT_EQ(overnight.weeks[0].days[0].blocks[0].id(), "f:4:head");
  EXPECT_EQ(second.blocks[1].lane, 1);
  EXPECT_EQ(second.blocks[1].lanes, 2);
}

TEST(TripCalendarLayout, Lanes) {
  // Builds a bare block with only start and end minutes, which is all that assignLanes looks at
  // here.
  auto block = [](int s, int e) { return TCL::Block{TripItem{}, s, e, false}; };
  // Blocks come back sorted by start. Blocks that only touch (one ends at 600, the other starts at
  // 600) do not overlap, so each is alone in lane 0 of 1.
  auto touching = TCL::assignLanes({block(600, 660), block(540, 600)});
  EXPECT_EQ(touching[0].startMin, 540);
  for (const auto& b : touching) EXPECT_EQ(std::make_pair(b.lane, b.lanes), std::make_pair(0, 1));

  // Sorted by start: 540, 541, 545, 550, 555, all overlapping. Lanes stop at three, so the fourth
  // and fifth blocks share lane 2, and every block reports 3 lanes.
  auto five = TCL::assignLanes({block(540, 600), block(545, 600), block(550, 600), block(555, 600), block(541, 560)});
  std::vector<int> lanes;
  for (const auto& b : five) {
    lanes.push_back(b.lane);
    EXPECT_EQ(b.lanes, 3);
  }
  EXPECT_EQ(lanes, (std::vector<int>{0, 1, 2, 2, 2}));
  EXPECT_EQ(five[1].startMin, 541);

  // 630 to 660 no longer overlaps 540 to 600, but the group is still open through 570 to 720, so
  // it takes lane 2 instead of reusing lane 0.
  auto notReused = TCL::assignLanes({block(540, 600), block(570, 720), block(630, 660)});
  EXPECT_EQ(notReused[2].lane, 2) << "lanes are not reused inside a group";
  EXPECT_TRUE(TCL::assignLanes({}).empty());
}

TEST(TripCalendarLayout, Metrics) {
  // The metrics use 48 points per hour: 8 hours make 384. y(570) = (570 − 480) / 60 × 48 = 72.
  // Minutes before h0 clamp to 0, but 1200 gives (1200 − 480) × 0.8 = 576.
  TCL::Layout l;
  l.h0 = 8;
  l.h1 = 16;
  EXPECT_EQ(l.hourCount(), 8);
  EXPECT_DOUBLE_EQ(l.gridHeight(), 384.0);
  EXPECT_DOUBLE_EQ(l.y(0), 0.0);
  EXPECT_DOUBLE_EQ(l.y(9 * 60 + 30), 72.0);
  EXPECT_DOUBLE_EQ(l.y(20 * 60), 576.0) << "no clamp below the grid";
  // A block inside the window is sized by its length. A block wholly outside still gets 18. The
  // block from 900 to 1440 is clipped to 960 (60 minutes), giving 48.
  EXPECT_DOUBLE_EQ(l.height(TCL::Block{TripItem{}, 480, 540}), 48.0);
  EXPECT_DOUBLE_EQ(l.height(TCL::Block{TripItem{}, 0, 120}), 18.0) << "outside the window";
  EXPECT_DOUBLE_EQ(l.height(TCL::Block{TripItem{}, 900, 1440}), 48.0);
  EXPECT_EQ(l.hourLabels().front(), "8am");
  EXPECT_EQ(l.hourLabels().size(), 8u);

  // Hour 0 and hour 24 both read "12am" and noon reads "12pm".
  const std::pair<int, const char*> labels[] = {{0, "12am"}, {12, "12pm"}, {13, "1pm"}, {24, "12am"}, {11, "11am"}};
  for (const auto& [h, label] : labels) EXPECT_EQ(TCL::hourLabel(h), label);

  EXPECT_EQ(TCL::columns(1, 7), 2);
  EXPECT_EQ(TCL::columns(9, 7), 5);
  EXPECT_EQ(TCL::columns(4, 3), 3);
  EXPECT_EQ(TCL::columns(4, 0), 1);

  struct Width {
    int c, n;
    double w;
  };
  const Width widths[] = {{4, 2, 480}, {2, 5, 600}, {1, 1, 480}, {5, 9, 240}, {7, 9, 240}, {7, 3, 400}, {7, 0, 480}};
  // The 1200 and 100 passed in are fixed across the cases, so the expected widths come from the
  // column and day counts alone.
  for (const auto& w : widths) EXPECT_DOUBLE_EQ(TCL::columnWidth(w.c, w.n, 1200, 100), w.w) << w.c << "/" << w.n;
  EXPECT_DOUBLE_EQ(TCL::columnWidth(1, 1, 1200, 600), 600) << "the cap never goes below the minimum";
}

TEST(TripCalendarLayout, TonesAndMinutes) {
  using T = TCL::Tone;
  // Kinds are matched exactly, so "Flight" falls through to plain like an unknown kind. The
  // check-in and check-out kinds share success, and rail and car-dropoff share info.
  const std::pair<const char*, T> tones[] = {{"flight", T::accent},
                                             {"lodging-checkin", T::success},
                                             {"lodging-checkout", T::success},
                                             {"rail", T::info},
                                             {"car-dropoff", T::info},
                                             {"restaurant", T::warn},
                                             {"lodging", T::plain},
                                             {"Flight", T::plain}};
  for (const auto& [kind, tone] : tones) EXPECT_EQ(TCL::tone(timed("x", "", "", kind)), tone) << kind;
  EXPECT_EQ(enumFromRaw<TCL::Tone>("danger"), T::danger);
  EXPECT_FALSE(enumFromRaw<TCL::Tone>("Danger"));

  // 6:20 PM becomes 18 × 60 + 20 = 1100. A 24-hour string or an empty one gives none, which is why
  // "18:20" items end up all-day.
  EXPECT_EQ(TCL::minuteOfDay("6:20 PM"), 1100);
  EXPECT_FALSE(TCL::minuteOfDay("18:20"));
  EXPECT_FALSE(TCL::minuteOfDay(""));
}

}  // namespace
}  // namespace wendlow
