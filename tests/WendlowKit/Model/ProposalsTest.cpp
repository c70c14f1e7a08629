/*
 * Checks the proposal records that a reply is decoded into, built from two JSON helpers: itemJson
 * writes a complete proposed item and can drop or replace one key, and proposalJson wraps one such
 * item in a full proposal. Decoding is strict through every nested level, so one bad key fails the
 * whole reply at its path. The tests then cover round trips with stable hashes, question and flag
 * look-ups, the string identities, floating-point equality and the optional keys of the photo and
 * commit replies.
 */
#include <gtest/gtest.h>

#include <limits>

#include "WendlowKit/Model/Proposals.h"
#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

// Every proposal part is comparable and hashable, while the three reply wrappers are neither.
static_assert(std::equality_comparable<ProposedField> && HashableRecord<ProposedField>);
static_assert(std::equality_comparable<ProposedWhen> && HashableRecord<ProposedWhen>);
static_assert(std::equality_comparable<ProposedItem> && HashableRecord<ProposedItem>);
static_assert(std::equality_comparable<ProposalQuestion> && HashableRecord<ProposalQuestion>);
static_assert(std::equality_comparable<ProposalFlag> && HashableRecord<ProposalFlag>);
static_assert(std::equality_comparable<Proposal> && HashableRecord<Proposal>);
static_assert(!std::equality_comparable<ProposalList> && !HashableRecord<ProposalList>);
static_assert(!std::equality_comparable<PhotoIngestResponse> && !HashableRecord<PhotoIngestResponse>);
static_assert(!std::equality_comparable<ProposalCommitResponse> && !HashableRecord<ProposalCommitResponse>);

// kField carries only the required stated and confidence, so its value is absent; kWhen carries
// only yearStated and a whole-number confidence.
constexpr const char* kField = R"({"stated":true,"confidence":0.9})";
constexpr const char* kWhen = R"({"yearStated":false,"confidence":1})";

/// A proposed item with every key; `replace` swaps one key's value, `drop` leaves one key out.
std::string itemJson(const std::string& drop = "", const std::string& replaceKey = "", const std::string& value = "") {
  // The pairs keep the key order of the written object; fields that need no detail reuse kField
  // and kWhen.
  const std::pair<std::string, std::string> keys[] = {
      {"kind", R"("flight")"},
      {"title", R"({"value":"TP 201","stated":true,"confidence":0.95})"},
      {"start", R"({"date":"2026-05-01","yearStated":true,"time":"18:20","clock12":"6:20","meridiem":"PM",)"
                R"("tz":"America/New_York","confidence":0.8})"},
      {"end", kWhen},
      {"location", kField},
      {"confirmation", R"({"value":"ABC123","stated":true,"confidence":1})"},
      {"travelers", R"(["Ann","Bo"])"},
      {"airline", kField},
      {"flightNumber", kField},
      {"originCode", kField},
      {"originName", kField},
      {"destCode", kField},
      {"destName", kField},
      {"notes", R"("")"},
  };
  std::string out = "{";
  for (const auto& [key, v] : keys) {
    if (key == drop) continue;
    // out starts as "{", so a comma goes before every written key but the first, including when
    // the first key is dropped.
    if (out.size() > 1) out += ',';
    out += '"' + key + "\":" + (key == replaceKey ? value : v);
  }
  return out + "}";
}

// `more` is spliced in before the closing brace and so must begin with a comma. The questions put
// one for item 1 between two for item 0, and both flags share item 0 and "airline", which the
// look-up test relies on.
std::string proposalJson(const std::string& more = "") {
  return R"({"id":"p1","source":"mail","status":"open","tripName":"Lisbon","items":[)" + itemJson() +
         R"(],"createdAt":"2026-05-01","questions":[)"
         R"({"itemIndex":0,"leg":"out","kind":"seat","ask":"Which seat?","options":["3A","3B"]},)"
         R"({"itemIndex":1,"leg":"","kind":"time","ask":"When?","options":[]},)"
         R"({"itemIndex":0,"leg":"back","kind":"seat","ask":"And back?","options":[]}],)"
         R"("flags":[{"itemIndex":0,"field":"airline","value":"TAP","confidence":0.4},)"
         R"({"itemIndex":0,"field":"airline","value":"TAP Air","confidence":0.3}],"committable":false)" +
         more + "}";
}

using testing::decodeFailurePath;

