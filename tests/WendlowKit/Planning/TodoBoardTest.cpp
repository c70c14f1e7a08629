/*
 * Tests for the to-do board records: items, lanes and boards decode field by field and fall back
 * to defaults instead of failing, except where a value must be an id or an object. Lanes and
 * boards work out their open counts and totals when none are sent, and keep the ones that are.
 * Further tests cover an item's card line, moving a due date across every lane, round trips
 * through encoding, the badge numbers, and the exact raw texts of WLTodoVerdict.
 */
#include "WendlowKit/Planning/TodoBoard.h"
#include "WendlowKit/Planning/TodoVerdict.h"

#include <gtest/gtest.h>

#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

using testing::encodedObject;
using testing::roundTrip;

// Both records must compare and hash, checked at compile time.
static_assert(std::equality_comparable<WLTodoItem> && HashableRecord<WLTodoItem>);
static_assert(std::equality_comparable<WLTodoBoard> && HashableRecord<WLTodoBoard>);

// A default item with only its id and done flag set, for tests that only need counts or ids.
WLTodoItem item(std::string id, bool done = false) {
  WLTodoItem i;
  i.id = std::move(id);
  i.done = done;
  return i;
}

TEST(WLTodoItem, DecodesLenientlyFieldByField) {
  // An item with only an id gets every default: kind derived, empty texts, no summary, not done,
  // and "open" among its defaults. It is not critical.
  auto bare = decodeJson<WLTodoItem>(R"({"id":"a"})");
  EXPECT_EQ(bare, (WLTodoItem{"a", WLTodoKind::derived, "", "", std::nullopt, "", false, "", "", "open", false,
                              std::nullopt}));
  EXPECT_FALSE(bare.isCritical());

  // Each mistyped field falls back to its default on its own, so the result equals the bare item.
  auto mistyped = decodeJson<WLTodoItem>(
      R"({"id":"a","done":1,"editable":1,"title":5,"summary":7,"severity":null,"stayProposal":"x","tripUuid":[]})");
  EXPECT_EQ(mistyped, bare);

  auto full = decodeJson<WLTodoItem>(
      R"({"id":"b","kind":"task","title":"Book","detail":"d","summary":"s","dueDate":"2025-06-01","done":true,)"
      R"("tripUuid":"T1","tripName":"Rome","severity":"critical","editable":true,)"
      R"("stayProposal":{"city":"Porto","nights":["2025-06-03"]}})");
  EXPECT_EQ(full.kind, WLTodoKind::task);
  EXPECT_EQ(full.tripUUID, "T1");
  EXPECT_TRUE(full.isCritical());
  ASSERT_TRUE(full.stayProposal);
  EXPECT_EQ(full.stayProposal->city, "Porto");

  // The trip id is written under the key "tripUuid", not under the member's spelling.
  auto o = encodedObject(full);
  EXPECT_EQ(o.at("tripUuid"), "T1");
  EXPECT_FALSE(o.contains("tripUUID"));
  EXPECT_EQ(o.at("kind"), "task");
  // Kind is always written, even at its default, while an absent summary or stay proposal writes
  // no key.
  EXPECT_EQ(encodedObject(bare).at("kind"), "derived");
  EXPECT_FALSE(encodedObject(bare).contains("summary"));
  EXPECT_FALSE(encodedObject(bare).contains("stayProposal"));
  EXPECT_EQ(roundTrip(full), full);

  // Inside an item, an unknown, miscased, numeric or null kind becomes derived. Decoded on its
  // own, a kind is strict and throws.
  for (const char* kind : {R"("Task")", R"("todo")", "1", "null"})
    EXPECT_EQ(decodeJson<WLTodoItem>(std::string(R"({"id":"a","kind":)") + kind + "}").kind, WLTodoKind::derived)
        << kind;
  // The id is the one field that must be text: a number is not converted and throws.
  EXPECT_THROW(decodeJson<WLTodoItem>(R"({"id":5})"), DecodeError) << "a numeric id is not turned into text";
  EXPECT_THROW(decodeJson<WLTodoItem>("[]"), DecodeError);
  EXPECT_THROW(decodeJson<WLTodoKind>(R"("Task")"), DecodeError) << "on its own, the kind is strict";
  EXPECT_EQ(decodeJson<WLTodoKind>(R"("derived")"), WLTodoKind::derived);
}

