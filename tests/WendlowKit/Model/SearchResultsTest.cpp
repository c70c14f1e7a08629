/*
 * Tests SearchResults and SearchHit. Covered are how a reply decodes, including the fallback of
 * upcoming to trips and which bad values fail the whole reply. Also covered are how a hit encodes,
 * compares and hashes, and how a hit derives its destination, initials, subtitle and context line
 * from its fields. The filter enums SearchScope and SearchWhen are checked for label order, raw
 * values and JSON coding. The helpers hit and names build hits with only a name and href, and read
 * back the order of names.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "WendlowKit/Model/SearchResults.h"

namespace wendlow {
namespace {

// Collects hit names in their order, so whole lists can be compared in one expectation.
std::vector<std::string> names(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h.name);
  return out;
}

// Sets only name and href, so every optional field of the hit stays at its default.
SearchHit hit(std::string name, std::string href = "/x") {
  SearchHit h;
  h.name = std::move(name);
  h.href = std::move(href);
  return h;
}

// upcoming takes the trips list only when its own key is absent or null. A present empty array
// stays empty, and null trips give no upcoming at all.
TEST(SearchResults, UpcomingFallsBackToTrips) {
  struct Case {
    const char* json;
    std::vector<std::string> upcoming;
  };
  const Case cases[] = {
      {R"({"trips":[{"name":"T","href":"/t"}]})", {"T"}},
      {R"({"upcoming":[{"name":"U","href":"/u"}],"trips":[{"name":"T","href":"/t"}]})", {"U"}},
      {R"({"upcoming":null,"trips":[{"name":"T","href":"/t"}]})", {"T"}},
      {R"({"upcoming":[],"trips":[{"name":"T","href":"/t"}]})", {}},
      {R"({"trips":null})", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(decodeJson<SearchResults>(c.json).upcoming), c.upcoming) << c.json;
}

// Absent and null lists or counts decode as empty lists and zero counts. isEmpty looks only at the
// lists, so nonzero counts still report empty.
TEST(SearchResults, EmptyObjectDecodesAsEmpty) {
  auto r = decodeJson<SearchResults>(R"({"past":null,"counts":null})");
  EXPECT_TRUE(r.isEmpty());
  EXPECT_EQ(r.counts.upcoming + r.counts.past + r.counts.people + r.counts.screens + r.counts.trips, 0);
  EXPECT_TRUE(SearchResults::empty().isEmpty());

  auto counted = decodeJson<SearchResults>(R"({"counts":{"upcoming":1,"past":2,"people":3,"screens":4,"trips":5}})");
  EXPECT_TRUE(counted.isEmpty()) << "counts are not looked at";
  EXPECT_EQ(counted.counts.trips, 5);
}

// Each case expects DecodeError with a path to the first bad value. Once counts is present it
// needs all five keys, each a whole number. screens must be an array, and mine may not be text.
TEST(SearchResults, ABadValueFailsTheWholeReply) {
  struct Case {
    const char* json;
    const char* path;
  };
  const Case cases[] = {
      {R"({"counts":{"upcoming":1,"past":2,"people":3,"screens":4}})", "counts.trips"},
      {R"({"people":[{"name":"a","href":"/a"},{"name":"b"}]})", "people[1].href"},
      {R"({"upcoming":[{"name":"a","href":"/a"}],"trips":[{"name":"b"}]})", "trips[0].href"},
      {R"({"past":[{"name":"a","href":"/a","mine":"yes"}]})", "past[0].mine"},
      {R"({"screens":{}})", "screens"},
      {R"({"counts":{"upcoming":1.5,"past":2,"people":3,"screens":4,"trips":0}})", "counts.upcoming"},
  };
  for (const auto& c : cases) {
    try {
      decodeJson<SearchResults>(c.json);
      // Reached only if decoding succeeded, which each of these cases must not do.
      ADD_FAILURE() << c.json << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), c.path) << c.json;
    }
  }
  // A reply that is not an object, or JSON that does not parse, also throws DecodeError.
  EXPECT_THROW(decodeJson<SearchResults>("[]"), DecodeError);
  EXPECT_THROW(decodeJson<SearchResults>("{\"past\":[}"), DecodeError);
}

TEST(SearchHit, DecodesOptionalsAndRoundTrips) {
  auto h = decodeJson<SearchHit>(R"({"name":"Lisbon","href":"/app/trip/1","mine":null,"who":"Ana","image":"i.jpg"})");
  EXPECT_FALSE(h.mine);
  EXPECT_EQ(h.who, "Ana");
  // id joins href and name with no separator: "/app/trip/1" followed by "Lisbon".
  EXPECT_EQ(h.id(), "/app/trip/1Lisbon");
  std::string encoded = encodeJson(h);
  // The exact text fixes both the key order and the omission of the null mine.
  EXPECT_EQ(encoded, R"({"name":"Lisbon","href":"/app/trip/1","who":"Ana","image":"i.jpg"})");
  EXPECT_EQ(decodeJson<SearchHit>(encoded), h);

  SearchHit other = h;
  other.mine = false;
  EXPECT_NE(other, h);
  // other differs only in mine, so the set keeps h once and other once.
  std::unordered_set<SearchHit> set{h, other, h};
  EXPECT_EQ(set.size(), 2u);
}

// The cases fix these rules. The first trip segment followed by a further non-empty segment wins
// and keeps any query. Empty segments are skipped, and trip outranks travelers. A trailing trip
// gives none, and travelers or planning alone give the others tab. today counts only after "/me",
// matching is case-sensitive, and "/app" alone gives the travel tab.
TEST(SearchHit, Destinations) {
  using D = SearchDestination;
  struct Case {
    const char* href;
    D expected;
  };
  const Case cases[] = {
      {"/app/trip/abc", D::trip("abc")},
      {"/me/trip/abc", D::trip("abc")},
      {"https://host/app/trip//abc?day=2", D::trip("abc?day=2")},
      {"/trip/a/trip/b", D::trip("a")},
      {"/app/travelers/ana", D::traveler("ana")},
      {"/travelers/ana/trip/x", D::trip("x")},
      {"/x/trip", D::none()},
      {"/x/travelers", D::tab("others")},
      {"/x/planning", D::tab("others")},
      {"/today", D::none()},
      {"/me/today", D::tab("today")},
      {"/app/deals", D::tab("deals")},
      {"/app/settings", D::tab("settings")},
      {"/app", D::tab("travel")},
      {"https://h/app/", D::tab("travel")},
      {"/App", D::none()},
      {"/Trip/x", D::none()},
      {"", D::none()},
      {"////", D::none()},
  };
  for (const auto& c : cases) EXPECT_EQ(hit("n", c.href).destination(), c.expected) << c.href;

  // The destination kind enters both equality and hash, so trip and traveler with the same value
  // differ.
  EXPECT_NE(D::trip("a"), D::traveler("a"));
  EXPECT_NE(hashOf(D::trip("a")), hashOf(D::traveler("a")));
  EXPECT_EQ(hashOf(D::none()), hashOf(D::none()));
}

TEST(SearchHit, InitialsSubtitleAndContext) {
  // Initials take the first letters of the first two space-separated words, uppercased, including
  // é to É. A tab does not split words, so "x\ty z" yields X and Z. Empty or blank names give "?".
  const std::pair<const char*, const char*> initials[] = {
      {"ana maria lopez", "AM"}, {"lisbon", "L"}, {"", "?"}, {"   ", "?"}, {"  bo   \xC3\xA9mile", "B\xC3\x89"},
      {"x\ty z", "XZ"},
  };
  for (const auto& [name, want] : initials) EXPECT_EQ(hit(name).initials(), want) << name;

  SearchHit h = hit("n");
  // With neither sub nor when set there is no subtitle, and when takes precedence over sub.
  EXPECT_FALSE(h.subtitle());
  h.sub = "sub";
  EXPECT_EQ(h.subtitle(), "sub");
  h.when = "May 3";
  EXPECT_EQ(h.subtitle(), "May 3");

  struct Case {
    std::optional<std::string> who, why, whyValue;
    std::optional<std::string> line;
  };
  // A non-empty who gives "for" plus the name. A why of traveler with a value adds the "is on it"
  // clause after a separator. A why of place gives its value alone when there is no who, and adds
  // nothing when the value is empty. Anything else gives no line, and why is matched
  // case-sensitively.
  const Case lines[] = {
      {"Ana", "traveler", "Bo", "for Ana \xC2\xB7 Bo is on it"},
      {"Ana", "place", "", "for Ana"},
      {std::nullopt, "place", "Porto", "Porto"},
      {"", "other", "Porto", std::nullopt},
      {std::nullopt, std::nullopt, "Porto", std::nullopt},
      {std::nullopt, "Traveler", "Bo", std::nullopt},
  };
  for (const auto& c : lines) {
    SearchHit x = hit("n");
    x.who = c.who;
    x.why = c.why;
    x.whyValue = c.whyValue;
    EXPECT_EQ(x.contextLine(), c.line);
  }
}

// enumCases lists each enum in a fixed order that the label lists below pin down. Raw values must
// map back through enumFromRaw and through JSON.
TEST(SearchFilters, RawValuesLabelsAndCoding) {
  std::vector<std::string> scopeLabels, whenLabels;
  for (auto s : enumCases<SearchScope>()) {
    scopeLabels.emplace_back(label(s));
    EXPECT_EQ(enumFromRaw<SearchScope>(rawValue(s)), s);
    EXPECT_EQ(decodeJson<SearchScope>(encodeJson(s)), s);
  }
  for (auto w : enumCases<SearchWhen>()) {
    whenLabels.emplace_back(label(w));
    EXPECT_EQ(decodeJson<SearchWhen>(encodeJson(w)), w);
  }
  EXPECT_EQ(scopeLabels, (std::vector<std::string>{"Anyone", "I'm on it", "I arrange it"}));
  EXPECT_EQ(whenLabels, (std::vector<std::string>{"Any time", "Upcoming", "Past"}));
  EXPECT_EQ(encodeJson(SearchWhen::upcoming), "\"upcoming\"");
  // Decoding accepts only the exact raw texts, so a differently written word and a number are both
  // rejected. enumFromRaw gives no value for an unknown text instead of throwing.
  EXPECT_THROW(decodeJson<SearchScope>("\"Mine\""), DecodeError);
  EXPECT_THROW(decodeJson<SearchWhen>("1"), DecodeError);
  EXPECT_FALSE(enumFromRaw<SearchWhen>("future"));
}

}  // namespace
}  // namespace wendlow