TEST(Proposal, DecodesAndRoundTrips) {
  // A null costUsd reads as absent, and tripUuid, never sent, stays absent too.
  const auto p = decodeJson<Proposal>(proposalJson(R"(,"costUsd":null,"assignee":"Ann")"));
  EXPECT_FALSE(p.costUsd);
  EXPECT_FALSE(p.tripUuid);
  EXPECT_EQ(p.assignee, "Ann");
  ASSERT_EQ(p.items.size(), 1u);
  const ProposedItem& item = p.items[0];
  EXPECT_EQ(item.title.value, "TP 201");
  EXPECT_FALSE(item.location.value);
  EXPECT_EQ(item.start.meridiem, "PM");
  EXPECT_FALSE(item.end.date);
  EXPECT_FALSE(item.end.tz);
  EXPECT_EQ(item.end.confidence, 1.0) << "a whole JSON number reads as a double";

  // The round trip keeps equality and the hash, and the absent costUsd is not written.
  const auto back = decodeJson<Proposal>(encodeJson(p));
  EXPECT_EQ(back, p);
  EXPECT_EQ(hashOf(back), hashOf(p));
  EXPECT_FALSE(encodeValue(p).as_object().contains("costUsd"));

  // Empty arrays and strings are valid, and a fractional costUsd is kept as sent.
  const auto empty = decodeJson<Proposal>(
      R"({"id":"p","source":"s","status":"s","tripName":"","items":[],"createdAt":"","questions":[],"flags":[],)"
      R"("committable":true,"costUsd":0.25})");
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(empty.costUsd, 0.25);
}