TEST(WLTodoItem, CardLineAndMoreNotes) {
  struct Case {
    std::optional<std::string> summary;
    std::string detail;
    std::string cardLine;
    bool more;
  };
  // A summary that is not blank wins, trimmed; a blank or absent one falls back to the detail
  // exactly as written. There are more notes only when the detail, with its whitespace runs
  // collapsed, differs from the summary: "Pack  the\nbags" matches "Pack the bags" but not
  // "Packing". Em space, no-break space and paragraph separator count as whitespace too.
  const Case cases[] = {
      {std::nullopt, "Check in", "Check in", false},
      {"  \n  ", "Check in", "Check in", false},
      {"  Pack  ", "", "Pack", false},
      {"Pack the bags", "Pack  the\nbags", "Pack the bags", false},
      {"Packing", "Pack  the\nbags", "Packing", true},
      {std::nullopt, "  Check in\n", "  Check in\n", false},
      {"Pack the bags", "\u2003Pack\u00a0the bags\u2029", "Pack the bags", false},
      // Longer than any inline string buffer: the line must not point into a freed copy.
      {"  " + std::string(300, 'p') + "  ", "", std::string(300, 'p'), false},
  };
  for (const Case& c : cases) {
    WLTodoItem i = item("x");
    i.summary = c.summary;
    i.detail = c.detail;
    EXPECT_EQ(i.cardLine(), c.cardLine) << c.detail;
    EXPECT_EQ(i.hasMoreNotes(), c.more) << c.detail;
  }
}

TEST(WLTodoLane, SkipsBadItemsAndCountsOpenOnes) {
  // Entries with no id or that are not objects are dropped, not fatal. With no count sent, the
  // open count is worked out: A's done of 1 reads as false and B is done, giving 1. The lane's id
  // is its slug.
  auto lane = decodeJson<WLTodoLane>(
      R"({"slug":"ann","name":"Ann","items":[{"id":"A","done":1},{"title":"no id"},5,{"id":"B","done":true}]})");
  ASSERT_EQ(lane.items.size(), 2u);
  EXPECT_EQ(lane.items[0].id, "A");
  EXPECT_EQ(lane.items[1].id, "B");
  EXPECT_EQ(lane.openCount, 1) << "A's done of 1 reads as false";
  EXPECT_EQ(lane.id(), "ann");

  EXPECT_EQ(decodeJson<WLTodoLane>(R"({"items":[{"id":"A"}],"openCount":9})").openCount, 9) << "sent counts stand";
  // A count sent as text is ignored and recomputed from the items.
  EXPECT_EQ(decodeJson<WLTodoLane>(R"({"items":[{"id":"A"}],"openCount":"9"})").openCount, 1);
  // When items is not an array, the lane decodes as slug "mine" with no name, no items and a count
  // of 0.
  auto bare = decodeJson<WLTodoLane>(R"({"items":{"id":"A"}})");
  EXPECT_EQ(bare, (WLTodoLane{"mine", "", {}, 0}));

  // make counts the undone items (a and c gives 2) unless a count is passed, and a passed 0
  // stands.
  EXPECT_EQ(WLTodoLane::make("s", "n", {item("a"), item("b", true), item("c")}).openCount, 2);
  EXPECT_EQ(WLTodoLane::make("s", "n", {item("a")}, 0).openCount, 0);
}

TEST(WLTodoBoard, FallbacksAndTotals) {
  // A board without a readable mine lane uses the fallback lane named "My travel".
  auto noMine = decodeJson<WLTodoBoard>("{}");
  EXPECT_EQ(noMine, WLTodoBoard::empty());
  EXPECT_EQ(noMine.mine.name, "My travel");
  EXPECT_EQ(decodeJson<WLTodoBoard>(R"({"mine":3})").mine, WLTodoLane::fallbackMine());

  // A single entry among the others that is not an object drops the whole list, not just that
  // entry.
  auto nullLane =
      decodeJson<WLTodoBoard>(R"({"mine":{"items":[{"id":"m"}]},"others":[{"slug":"x","items":[{"id":"o"}]},null]})");
  EXPECT_TRUE(nullLane.others.empty()) << "a lane that is not an object empties the list";
  EXPECT_EQ(nullLane.totalOpen, 1) << "the total of mine alone";
  EXPECT_EQ(nullLane.mine.name, "") << "a readable mine keeps its own (empty) name";

  // With no total sent, the total adds up every lane's count: mine 1, x 4 (sent) and y 1 give 6. A
  // badge sent as text reads as 0 and a numeric digest reads as absent.
  auto sum = decodeJson<WLTodoBoard>(
      R"({"mine":{"items":[{"id":"m"}]},"others":[{"slug":"x","openCount":4},{"slug":"y","items":[{"id":"o"}]}],)"
      R"("badgeCount":"2","digest":5})");
  EXPECT_EQ(sum.others.size(), 2u);
  EXPECT_EQ(sum.totalOpen, 6);
  EXPECT_EQ(sum.badgeCount, 0);
  EXPECT_FALSE(sum.digest);

  auto sent = decodeJson<WLTodoBoard>(
      R"({"mine":{"items":[{"id":"a"},{"id":"b"}]},"totalOpen":7,"badgeCount":3,"digest":"Two to do"})");
  EXPECT_EQ(sent.totalOpen, 7) << "a sent total stands even when the lanes disagree";
  EXPECT_EQ(sent.badgeCount, 3);
  EXPECT_EQ(sent.digest, std::optional<std::string>("Two to do"));

  EXPECT_THROW(decodeJson<WLTodoBoard>("[]"), DecodeError);
  // make sums the lanes when no total is given: one open item in each of two lanes gives 2.
  EXPECT_EQ(WLTodoBoard::make(WLTodoLane::make("mine", "M", {item("a")}), {WLTodoLane::make("o", "O", {item("b")})},
                              std::nullopt, 0, std::nullopt)
                .totalOpen,
            2);
}

