/*
 * Checks dream and dream-board records: DreamKind's raw values, symbols and lenient decoding,
 * fallbacks for wrong-typed fields, the share token, and filtering dreams by board on
 * DreamsResponse. Both records require id and title, and optional texts decode to empty strings
 * when missing or of the wrong type. In a DreamsResponse both lists are required and every element
 * must decode, so one bad dream fails the whole response with a path to the bad key.
 */
#include "WendlowKit/Planning/Dreams.h"

#include <gtest/gtest.h>

#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

using testing::decodeFailure;
using testing::encodedObject;
using testing::roundTrip;

// Boards and dreams compare and hash by value; DreamsResponse has no equality, so its test checks
// the lists it holds.
static_assert(std::equality_comparable<DreamBoard> && HashableRecord<DreamBoard>);
static_assert(std::equality_comparable<Dream> && HashableRecord<Dream>);
static_assert(!std::equality_comparable<DreamsResponse>);

// Decodes a dream with the required keys and, when kindJson is not null, a kind key with that JSON
// text as its value.
Dream dreamWithKind(const char* kindJson) {
  std::string text = R"({"id":"d","title":"T")";
  if (kindJson) text += std::string(R"(,"kind":)") + kindJson;
  return decodeJson<Dream>(text + "}");
}

TEST(DreamKind, RawValuesSymbolsAndLenientDecoding) {
  // There are six kinds from hotel to experience, and every raw value parses back to its own kind.
  ASSERT_EQ(allDreamKinds.size(), 6u);
  EXPECT_EQ(allDreamKinds.front(), DreamKind::hotel);
  EXPECT_EQ(allDreamKinds.back(), DreamKind::experience);
  for (DreamKind k : allDreamKinds) EXPECT_EQ(enumFromRaw<DreamKind>(rawValue(k)), k);
  EXPECT_EQ(symbol(DreamKind::route), "point.topleft.down.to.point.bottomright.curvepath");
  EXPECT_EQ(symbol(DreamKind::restaurant), "fork.knife");
  EXPECT_EQ(enumFromRaw<DreamKind>("Hotel"), std::nullopt) << "built in code, the raw value is exact";
  EXPECT_EQ(enumFromRaw<DreamKind>("castle"), std::nullopt);

  // JSON decoding ignores case, so VILLA gives villa, and an unknown string becomes place; a
  // number still throws.
  EXPECT_EQ(decodeJson<DreamKind>(R"("VILLA")"), DreamKind::villa);
  EXPECT_EQ(decodeJson<DreamKind>(R"("castle")"), DreamKind::place);
  EXPECT_THROW(decodeJson<DreamKind>("5"), DecodeError);

  struct Case {
    const char* kind;
    DreamKind expected;
  };
  // Inside a dream any unusable kind, whether unknown, numeric, null or missing, becomes place
  // instead of failing.
  for (const Case& c : {Case{R"("Hotel")", DreamKind::hotel}, Case{R"("castle")", DreamKind::place},
                        Case{"5", DreamKind::place}, Case{"null", DreamKind::place}, Case{nullptr, DreamKind::place},
                        Case{R"("experience")", DreamKind::experience}})
    EXPECT_EQ(dreamWithKind(c.kind).kind, c.expected) << (c.kind ? c.kind : "missing");
}