TEST(Proposal, BrokenPartsFailTheWholeReply) {
  struct Case {
    std::string json;
    const char* path;
  };
  // Wraps one item in a ProposalList so each path shows both levels, as in
  // "items[0].items[0].end".
  const auto list = [](const std::string& item) {
    return R"({"items":[{"id":"p","source":"s","status":"s","tripName":"","items":[)" + item +
           R"(],"createdAt":"","questions":[],"flags":[],"committable":true}]})";
  };
  // notes is required even though the full item sends it empty, each proposed field needs stated
  // and a numeric confidence, and a null title or a null traveler fails at its own path.
  const Case cases[] = {
      {list(itemJson("end")), "items[0].items[0].end"},
      {list(itemJson("notes")), "items[0].items[0].notes"},
      {list(itemJson("", "airline", R"({"confidence":0.5})")), "items[0].items[0].airline.stated"},
      {list(itemJson("", "airline", R"({"stated":true})")), "items[0].items[0].airline.confidence"},
      {list(itemJson("", "airline", R"({"stated":true,"confidence":"high"})")), "items[0].items[0].airline.confidence"},
      {list(itemJson("", "airline", R"({"stated":true,"confidence":0.5,"value":7})")),
       "items[0].items[0].airline.value"},
      {list(itemJson("", "end", R"({"confidence":1})")), "items[0].items[0].end.yearStated"},
      {list(itemJson("", "end", R"({"yearStated":true})")), "items[0].items[0].end.confidence"},
      {list(itemJson("", "title", "null")), "items[0].items[0].title"},
      {list(itemJson("", "travelers", R"(["Ann",null])")), "items[0].items[0].travelers[1]"},
      {R"({"items":[{"id":"p","source":"s","status":"s","tripName":"","items":[],"createdAt":"",)"
       R"("questions":[],"committable":true}]})",
       "items[0].flags"},
      {R"({"items":[{"id":"p","source":"s","status":"s","tripName":"","items":[],"createdAt":"",)"
       R"("questions":[{"itemIndex":1.5,"leg":"","kind":"","ask":"","options":[]}],"flags":[],"committable":true}]})",
       "items[0].questions[0].itemIndex"},
      {R"({"items":null})", "items"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeFailurePath([&] { decodeJson<ProposalList>(c.json); }), c.path) << c.json;

  // itemIndex must be whole-valued, so 2.0 is read as 2 where 1.5 failed above.
  EXPECT_EQ(decodeJson<ProposalQuestion>(R"({"itemIndex":2.0,"leg":"","kind":"","ask":"","options":[]})").itemIndex, 2);
}

TEST(Proposal, LookUps) {
  const auto p = decodeJson<Proposal>(proposalJson());
  // questionsForItem keeps the reply order, skipping the item 1 question that sits between the two
  // for item 0.
  auto forZero = p.questionsForItem(0);
  ASSERT_EQ(forZero.size(), 2u);
  EXPECT_EQ(forZero[0].ask, "Which seat?");
  EXPECT_EQ(forZero[1].ask, "And back?");
  EXPECT_TRUE(p.questionsForItem(7).empty());

  // flag returns the first match, and both the index and the field name must match exactly.
  auto flag = p.flag(0, "airline");
  ASSERT_TRUE(flag);
  EXPECT_EQ(flag->value, "TAP") << "the first of two matching flags";
  EXPECT_FALSE(p.flag(0, "Airline"));
  EXPECT_FALSE(p.flag(1, "airline"));
}

TEST(Proposal, Identities) {
  ProposalQuestion a{3, "out", "seat", "Which seat?", {"3A"}};
  ProposalQuestion b{3, "out", "seat", "Pick a seat", {}};
  // id joins itemIndex, leg and kind with "|", leaving out ask and options; the parts are not
  // escaped, so leg "a|b" with an empty kind gives "-12|a|b|".
  EXPECT_EQ(a.id(), "3|out|seat");
  EXPECT_EQ(a.id(), b.id()) << "the texts take no part in the identity";
  EXPECT_NE(a, b);
  EXPECT_EQ((ProposalQuestion{-12, "a|b", "", "", {}}.id()), "-12|a|b|");
  EXPECT_EQ((ProposalFlag{0, "airline", "TAP", 0.5}.id()), "0|airline");
}

TEST(Proposal, ConfidencesCompareAsNumbers) {
  // Equality and hashing follow numeric comparison: +0.0 and -0.0 are equal with equal hashes, and
  // NaN is unequal even to itself.
  ProposedField plus{std::nullopt, true, 0.0};
  ProposedField minus{std::nullopt, true, -0.0};
  EXPECT_EQ(plus, minus);
  EXPECT_EQ(hashOf(plus), hashOf(minus));
  ProposedField nan{std::nullopt, true, std::numeric_limits<double>::quiet_NaN()};
  EXPECT_NE(nan, nan);
  EXPECT_THROW(encodeJson(nan), EncodeError) << "a non-finite confidence is never written";
  EXPECT_NE(plus, (ProposedField{std::string(""), true, 0.0})) << "an absent value differs from an empty one";
}

TEST(PhotoAndCommitReplies, OptionalKeys) {
  // A null proposal reads as absent, and encoding writes back only ok.
  const auto bare = decodeJson<PhotoIngestResponse>(R"({"ok":false,"proposal":null})");
  EXPECT_FALSE(bare.ok);
  EXPECT_FALSE(bare.proposalId);
  EXPECT_FALSE(bare.itemCount);
  EXPECT_FALSE(bare.isItinerary);
  EXPECT_FALSE(bare.refusalReason);
  EXPECT_FALSE(bare.costUsd);
  EXPECT_FALSE(bare.error);
  EXPECT_FALSE(bare.proposal);
  EXPECT_EQ(encodeJson(bare), R"({"ok":false})");

  const auto photo =
      decodeJson<PhotoIngestResponse>(R"({"ok":true,"itemCount":2,"costUsd":0.01,"proposal":)" + proposalJson() + "}");
  EXPECT_EQ(photo.itemCount, 2);
  ASSERT_TRUE(photo.proposal);
  EXPECT_EQ(photo.proposal->id, "p1");
  EXPECT_EQ(decodeFailurePath([] { decodeJson<PhotoIngestResponse>(R"({"ok":true,"proposal":{"id":"p"}})"); }),
            "proposal.source");
  // itemCount must be whole, and ok is required.
  EXPECT_EQ(decodeFailurePath([] { decodeJson<PhotoIngestResponse>(R"({"ok":true,"itemCount":1.25})"); }), "itemCount");
  EXPECT_EQ(decodeFailurePath([] { decodeJson<PhotoIngestResponse>(R"({"itemCount":1})"); }), "ok");

  // A commit reply needs only ok; planIds and questions stay absent when not sent, and questions
  // are decoded strictly when present.
  const auto commit = decodeJson<ProposalCommitResponse>(R"({"ok":true})");
  EXPECT_FALSE(commit.planIds);
  EXPECT_FALSE(commit.questions);
  const auto open =
      decodeJson<ProposalCommitResponse>(R"({"ok":false,"reason":"questions","planIds":[],"questions":[)"
                                         R"({"itemIndex":0,"leg":"out","kind":"seat","ask":"?","options":[]}]})");
  ASSERT_TRUE(open.questions);
  EXPECT_EQ(open.questions->at(0).id(), "0|out|seat");
  EXPECT_EQ(decodeFailurePath([] {
              decodeJson<ProposalCommitResponse>(R"({"ok":false,"questions":[{"itemIndex":0,"leg":"out"}]})");
            }),
            "questions[0].kind");
}

}  // namespace
}  // namespace wendlow
