/*
 * Checks destination catalogue records: one destination's defaults, the catalogue response that
 * drops bad entries, the saved deck preference and its write body, and WLDeck::resolve, which
 * picks the ids for a number of deck slots. A destination needs a non-empty string id. Other
 * fields fall back when missing or wrong-typed: label defaults to the id and longLabel to the
 * resolved label. Each record type must round-trip through encodeJson and decodeJson unchanged.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Planning/Destinations.h"

namespace wendlow {
namespace {

TEST(DestinationRecords, DestinationDefaults) {
  struct Case {
    const char* json;
    const char* label;
    const char* longLabel;
    const char* symbol;
  };
  // An explicit empty label is kept and so is the empty longLabel that follows from it, while an
  // empty sfSymbol still falls back to circle.
  const Case cases[] = {
      {R"({"id":"trips"})", "trips", "trips", "circle"},
      {R"({"id":"trips","label":"","sfSymbol":""})", "", "", "circle"},
      {R"({"id":"trips","label":3,"longLabel":null,"sfSymbol":"airplane"})", "trips", "trips", "airplane"},
      {R"({"id":"trips","label":"Trips","longLabel":"All trips"})", "Trips", "All trips", "circle"},
  };
  for (const auto& c : cases) {
    auto d = decodeJson<WLDestination>(c.json);
    EXPECT_EQ(d.label, c.label) << c.json;
    EXPECT_EQ(d.longLabel, c.longLabel) << c.json;
    EXPECT_EQ(d.sfSymbol, c.symbol) << c.json;
    EXPECT_EQ(d.href, "");
    EXPECT_FALSE(d.deckEligible);
    EXPECT_EQ(decodeJson<WLDestination>(encodeJson(d)), d) << c.json;
  }
  // Each broken input must throw; all but the top-level list fail at id with the same reason, so
  // an empty, null or non-string id counts as missing.
  for (const char* broken : {R"({})", R"({"id":""})", R"({"id":null})", R"({"id":5})", R"([])"}) {
    try {
      decodeJson<WLDestination>(broken);
      ADD_FAILURE() << broken;
    } catch (const DecodeError& e) {
      // A list is not an object, so its error has another path and reason.
      if (std::string_view(broken) != "[]") {
        EXPECT_EQ(e.path(), "id") << broken;
        EXPECT_EQ(e.reason(), "destination has no id") << broken;
      }
    }
  }
  // With needs set the encoded object has nine keys; without it needs is left out.
  auto needs = encodeValue(decodeJson<WLDestination>(R"({"id":"x","needs":"pro"})"));
  EXPECT_EQ(needs.as_object().size(), 9u);
  EXPECT_FALSE(encodeValue(decodeJson<WLDestination>(R"({"id":"x"})")).as_object().contains("needs"));
}

TEST(DestinationRecords, CatalogueDropsBadDestinations) {
  // version "2" is text and falls back to 1, fixedSlots 1.5 is not an integer and falls back to 0,
  // and the entry without an id and the number 7 are dropped one by one, leaving a and b.
  auto r = decodeJson<WLDestinationsResponse>(
      R"({"version":"2","deck":{"totalSlots":5,"fixedSlots":1.5},"destinations":[{"id":"a"},{"label":"no id"},7,{"id":"b"}]})");
  EXPECT_EQ(r.version, 1);
  EXPECT_EQ(r.deck.totalSlots, 5);
  EXPECT_EQ(r.deck.fixedSlots, 0);
  ASSERT_EQ(r.destinations.size(), 2u);
  EXPECT_EQ(r.destinations[1].id, "b");
  // A deck given as a list and destinations given as an object fall back to empty values.
  auto empty = decodeJson<WLDestinationsResponse>(R"({"deck":[],"destinations":{}})");
  EXPECT_EQ(empty.deck, WLDeckSlots{});
  EXPECT_TRUE(empty.destinations.empty());
  EXPECT_THROW(decodeJson<WLDestinationsResponse>("[]"), DecodeError);
  EXPECT_EQ(decodeJson<WLDestinationsResponse>(encodeJson(r)), r);
}

TEST(DestinationRecords, DeckPrefAndWrite) {
  // Empty ids are removed from the deck, chosen 1 is not a bool so it is false, surface defaults
  // to ios, and choosableSlots defaults to the size of the cleaned deck.
  auto p = decodeJson<WLDeckPref>(R"({"deck":["a","","b"],"chosen":1})");
  EXPECT_EQ(p.surface, "ios");
  EXPECT_EQ(p.deck, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(p.chosen);
  EXPECT_EQ(p.choosableSlots, 2) << "defaults to the cleaned deck's size";
  // One non-string deck item empties the whole deck, but an explicit choosableSlots of 4 is kept.
  auto bad = decodeJson<WLDeckPref>(R"({"surface":"mac","deck":["a",1],"choosableSlots":4})");
  EXPECT_TRUE(bad.deck.empty());
  EXPECT_EQ(bad.choosableSlots, 4);
  EXPECT_EQ(decodeJson<WLDeckPref>(encodeJson(bad)), bad);
  EXPECT_THROW(decodeJson<WLDeckPref>("null"), DecodeError);

  // saving writes only the deck, even when it is empty; resetting writes only reset true.
  EXPECT_EQ(encodeValue(WLDeckWrite::saving({"a", "b"})), parseJson(R"({"deck":["a","b"]})"));
  EXPECT_EQ(encodeValue(WLDeckWrite::saving({})), parseJson(R"({"deck":[]})"));
  EXPECT_EQ(encodeValue(WLDeckWrite::resetting()), parseJson(R"({"reset":true})"));
}

TEST(WLDeck, ResolveFillsChosenIdsThenEligibleCatalogue) {
  auto destination = [](const char* id, bool eligible) {
    WLDestination d;
    d.id = id;
    d.deckEligible = eligible;
    return d;
  };
  const std::vector<WLDestination> catalogue = {destination("a", true), destination("x", false), destination("c", true),
                                                destination("hidden", true), destination("d", true)};
  const std::set<std::string> allowed = {"a", "b", "c", "d", "x"};
  struct Case {
    const char* name;
    std::vector<std::string> chosen;
    std::set<std::string> allowed;
    std::int64_t slots;
    std::vector<std::string> expected;
  };
  // Chosen ids come first, each once and only when allowed; free slots are then filled in
  // catalogue order from entries that are deck eligible, allowed and not yet taken. For the first
  // case: a, b, then a is skipped as taken, x is not eligible, and c fills slot 3. A slot count of
  // zero or less takes as many ids as were chosen, and one when none were. B and hidden are not in
  // allowed, which is why the catalogue run ends at d.
  const Case cases[] = {
      {"chosen once each, then the catalogue", {"a", "a", "b"}, allowed, 3, {"a", "b", "c"}},
      {"chosen ids fill the slots without the catalogue", {"a", "b", "c"}, allowed, 2, {"a", "b"}},
      {"no slots and nothing chosen: one id", {}, allowed, 0, {"a"}},
      {"no slots: as many as chosen", {"d", "b"}, allowed, -1, {"d", "b"}},
      {"a chosen id needs only to be allowed", {"x"}, allowed, 2, {"x", "a"}},
      {"ids that are not allowed are skipped", {"hidden", "B"}, allowed, 2, {"a", "c"}},
      {"shorter than the limit when the catalogue runs out", {}, allowed, 9, {"a", "c", "d"}},
      {"nothing allowed", {"a"}, {}, 3, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(WLDeck::resolve(c.chosen, c.allowed, catalogue, c.slots), c.expected) << c.name;
}

}  // namespace
}  // namespace wendlow