TEST(Dream, FallbacksAndRequiredKeys) {
  // A null source falls back to manual, a numeric board_id and a list of notes to empty, and the
  // missing kind to place.
  auto d = decodeJson<Dream>(R"({"id":"d1","title":"Riad","source":null,"board_id":7,"notes":["x"]})");
  EXPECT_EQ(d, (Dream{"d1", "", DreamKind::place, "Riad", "", "", "", "", "manual", ""}));

  auto full = decodeJson<Dream>(
      R"({"id":"d2","board_id":"b1","kind":"restaurant","title":"Noma","location":"Copenhagen",)"
      R"("image_url":"https://i","link_url":"https://l","notes":"n","source":"web","boardTitle":"Food","x":1})");
  // Unknown keys such as x are ignored.
  EXPECT_EQ(full, (Dream{"d2", "b1", DreamKind::restaurant, "Noma", "Copenhagen", "https://i", "https://l", "n", "web",
                         "Food"}));
  // Encoding uses the same keys as decoding, including board_id, image_url and boardTitle, and
  // writes kind as its raw value.
  auto o = encodedObject(full);
  EXPECT_EQ(o.at("kind"), "restaurant");
  EXPECT_EQ(o.at("board_id"), "b1");
  EXPECT_EQ(o.at("image_url"), "https://i");
  EXPECT_EQ(o.at("boardTitle"), "Food");
  EXPECT_EQ(roundTrip(full), full);

  // A null or numeric id fails at id just as a missing one does.
  EXPECT_EQ(decodeFailure<Dream>(R"({"id":"d"})"), "title");
  EXPECT_EQ(decodeFailure<Dream>(R"({"id":null,"title":"T"})"), "id");
  EXPECT_EQ(decodeFailure<Dream>(R"({"id":3,"title":"T"})"), "id");
  // A list top level fails as well; only the presence of a failure path is checked.
  EXPECT_TRUE(decodeFailure<Dream>("[]"));
}

TEST(DreamBoard, FallbacksShareTokenAndEncoding) {
  // dreamCount given as text falls back to 0, null previews to empty, and note false to an empty
  // string.
  auto b = decodeJson<DreamBoard>(R"({"id":"b","title":"Greece","dreamCount":"3","previews":null,"note":false})");
  EXPECT_EQ(b, (DreamBoard{"b", "Greece", "", "", std::nullopt, 0, {}}));
  // isShared needs a present, non-empty share token.
  EXPECT_FALSE(b.isShared());
  EXPECT_FALSE(encodedObject(b).contains("share_token")) << "an absent token writes no key";

  // One non-string preview empties the whole previews list.
  auto mixedPreviews = decodeJson<DreamBoard>(R"({"id":"b","title":"T","previews":["a",1]})");
  EXPECT_TRUE(mixedPreviews.previews.empty());

  // An empty token is kept as present yet does not count as shared; a numeric token becomes
  // absent.
  auto emptyToken = decodeJson<DreamBoard>(R"({"id":"b","title":"T","share_token":""})");
  EXPECT_EQ(emptyToken.shareToken, std::optional<std::string>(""));
  EXPECT_FALSE(emptyToken.isShared());
  EXPECT_FALSE(decodeJson<DreamBoard>(R"({"id":"b","title":"T","share_token":4})").shareToken);

  auto shared = decodeJson<DreamBoard>(
      R"({"id":"b","title":"T","note":"n","cover_url":"c","share_token":"s","dreamCount":4,"previews":["p","q"]})");
  EXPECT_TRUE(shared.isShared());
  EXPECT_EQ(shared, (DreamBoard{"b", "T", "n", "c", "s", 4, {"p", "q"}}));
  EXPECT_EQ(encodedObject(shared).at("cover_url"), "c");
  EXPECT_EQ(roundTrip(shared), shared);

  EXPECT_EQ(decodeFailure<DreamBoard>(R"({"id":"b"})"), "title");
}

TEST(DreamsResponse, ListsDecodeWholeAndFilterByBoard) {
  // Board ids compare exactly, so the dream on B1 is on another board, and a dream without
  // board_id is matched by the empty board id.
  auto r = decodeJson<DreamsResponse>(
      R"({"boards":[{"id":"b1","title":"One"}],"dreams":[{"id":"1","board_id":"b1","title":"A"},)"
      R"({"id":"2","board_id":"B1","title":"B"},{"id":"3","title":"C"},{"id":"4","board_id":"b1","title":"D"}]})");
  ASSERT_EQ(r.boards.size(), 1u);
  auto ids = [](const std::vector<Dream>& dreams) {
    std::vector<std::string> out;
    for (const Dream& d : dreams) out.push_back(d.id);
    return out;
  };
  EXPECT_EQ(ids(r.dreamsOn("b1")), (std::vector<std::string>{"1", "4"})) << "B1 is another board";
  EXPECT_EQ(ids(r.dreamsOn("")), (std::vector<std::string>{"3"}));
  EXPECT_TRUE(r.dreamsOn("zz").empty());

  auto empty = decodeJson<DreamsResponse>(R"({"boards":[],"dreams":[]})");
  EXPECT_TRUE(empty.boards.empty());
  EXPECT_TRUE(empty.dreams.empty());

  // Both lists are required, and so is every element in them, down to a single missing title.
  EXPECT_EQ(decodeFailure<DreamsResponse>(R"({"dreams":[]})"), "boards");
  EXPECT_EQ(decodeFailure<DreamsResponse>(R"({"boards":[]})"), "dreams");
  EXPECT_EQ(decodeFailure<DreamsResponse>(R"({"boards":[],"dreams":[{"id":"1","title":"A"},{"id":"2"}]})"),
            "dreams[1].title");
  EXPECT_EQ(decodeFailure<DreamsResponse>(R"({"boards":[{"id":"b"}],"dreams":[]})"), "boards[0].title");
}

}  // namespace
}  // namespace wendlow
