/*
 * Checks how decision records decode from and encode to JSON: enum wire values and labels,
 * fallbacks for wrong-typed fields, which keys are required, and the lookups a decision offers
 * over its options and tallies. enumFromRaw is strict and returns nullopt for unknown or
 * differently cased text, while JSON decoding of the same enums falls back to a default case. A
 * malformed optional field gets its default and a bad element in a nested list empties that list.
 * A missing required key fails the whole decode, and decodeFailure reports the path to it.
 */
#include "WendlowKit/Planning/Decisions.h"

#include <gtest/gtest.h>

#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

using testing::decodeFailure;
using testing::encodedObject;
using testing::roundTrip;

// Decisions must compare and hash by value so the equality and round-trip checks below compile.
static_assert(std::equality_comparable<WLDecision> && HashableRecord<WLDecision>);

// Decodes a decision from the two required keys plus extra, which must begin with a comma when
// given; the empty default yields the bare decision.
WLDecision decision(const std::string& extra = "") {
  return decodeJson<WLDecision>(R"({"id":"d","title":"Where to eat")" + extra + "}");
}

TEST(DecisionMethodAndStatus, WireValuesLabelsAndLenientDecoding) {
  EXPECT_EQ(rawValue(DecisionMethod::clientSelects), "client_selects");
  EXPECT_EQ(label(DecisionMethod::threshold), "First option to reach enough approvals wins");
  EXPECT_EQ(label(DecisionMethod::nonBinding), "A straw poll, nothing is decided");
  EXPECT_EQ(enumFromRaw<DecisionMethod>("non_binding"), DecisionMethod::nonBinding);
  // Raw lookup is exact, so a capitalised wire value gives nullopt rather than a case.
  EXPECT_EQ(enumFromRaw<DecisionMethod>("Threshold"), std::nullopt);
  EXPECT_EQ(enumFromRaw<DecisionStatus>("cancelled"), DecisionStatus::cancelled);
  EXPECT_EQ(enumFromRaw<DecisionStatus>("closed"), std::nullopt);

  // JSON decoding is lenient where enumFromRaw is not: an unknown method string becomes
  // ownerDecides and an unknown status becomes open, but a non-string value still throws.
  EXPECT_EQ(decodeJson<DecisionMethod>(R"("majority")"), DecisionMethod::ownerDecides);
  EXPECT_EQ(decodeJson<DecisionStatus>(R"("closed")"), DecisionStatus::open);
  EXPECT_THROW(decodeJson<DecisionMethod>("1"), DecodeError);
  EXPECT_EQ(decision(R"(,"method":"majority","status":"closed")").method, DecisionMethod::ownerDecides);
  // The numeric method falls back on its own while the valid status beside it is kept.
  EXPECT_EQ(decision(R"(,"method":3,"status":"resolved")").status, DecisionStatus::resolved);
}

TEST(WLDecision, FallbacksAndRequiredKeys) {
  auto bare = decision();
  // The bare decision shows every default: empty question, ownerDecides, threshold 2, open status,
  // three absent optional values, empty options and tallies, and a default ResolutionState.
  EXPECT_EQ(bare, (WLDecision{"d",
                              "Where to eat",
                              "",
                              DecisionMethod::ownerDecides,
                              2,
                              DecisionStatus::open,
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              {},
                              {},
                              ResolutionState{}}));
  // The string "3" is a type mismatch and keeps the default 2; only a number is taken.
  EXPECT_EQ(decision(R"(,"threshold":"3")").threshold, 2);
  EXPECT_EQ(decision(R"(,"threshold":3)").threshold, 3);
  EXPECT_EQ(decision(R"(,"state":[])").state, ResolutionState{});

  // Option b lacks its required title, so the options list drops to empty while the decision
  // itself still decodes.
  auto badOption = decision(R"(,"options":[{"id":"a","title":"A"},{"id":"b"}])");
  EXPECT_TRUE(badOption.options.empty()) << "one bad option empties the list, not the decision";
  // Inside a DecisionsResponse the same fault stays local to that decision's options, so the one
  // decision survives.
  auto list = decodeJson<DecisionsResponse>(R"({"decisions":[{"id":"d","title":"T","options":[{"id":"b"}]}]})");
  ASSERT_EQ(list.decisions.size(), 1u);

  // Every decision in the list is required in full: the second misses title and the failure path
  // names index 1 and the key.
  EXPECT_EQ(decodeFailure<DecisionsResponse>(R"({"decisions":[{"id":"d","title":"T"},{"id":"e"}]})"),
            "decisions[1].title");
  EXPECT_EQ(decodeFailure<DecisionsResponse>(R"({"decisions":[3]})"), "decisions[0]");
  EXPECT_EQ(decodeFailure<DecisionsResponse>("{}"), "decisions");

  // A null image_url and unknown keys decode to empty strings; the three texts between title and
  // the added_by value stay empty.
  auto option = decodeJson<DecisionOption>(R"({"id":"o","title":"Tapas","image_url":null,"added_by":"ann"})");
  EXPECT_EQ(option, (DecisionOption{"o", "Tapas", "", "", "", "ann"}));
  EXPECT_EQ(decodeFailure<DecisionOption>(R"({"id":"o"})"), "title");
}

