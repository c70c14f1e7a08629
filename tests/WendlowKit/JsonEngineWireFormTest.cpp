// The one-pass decoding engine against the document path on records decoded through a wire form
// (JsonEngineCheck.h).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonEngineCheck.h"
#include "WendlowKit/Glance/GlanceRecords.h"
#include "WendlowKit/Model/StayProposal.h"
#include "WendlowKit/Planning/TodoBoard.h"

namespace wendlow {
namespace {

using enginecheck::same;
using enginecheck::sameOverMutants;

// Records decoded through a wire form: lenient fields, counts and keys that fall back to values
// derived from the rest of the record, and elements that learn their place in the list.
const char* kStayProposal =
    R"({"nights":["2025-06-03","2025-06-04"],"checkout":"2025-06-05","city":"Porto","posture":"split",)"
    R"("postureWhy":"w","options":[{"key":"a","kind":"hotel","title":"A","detail":"d","why":"y","url":"u",)"
    R"("rank":2,"status":"held"},7,{"rank":1,"title":"B"},{},"s",{"key":"k","rank":1.0}]})";

const char* kTodoBoard =
    R"({"mine":{"slug":"mine","name":"My travel","items":[{"id":"t1","kind":"task","title":"Book","done":false,)"
    R"("severity":"critical","editable":true,"summary":" s ","stayProposal":{"city":"Porto","nights":["2025-06-03"],)"
    R"("options":[{"title":"X"},[],{"key":"q","rank":3}]}},{"id":"t2","done":true},{"title":"no id"}]},)"
    R"("others":[{"slug":"ana","name":"Ana","items":[{"id":"o1"}],"openCount":4},{"slug":"bo","items":"x"}],)"
    R"("badgeCount":3,"digest":"d1"})";

TEST(JsonEngine, WireFormRecordsMatchTheDocumentPath) {
  const WLTodoBoard board = decodeJson<WLTodoBoard>(kTodoBoard);
  EXPECT_EQ(board.mine.openCount, 1) << "a missing count is the number of open items";
  EXPECT_EQ(board.totalOpen, 5) << "a missing total is the sum of the lanes' counts";
  ASSERT_TRUE(board.mine.items.at(0).stayProposal);
  EXPECT_EQ(board.mine.items[0].stayProposal->options.size(), 2u);

  const WLStayProposal proposal = decodeJson<WLStayProposal>(kStayProposal);
  ASSERT_EQ(proposal.options.size(), 4u);
  EXPECT_EQ(proposal.options[0].title, "B");
  std::string shifted = kStayProposal;
  shifted.erase(shifted.find("7,"), 2);
  const WLStayProposal moved = decodeJson<WLStayProposal>(shifted);
  EXPECT_EQ(moved.options.at(0).title, "B");
  EXPECT_NE(moved.options[0].key, proposal.options[0].key) << "a keyless option's key follows its place in the list";
  EXPECT_EQ(decodeValue<WLStayProposal>(parseJson(shifted)), moved);

  // Text that ends inside records with a wire form leaves nothing of them behind for later decodes.
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(decodeJsonOrNone<WLTodoBoard>(R"({"mine":{"slug":"a","items":[{"id":"x","stayProposal":{)"));
  EXPECT_TRUE(coding::engine::pendingWireForms<WLTodoBoard>().empty());
  EXPECT_TRUE(coding::engine::pendingWireForms<WLTodoLane>().empty());
  EXPECT_TRUE(coding::engine::pendingWireForms<WLStayProposal>().empty());
  EXPECT_EQ(coding::engine::pendingElements<WLTodoItem>().size(), 0u);
  EXPECT_FALSE(Glance::decoded(R"({"generatedAt":1,"trips":[{"uuid":"u","travelers":["a",)"));
  EXPECT_EQ(coding::engine::pendingElements<GlanceTrip>().size(), 0u);
  EXPECT_EQ(coding::engine::pendingElements<std::string>().size(), 0u);

  sameOverMutants<WLStayProposal>(kStayProposal, 1);
  sameOverMutants<WLStayOption>(R"({"key":"a","kind":"hotel","title":"A","rank":2,"status":"held"})", 1);
  sameOverMutants<WLTodoBoard>(kTodoBoard, 1);
  sameOverMutants<WLTodoLane>(R"({"slug":"ana","name":"Ana","items":[{"id":"o1"},{"id":"o2","done":true}]})", 1);
}

}  // namespace
}  // namespace wendlow
