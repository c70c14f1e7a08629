/*
 * Tests WLStayOption and WLStayProposal. Their decoding is lenient: a missing or mistyped field
 * falls back to a default, and only a non-object at the top level throws. An option without a key
 * gets a generated uppercase UUID. That key is the same each time the same reply is decoded, and
 * depends on the option's fields, the proposal's fields and the option's place in the JSON array.
 * Options are sorted by rank, keeping JSON order for ties. Equality, hashing, encoding and the
 * night and day labels are checked too.
 */
#include "WendlowKit/Model/StayProposal.h"

#include <gtest/gtest.h>

#include <regex>
#include <unordered_set>

#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

using testing::roundTrip;

static_assert(std::equality_comparable<WLStayOption> && HashableRecord<WLStayOption>);
static_assert(std::equality_comparable<WLStayProposal> && HashableRecord<WLStayProposal>);

// Accepts only uppercase hex in 8-4-4-4-12 groups with the fourth group starting with 8, 9, A or
// B.
bool isUpperUuid(const std::string& s) {
  static const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  return std::regex_match(s, form);
}

// An empty object gives kind "search", rank 99, empty texts, no status and a generated key.
// Decoding {} twice gives the same key, but adding a title changes it.
TEST(WLStayOption, EveryKeyHasAFallback) {
  auto empty = decodeJson<WLStayOption>("{}");
  EXPECT_TRUE(isUpperUuid(empty.key)) << empty.key;
  EXPECT_EQ(empty.kind, "search");
  EXPECT_EQ(empty.title, "");
  EXPECT_EQ(empty.detail, "");
  EXPECT_EQ(empty.why, "");
  EXPECT_EQ(empty.url, "");
  EXPECT_EQ(empty.rank, 99);
  EXPECT_FALSE(empty.status);
  EXPECT_EQ(decodeJson<WLStayOption>("{}").key, empty.key) << "the same option decodes to the same key";
  EXPECT_NE(decodeJson<WLStayOption>(R"({"title":"T"})").key, empty.key) << "the key follows the option's fields";

  // Each mistyped value falls back on its own rather than failing the option. Even a rank written
  // as the text "2" reads as 99.
  auto mistyped = decodeJson<WLStayOption>(
      R"({"key":7,"kind":null,"title":["t"],"detail":false,"why":{},"url":1,"rank":"2","status":3})");
  EXPECT_TRUE(isUpperUuid(mistyped.key));
  EXPECT_EQ(mistyped.kind, "search");
  EXPECT_EQ(mistyped.title, "");
  EXPECT_EQ(mistyped.rank, 99);
  EXPECT_FALSE(mistyped.status);

  auto full = decodeJson<WLStayOption>(
      R"({"key":"k","kind":"hotel","title":"T","detail":"D","why":"W","url":"https://u","rank":2,"status":"held"})");
  // The aggregate order is key, kind, title, detail, why, url, rank, status.
  EXPECT_EQ(full, (WLStayOption{"k", "hotel", "T", "D", "W", "https://u", 2, "held"}));
  EXPECT_EQ(full.id(), "k");

  for (const char* notObject : {"[]", "\"x\"", "3", "null"})
    EXPECT_THROW(decodeJson<WLStayOption>(notObject), DecodeError) << notObject;
}

TEST(WLStayProposal, DecodesLenientlyAndSortsOptionsStably) {
  auto empty = decodeJson<WLStayProposal>("{}");
  EXPECT_TRUE(empty.nights.empty());
  EXPECT_EQ(empty.checkout, "");
  EXPECT_EQ(empty.city, "");
  EXPECT_EQ(empty.posture, "city");
  EXPECT_EQ(empty.postureWhy, "");
  EXPECT_TRUE(empty.options.empty());

  // Non-object entries (7, "s", null) are dropped, leaving four options. The stable sort by rank
  // gives b (1), then a and c (both 3) in JSON order, then d, whose text rank falls back to 99.
  auto p = decodeJson<WLStayProposal>(
      R"({"nights":["2025-06-03","2025-06-04"],"checkout":"2025-06-05","city":"Porto","posture":"split",)"
      R"("postureWhy":"w","options":[{"key":"a","rank":3},7,{"key":"b","rank":1},{"key":"c","rank":3,"title":"T"},)"
      R"("s",null,{"key":"d","rank":"x"}]})");
  EXPECT_EQ(p.nights, (std::vector<std::string>{"2025-06-03", "2025-06-04"}));
  EXPECT_EQ(p.posture, "split");
  ASSERT_EQ(p.options.size(), 4u);
  EXPECT_EQ(p.options[0].key, "b");
  EXPECT_EQ(p.options[1].key, "a") << "equal ranks keep the order of the JSON";
  EXPECT_EQ(p.options[2].key, "c");
  EXPECT_EQ(p.options[3].key, "d") << "an unreadable rank reads as 99";

  // Nights are read all or nothing, so one non-text entry leaves the list empty. A non-array
  // options and a non-text city fall back to their defaults.
  auto mixedNights = decodeJson<WLStayProposal>(R"({"nights":["2025-06-03",4],"options":"no","city":5})");
  EXPECT_TRUE(mixedNights.nights.empty()) << "one non-text night empties the list";
  EXPECT_TRUE(mixedNights.options.empty());
  EXPECT_EQ(mixedNights.city, "");
  for (const char* options : {R"({"options":null})", R"({"options":3})", R"({"options":{}})"})
    EXPECT_TRUE(decodeJson<WLStayProposal>(options).options.empty()) << options;

  for (const char* notObject : {"[]", "\"x\"", "true"})
    EXPECT_THROW(decodeJson<WLStayProposal>(notObject), DecodeError) << notObject;
}

// Key generation must be deterministic, while still keeping identical keyless options apart.
TEST(WLStayProposal, KeylessOptionsGetKeysStableAcrossDecodes) {
  // The same reply decodes to equal proposals (a refresh sees no change where there is none), while
  // keyless options of one proposal, even identical ones, keep distinct identities.
  const char* reply =
      R"({"nights":["2025-06-03"],"city":"Porto","options":[{},{},{"rank":1,"title":"T"},{"key":"k"}]})";
  auto first = decodeJson<WLStayProposal>(reply);
  auto second = decodeJson<WLStayProposal>(reply);
  EXPECT_EQ(first, second);
  EXPECT_EQ(hashOf(first), hashOf(second));
  ASSERT_EQ(first.options.size(), 4u);
  std::unordered_set<std::string> keys;
  for (const WLStayOption& option : first.options) {
    if (option.key != "k") {
      EXPECT_TRUE(isUpperUuid(option.key)) << option.key;
    }
    keys.insert(option.key);
  }
  EXPECT_EQ(keys.size(), 4u) << "two identical keyless options differ by their place";

  // The same option in another proposal, or at another place, gets another key.
  auto otherCity = decodeJson<WLStayProposal>(R"({"nights":["2025-06-03"],"city":"Lisbon","options":[{}]})");
  auto samePlace = decodeJson<WLStayProposal>(R"({"nights":["2025-06-03"],"city":"Porto","options":[{}]})");
  auto laterPlace = decodeJson<WLStayProposal>(R"({"nights":["2025-06-03"],"city":"Porto","options":[7,{}]})");
  EXPECT_NE(otherCity.options.at(0).key, samePlace.options.at(0).key);
  EXPECT_NE(laterPlace.options.at(0).key, samePlace.options.at(0).key);
  EXPECT_EQ(samePlace.options.at(0).key, first.options.at(1).key) << "the first {} of the longer list sits at place 0";
}

TEST(WLStayProposal, EncodesEveryFieldAndRoundTrips) {
  // The encoder writes all six proposal keys even when empty. Options are written in sorted order,
  // so rank 1 comes first, and status is omitted when absent.
  auto p = decodeJson<WLStayProposal>(R"({"nights":["2025-06-03"],"options":[{"rank":2},{"rank":1,"status":"s"}]})");
  json::object o = encodeValue(p).as_object();
  for (const char* key : {"nights", "checkout", "city", "posture", "postureWhy", "options"})
    EXPECT_TRUE(o.contains(key)) << key;
  const json::array& options = o.at("options").as_array();
  EXPECT_EQ(options[0].as_object().at("rank").as_int64(), 1);
  EXPECT_TRUE(options[0].as_object().contains("status"));
  EXPECT_FALSE(options[1].as_object().contains("status"));

  // Generated keys are written out, so decoding again keeps them instead of generating new ones.
  WLStayProposal back = roundTrip(p);
  EXPECT_EQ(back, p) << "generated keys survive once written";
  EXPECT_EQ(hashOf(back), hashOf(p));
}

// Option order, letter case in city, and an empty versus absent status all break equality.
TEST(WLStayProposal, EqualityCoversEveryFieldAndOptionOrder) {
  WLStayOption a{"a", "search", "", "", "", "", 1, std::nullopt};
  WLStayOption b{"b", "search", "", "", "", "", 2, std::nullopt};
  WLStayProposal p{{"2025-06-03"}, "2025-06-04", "Lisboa", "city", "", {a, b}};
  WLStayProposal q = p;
  EXPECT_EQ(p, q);
  q.options = {b, a};
  EXPECT_NE(p, q);
  q = p;
  q.options[1].status = "";
  EXPECT_NE(p, q) << "absent and empty status differ";
  q = p;
  q.city = "lisboa";
  EXPECT_NE(p, q);
  std::unordered_set<WLStayProposal> set{p, p};
  EXPECT_EQ(set.size(), 1u);
}

// No nights gives an empty text, and one night gives "the night of" plus its day. More nights give
// the count plus the first and last entries by position. Each day goes through dayLabel, so an
// unreadable entry appears unchanged.
TEST(WLStayProposal, NightPhrases) {
  struct Case {
    std::vector<std::string> nights;
    const char* expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{"2025-06-03"}, "the night of Tue, Jun 3"},
      {{"2025-06-03", "2025-06-04"}, "2 nights, Tue, Jun 3 to Wed, Jun 4"},
      {{"2025-06-03", "2025-06-04", "2025-06-05"}, "3 nights, Tue, Jun 3 to Thu, Jun 5"},
      {{"June third", "2025-06-05"}, "2 nights, June third to Thu, Jun 5"},
      {{"2025-06-05", "2025-06-03"}, "2 nights, Thu, Jun 5 to Tue, Jun 3"},  // by position, not by date
  };
  for (const auto& c : cases) {
    WLStayProposal p;
    p.nights = c.nights;
    EXPECT_EQ(p.nightsLabel(), c.expected);
  }
}

// A valid YYYY-MM-DD date becomes an abbreviated weekday and month with an unpadded day.
// Impossible dates, extra text, empty and non-date text, and invalid UTF-8 are all returned
// unchanged.
TEST(WLStayProposal, DayLabel) {
  struct Case {
    const char* day;
    const char* expected;
  };
  const Case cases[] = {
      {"2025-06-03", "Tue, Jun 3"},
      {"2024-02-29", "Thu, Feb 29"},
      {"2025-12-31", "Wed, Dec 31"},
      {"2025-02-30", "2025-02-30"},  // no such day
      {"2025-13-01", "2025-13-01"},
      {"2025-06-03T10:00", "2025-06-03T10:00"},
      {"", ""},
      {"tomorrow", "tomorrow"},
      {"\xC3", "\xC3"},  // not UTF-8: passes through untouched
  };
  for (const auto& c : cases) EXPECT_EQ(WLStayProposal::dayLabel(c.day), c.expected) << c.day;
}

}  // namespace
}  // namespace wendlow