TEST(WLDecision, TalliesAndResolution) {
  // up given as the text "2" falls back to 0, and voter b missing its value empties the whole
  // voters list.
  auto tally = decodeJson<OptionTally>(R"({"optionId":"o","up":"2","voters":[{"name":"a","value":1},{"name":"b"}]})");
  EXPECT_EQ(tally, (OptionTally{"o", 0, 0, 0, {}})) << "one bad voter empties the voters";
  EXPECT_EQ(decodeFailure<OptionTally>(R"({"up":1})"), "optionId");

  // leader 5 is not text and becomes absent, and tied "no" falls back to false, while the valid
  // texts are kept.
  auto state = decodeJson<ResolutionState>(R"({"leader":5,"tied":"no","autoWinner":"o","summary":"o leads"})");
  EXPECT_EQ(state, (ResolutionState{std::nullopt, false, "o", "o leads"}));
  // Absent optionals write no key, while tied and summary are always written.
  auto o = encodedObject(ResolutionState{});
  EXPECT_FALSE(o.contains("leader"));
  EXPECT_FALSE(o.contains("autoWinner"));
  EXPECT_TRUE(o.contains("tied") && o.contains("summary"));
  // The top level is not lenient: a non-object throws.
  EXPECT_THROW(decodeJson<ResolutionState>("null"), DecodeError);
}

TEST(WLDecision, Lookups) {
  // The fixture holds duplicate option ids, two tallies for option a, an empty-named voter, voters
  // whose names differ only in letter case, and a tally for c without voters.
  auto d = decision(
      R"(,"chosen_option":"b","options":[{"id":"a","title":"A"},{"id":"b","title":"B"},{"id":"b","title":"B2"}],)"
      R"("tallies":[{"optionId":"a","up":1,"voters":[{"name":"","value":5},{"name":"Åsa","value":1},)"
      R"({"name":"ÅSA","value":-1}]},{"optionId":"a","up":9},{"optionId":"c"}])");
  ASSERT_TRUE(d.tally("a"));
  EXPECT_EQ(d.tally("a")->up, 1) << "the first of two tallies for one option";
  // tally matches ids exactly, so A finds nothing.
  EXPECT_FALSE(d.tally("A"));
  ASSERT_TRUE(d.chosen());
  // chosen returns the first option with id b, not the later duplicate titled B2.
  EXPECT_EQ(d.chosen()->title, "B");
  // A chosen_option with no matching option, or no chosen_option at all, gives no option.
  EXPECT_FALSE(decision(R"(,"chosen_option":"z","options":[{"id":"a","title":"A"}])").chosen());
  EXPECT_FALSE(decision().chosen());

  // åsa matches the voter Åsa with value 1, not the later ÅSA with -1.
  EXPECT_EQ(d.myVote("åsa", "a"), 1) << "names match ignoring letter case";
  EXPECT_EQ(d.myVote("", "a"), std::nullopt) << "an empty name finds nobody";
  // Option c has a tally but no voters and z has no tally; both give nullopt.
  EXPECT_EQ(d.myVote("Åsa", "c"), std::nullopt);
  EXPECT_EQ(d.myVote("Åsa", "z"), std::nullopt);
}

TEST(WLDecision, EncodingLeavesOutAbsentTexts) {
  // When absent, only the three optional texts are left out; every other field is always encoded,
  // and method uses its wire value.
  auto bare = decision();
  auto o = encodedObject(bare);
  for (const char* key : {"deadline", "chosen_option", "trip_uuid"}) EXPECT_FALSE(o.contains(key)) << key;
  for (const char* key : {"question", "method", "threshold", "status", "options", "tallies", "state"})
    EXPECT_TRUE(o.contains(key)) << key;
  EXPECT_EQ(o.at("method"), "owner_decides");

  // A decision with every field set must come back unchanged after encoding and decoding.
  auto full = decision(R"(,"question":"Q","method":"threshold","threshold":3,"status":"resolved","chosen_option":"a",)"
                       R"("deadline":"2025-06-01","trip_uuid":"T","options":[{"id":"a","title":"A","url":"u"}],)"
                       R"("tallies":[{"optionId":"a","up":2,"down":1,"score":1,"voters":[{"name":"ann","value":1}]}],)"
                       R"("state":{"leader":"a","tied":false,"summary":"a wins"})");
  EXPECT_EQ(roundTrip(full), full);
}

TEST(VoteResult, AnyObjectDecodes) {
  // Every VoteResult field has a fallback, so an empty object gives ok false, no tallies and no
  // state.
  auto empty = decodeJson<VoteResult>("{}");
  EXPECT_EQ(empty, (VoteResult{false, {}, std::nullopt}));
  auto r = decodeJson<VoteResult>(R"({"ok":true,"tallies":[{"optionId":"a","up":1}],"state":{"tied":true}})");
  EXPECT_TRUE(r.ok);
  ASSERT_EQ(r.tallies.size(), 1u);
  ASSERT_TRUE(r.state);
  EXPECT_TRUE(r.state->tied);
  // A state that is not an object leaves state absent instead of failing the decode.
  EXPECT_FALSE(decodeJson<VoteResult>(R"({"state":3,"tallies":[{}]})").state);
  EXPECT_FALSE(encodedObject(empty).contains("state"));
  // Only a non-object top level throws.
  EXPECT_THROW(decodeJson<VoteResult>("[]"), DecodeError);
}

}  // namespace
}  // namespace wendlow
