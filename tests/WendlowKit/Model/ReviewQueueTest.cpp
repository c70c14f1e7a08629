/*
 * Tests ReviewQueue and its nested review records: decoding from JSON, encoding back, equality and
 * hashing. The item helper supplies the required keys of one item, and each case adds keys of its
 * own. Decode failures are checked by the path string that DecodeError reports, read through
 * decodeFailurePath. Equality and hashing are expected to treat canonically equivalent Unicode
 * text as equal, while still telling apart letter case and order.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Model/RecordChecks.h"
#include "WendlowKit/Model/ReviewQueue.h"

namespace wendlow {
namespace {

// The queue itself must be neither comparable nor hashable, while every nested record must be
// both. A change on either side breaks the build rather than failing a test.
static_assert(!std::equality_comparable<ReviewQueue> && !HashableRecord<ReviewQueue>);
static_assert(std::equality_comparable<ReviewItem> && HashableRecord<ReviewItem>);
static_assert(std::equality_comparable<ReviewPrincipal> && HashableRecord<ReviewPrincipal>);
static_assert(std::equality_comparable<ReviewWhen> && HashableRecord<ReviewWhen>);
static_assert(std::equality_comparable<ReviewTripSuggestion> && HashableRecord<ReviewTripSuggestion>);
static_assert(std::equality_comparable<ReviewFilingOption> && HashableRecord<ReviewFilingOption>);
static_assert(std::equality_comparable<ReviewFiling> && HashableRecord<ReviewFiling>);
static_assert(std::equality_comparable<ReviewConflict> && HashableRecord<ReviewConflict>);

// The required keys of an item, to which each case adds its own.
std::string item(const std::string& more = "") {
  // The text stops after "traveler":"Ann" without a closing brace, so a non-empty `more` must
  // start with a comma. When `more` repeats a required key, such as principal or traveler, the
  // broken-reply cases expect the later value to be the one decoded.
  return R"({"id":"r1","kind":"flight","title":"TP 201","sub":"LIS-JFK","from":"tap@example","subject":"Your trip",)"
         R"("receivedAt":"2026-05-01T08:00:00Z","principal":{"slug":"ann","name":"Ann"},"traveler":"Ann")" +
         more + "}";
}

using testing::decodeFailurePath;

// Detail rows with one, three or zero cells still decode, but only the two-cell row reaches
// detailRows.
TEST(ReviewQueue, DecodesAFullItemAndRoundTrips) {
  const auto q = decodeJson<ReviewQueue>(
      R"({"candidates":["ann","bo"],"items":[)" +
      item(R"(,"classification":"booking","when":{"start":"a","label":"May 1"},)"
           R"("details":[["Confirmation","ABC123"],["Seat"],["a","b","c"],[]],"missing":["seat"],)"
           R"("trip":{"uuid":"t1","label":"Lisbon","reason":"dates"},)"
           R"("filing":{"options":[{"label":"Lisbon"},{"label":"New trip"}],"recommendedLabel":"Lisbon"},)"
           R"("conflicts":[{"kind":"dup","title":"Same flight","how":"same number"}],"travelerSource":"to")") +
      "]}");
  EXPECT_EQ(q.candidates, (std::vector<std::string>{"ann", "bo"}));
  ASSERT_EQ(q.items.size(), 1u);
  const ReviewItem& r = q.items[0];
  EXPECT_EQ(r.principal.name, "Ann");
  ASSERT_TRUE(r.when);
  EXPECT_EQ(r.when->start, "a");
  EXPECT_FALSE(r.when->end);
  ASSERT_TRUE(r.filing);
  EXPECT_EQ(r.filing->options.size(), 2u);
  // An absent disagreement reads as false.
  EXPECT_FALSE(r.filing->disagreement);
  ASSERT_TRUE(r.conflicts);
  // The conflict gave no id or tripLabel, so both stay absent.
  EXPECT_FALSE(r.conflicts->at(0).id);
  EXPECT_FALSE(r.conflicts->at(0).tripLabel);
  EXPECT_EQ(r.detailRows(), (std::vector<std::pair<std::string, std::string>>{{"Confirmation", "ABC123"}}));

  // Re-encoding and decoding must give equal items with an equal hash, so no field is lost or
  // changed in the round trip.
  const auto back = decodeJson<ReviewQueue>(encodeJson(q));
  EXPECT_EQ(back.candidates, q.candidates);
  EXPECT_EQ(back.items, q.items);
  EXPECT_EQ(hashOf(back.items[0]), hashOf(r));
}

TEST(ReviewQueue, OptionalKeysAreAbsentWhenMissingOrNullAndNotWritten) {
  // A null classification decodes as absent, but the present empty conflicts array stays present.
  const auto r = decodeJson<ReviewItem>(item(R"(,"classification":null,"conflicts":[])"));
  EXPECT_FALSE(r.classification);
  EXPECT_FALSE(r.when);
  EXPECT_TRUE(r.detailRows().empty());
  ASSERT_TRUE(r.conflicts);
  const json::value written = encodeValue(r);
  const json::object& o = written.as_object();
  // The encoder leaves out every absent optional rather than writing null.
  for (const char* key : {"classification", "when", "details", "missing", "trip", "filing", "travelerSource"})
    EXPECT_FALSE(o.contains(key)) << key;
  EXPECT_TRUE(o.at("conflicts").as_array().empty()) << "a present empty array is written";

  const auto without = decodeJson<ReviewItem>(item());
  EXPECT_FALSE(without.conflicts);
  // Equality keeps an absent conflicts array distinct from an empty one, so this item and r
  // differ.
  EXPECT_NE(without, r) << "an absent array differs from an empty one";

  // A filing needs only options, and a when needs only label. Every other key of these records is
  // optional.
  const auto filing = decodeJson<ReviewFiling>(R"({"options":[]})");
  EXPECT_TRUE(filing.options.empty());
  EXPECT_FALSE(filing.recommendedLabel);
  const auto when = decodeJson<ReviewWhen>(R"({"label":"Soon"})");
  EXPECT_FALSE(when.start);
  EXPECT_FALSE(when.end);
}

// Any bad value anywhere makes the whole queue fail, and the reported path names the key and array
// index that broke it.
TEST(ReviewQueue, BrokenRepliesFailWhole) {
  struct Case {
    std::string json;
    const char* path;
  };
  const auto queue = [](const std::string& items) { return R"({"candidates":[],"items":[)" + items + "]}"; };
  std::string noPrincipal = item();
  const std::string principal = R"("principal":{"slug":"ann","name":"Ann"})";
  // Swapping principal for an unrelated key drops a required key from the second item only. The
  // path items[1].principal shows that the index of the failing item is kept.
  noPrincipal.replace(noPrincipal.find(principal), principal.size(), R"("owner":{})");
  const Case cases[] = {
      {R"({"items":[]})", "candidates"},
      {R"({"candidates":[1],"items":[]})", "candidates[0]"},
      {R"({"candidates":[]})", "items"},
      {queue(item() + "," + noPrincipal), "items[1].principal"},
      {queue(item(R"(,"principal":{"slug":"ann"})")), "items[0].principal.name"},
      {queue(item(R"(,"when":{"start":"a"})")), "items[0].when.label"},
      {queue(item(R"(,"filing":{"recommendedLabel":"x"})")), "items[0].filing.options"},
      {queue(item(R"(,"filing":{"options":[{}]})")), "items[0].filing.options[0].label"},
      {queue(item(R"(,"details":[["a","b"],"c"])")), "items[0].details[1]"},
      {queue(item(R"(,"details":[["a",2]])")), "items[0].details[0][1]"},
      {queue(item(R"(,"conflicts":[{"kind":"k","title":"t"}])")), "items[0].conflicts[0].how"},
      {queue(item(R"(,"trip":{"uuid":"t","label":"l"})")), "items[0].trip.reason"},
      {queue(item(R"(,"missing":"seat")")), "items[0].missing"},
      {queue(item(R"(,"traveler":null)")), "items[0].traveler"},
  };
  // decodeFailurePath returns "<decoded>" when nothing throws, so a case that wrongly decodes
  // shows up as that text in the mismatch.
  for (const auto& c : cases) EXPECT_EQ(decodeFailurePath([&] { decodeJson<ReviewQueue>(c.json); }), c.path) << c.json;
}

// The two items spell the same word once with a precomposed é and once with e followed by a
// combining acute accent. They must compare and hash equal.
TEST(ReviewItem, NestedTextComparesUnderCanonicalEquivalence) {
  auto a = decodeJson<ReviewItem>(item(R"(,"details":[["Caf\u00e9","x"]],"missing":["caf\u00e9"])"));
  auto b = decodeJson<ReviewItem>(item(R"(,"details":[["Cafe\u0301","x"]],"missing":["cafe\u0301"])"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashOf(a), hashOf(b));
  // Changing only letter case must break equality.
  b.details->at(0).at(1) = "X";
  EXPECT_NE(a, b) << "letter case counts";
  b = a;
  // Swapping the label and value cells of a row must also break equality.
  std::swap(b.details->at(0).at(0), b.details->at(0).at(1));
  EXPECT_NE(a, b) << "order counts";
}

}  // namespace
}  // namespace wendlow