TEST(WLTodoBoard, LanesEmptinessAndMovingDue) {
  EXPECT_TRUE(WLTodoBoard::empty().isEmpty());
  // empty() hands back the same object every time.
  EXPECT_EQ(&WLTodoBoard::empty(), &WLTodoBoard::empty());
  // Emptiness looks at items only, so sent counts of 5 do not make a board non-empty.
  WLTodoBoard countsOnly{WLTodoLane::make("mine", "M", {}, 3), {WLTodoLane::make("o", "O", {}, 2)}, 5, 5, {}};
  EXPECT_TRUE(countsOnly.isEmpty()) << "counts without items are still empty";

  // Item "a" is in both mine and lane y, so moving its due date must reach both.
  WLTodoBoard board = WLTodoBoard::make(
      WLTodoLane::make("mine", "M", {item("a"), item("b")}),
      {WLTodoLane::make("x", "X", {item("c")}), WLTodoLane::make("y", "Y", {item("a")})}, std::nullopt, 4, "d");
  EXPECT_FALSE(board.isEmpty());
  // lanes() puts mine first, then the others in their sent order.
  auto lanes = board.lanes();
  ASSERT_EQ(lanes.size(), 3u);
  EXPECT_EQ(lanes[0].slug, "mine");
  EXPECT_EQ(lanes[2].slug, "y");

  // movingDue changes the due date of every item with that id and leaves counts, badge and digest
  // alone. An unknown id gives back a board equal to the original.
  WLTodoBoard moved = board.movingDue("a", "2025-07-01");
  EXPECT_EQ(moved.mine.items[0].dueDate, "2025-07-01");
  EXPECT_EQ(moved.others[1].items[0].dueDate, "2025-07-01");
  EXPECT_EQ(moved.mine.items[1].dueDate, "");
  EXPECT_EQ(moved.others[0].items[0].dueDate, "");
  EXPECT_EQ(moved.totalOpen, board.totalOpen);
  EXPECT_EQ(moved.mine.openCount, board.mine.openCount);
  EXPECT_EQ(moved.badgeCount, 4);
  EXPECT_EQ(moved.digest, board.digest);
  EXPECT_EQ(board.movingDue("zz", "2025-07-01"), board);
}

TEST(WLTodoBoard, EncodedBoardsDecodeEqual) {
  // Covers a nested stay proposal with options, a done item in another lane, and every board-level
  // key, so the round trip exercises each encoder.
  const char* text =
      R"({"mine":{"slug":"mine","name":"Mine","items":[{"id":"a","kind":"task","tripUuid":"T","summary":"s",)"
      R"("stayProposal":{"city":"Porto","options":[{"key":"k","rank":1}]}}],"openCount":1},)"
      R"("others":[{"slug":"o","name":"O","items":[{"id":"b","done":true}]}],"totalOpen":1,"badgeCount":2,"digest":"d"})";
  auto board = decodeJson<WLTodoBoard>(text);
  EXPECT_EQ(roundTrip(board), board);
  EXPECT_EQ(encodedObject(board).at("mine").at("items").at(0).at("tripUuid"), "T");
  EXPECT_FALSE(encodedObject(WLTodoBoard::empty()).contains("digest"));
}

TEST(WLTodoBadge, NumbersFallBackToZero) {
  // Each badge number falls back to 0 on its own when it is not a number or is missing; only a
  // non-object fails.
  EXPECT_EQ(decodeJson<WLTodoBadge>(R"({"badge":"3","open":4})"), (WLTodoBadge{0, 4}));
  EXPECT_EQ(decodeJson<WLTodoBadge>("{}"), (WLTodoBadge{0, 0}));
  EXPECT_THROW(decodeJson<WLTodoBadge>("[1,2]"), DecodeError);
}

// Verdict raw texts match exactly: a change of case, a different word, empty text or a trailing
// space is rejected.
TEST(WLTodoVerdict, RawTextsAreExact) {
  for (WLTodoVerdict v : {WLTodoVerdict::done, WLTodoVerdict::dismissed, WLTodoVerdict::snoozed, WLTodoVerdict::open})
    EXPECT_EQ(todoVerdictFromRaw(rawValue(v)), v);
  EXPECT_EQ(rawValue(WLTodoVerdict::snoozed), "snoozed");
  for (const char* other : {"Done", "snooze", "", "open "}) EXPECT_EQ(todoVerdictFromRaw(other), std::nullopt) << other;
}

}  // namespace
}  // namespace wendlow
