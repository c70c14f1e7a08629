/*
 * Tests for the traveler records. Unlike the to-do items, these decode strictly: a missing or
 * mistyped required field throws a DecodeError whose path names it, and one bad card fails a whole
 * list. A card also round-trips with an equal hash, and a draft writes only the keys it holds. The
 * formatted lines a card shows are tested too: the city line of its main address, a principal's
 * companion tag, and an airport's drive time and source label.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Planning/Travelers.h"

namespace wendlow {
namespace {

// A complete card: flags given as numbers, a null profile, and an airport with a typical drive
// time but no low or high.
const char* kCard =
    R"({"principal":{"slug":"ann","display_name":"Ann Lee","companion":1},"profile":null,)"
    R"("addresses":[{"id":7,"label":"Home","formatted":"1 Main St, Springfield, IL 62701","is_primary":1}],)"
    R"("airports":[{"iata":"ORD","rank":1,"preferred":1,"road_mi":12.5,"drive_min_typical":40,"source":"google",)"
    R"("name":"O'Hare","city":"Chicago"}],"complete":false,"missing":["dob"],"forwardAddr":"ann@in.example",)"
    R"("legacyActive":true})";

TEST(TravelerRecords, CardDecodesAndRoundTrips) {
  // A card's id is its principal's slug. The null profile and the absent drive range decode as
  // absent, not as errors.
  auto card = decodeJson<TravelerCard>(kCard);
  EXPECT_EQ(card.id(), "ann");
  EXPECT_EQ(card.principal.companion, 1);
  EXPECT_FALSE(card.principal.kind);
  EXPECT_FALSE(card.profile);
  ASSERT_EQ(card.airports.size(), 1u);
  EXPECT_EQ(card.airports[0].roadMi, 12.5);
  EXPECT_FALSE(card.airports[0].driveMinLow);
  EXPECT_EQ(decodeJson<TravelerCard>(encodeJson(card)), card);
  // An encoded and re-decoded card must hash the same as the original, not only compare equal.
  EXPECT_EQ(hashOf(decodeJson<TravelerCard>(encodeJson(card))), hashOf(card));
  EXPECT_FALSE(encodeValue(card).as_object().contains("profile")) << "absent optionals write no key";
}

TEST(TravelerRecords, BrokenInputNamesThePath) {
  struct Broken {
    std::string json;
    const char* path;
  };
  // Copies the complete card without one top-level key, so each case breaks exactly one thing.
  auto without = [](const std::string& key) {
    json::value v = parseJson(kCard);
    v.as_object().erase(key);
    return json::serialize(v);
  };
  // Every required key counts, including nested ones: a lap_infant given as the text "1", an
  // address without is_primary, an airport without city, and a profile bio that is not text.
  const Broken cards[] = {
      {without("missing"), "missing"},
      {without("forwardAddr"), "forwardAddr"},
      {without("principal"), "principal"},
      {R"({"principal":{"slug":"a"},"addresses":[],"airports":[],"complete":true,"missing":[],)"
       R"("forwardAddr":"f","legacyActive":false})",
       "principal.display_name"},
      {R"({"principal":{"slug":"a","display_name":"A","lap_infant":"1"},"addresses":[],"airports":[],)"
       R"("complete":true,"missing":[],"forwardAddr":"f","legacyActive":false})",
       "principal.lap_infant"},
      {R"({"principal":{"slug":"a","display_name":"A"},"addresses":[{"id":1,"label":"l","formatted":"f"}],)"
       R"("airports":[],"complete":true,"missing":[],"forwardAddr":"f","legacyActive":false})",
       "addresses[0].is_primary"},
      {R"({"principal":{"slug":"a","display_name":"A"},"addresses":[],"airports":[{"iata":"X","rank":1,)"
       R"("preferred":0,"source":"s","name":"n"}],"complete":true,"missing":[],"forwardAddr":"f","legacyActive":false})",
       "airports[0].city"},
      {R"({"principal":{"slug":"a","display_name":"A"},"profile":{"bio":3},"addresses":[],"airports":[],)"
       R"("complete":true,"missing":[],"forwardAddr":"f","legacyActive":false})",
       "profile.bio"},
  };
  // A card that decodes is itself a failure; otherwise the error's path must match.
  for (const auto& b : cards) {
    try {
      decodeJson<TravelerCard>(b.json);
      ADD_FAILURE() << b.json << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), b.path) << b.json;
    }
  }
  EXPECT_THROW(decodeJson<std::vector<TravelerCard>>("[" + std::string(kCard) + "," + without("missing") + "]"),
               DecodeError)
      << "one bad card fails the list";
}

TEST(TravelerRecords, DraftWritesOnlyPresentKeys) {
  // A draft writes only the fields that are set. A null reads as absent and an unknown key is
  // ignored, but a field of the wrong type still throws.
  TravelerDraft draft;
  draft.displayName = "Bo";
  EXPECT_EQ(encodeValue(draft), parseJson(R"({"display_name":"Bo"})"));
  auto parsed = decodeJson<TravelerDraft>(R"({"display_name":null,"preferred_airports":"ORD, MDW","extra":1})");
  EXPECT_FALSE(parsed.displayName);
  EXPECT_EQ(parsed.preferredAirports, "ORD, MDW");
  EXPECT_THROW(decodeJson<TravelerDraft>(R"({"address":["a"]})"), DecodeError);
}

TEST(TravelerRecords, CityLineTakesTheMainAddressesLocality) {
  // Builds an address where only the id, the formatted text and the primary number vary.
  auto address = [](std::int64_t id, const char* formatted, std::int64_t primary) {
    return TravelerAddress{id, "L", formatted, primary};
  };
  struct Case {
    const char* name;
    std::vector<TravelerAddress> addresses;
    std::optional<std::string> expected;
  };
  // The address used is the first with a nonzero primary number (id 2, whose number is 2, beats id
  // 3), or else the first address. In each case the line is the last two comma parts, trimmed of
  // spaces, tabs and no-break spaces but not of line breaks, and joined with ", ". So "X, Paris ,
  // \t75001" gives "Paris, 75001", one part gives nothing, and an empty second part is kept.
  const Case cases[] = {
      {"no address", {}, std::nullopt},
      {"street, town, region", {address(1, "1 Main St, Springfield, IL 62701", 0)}, "Springfield, IL 62701"},
      {"the first primary one wins",
       {address(1, "A, B, C", 0), address(2, "X, Paris , \t75001\u00A0", 2), address(3, "Y, Z", 1)},
       "Paris, 75001"},
      {"no primary: the first", {address(1, "A, B, C", 0), address(2, "X, Y", 0)}, "B, C"},
      {"one part", {address(1, "Springfield", 1)}, std::nullopt},
      {"a word and a comma", {address(1, "Springfield,", 1)}, "Springfield, "},
      {"line breaks are not trimmed", {address(1, "A,\nB", 1)}, "A, \nB"},
  };
  for (const Case& c : cases) {
    TravelerCard card;
    card.addresses = c.addresses;
    EXPECT_EQ(card.cityLine(), c.expected) << c.name;
  }
}

TEST(TravelerRecords, PrincipalFlagsAndTagLine) {
  struct Case {
    std::optional<std::string> kind;
    std::optional<std::int64_t> companion;
    std::optional<std::int64_t> lapInfant;
    bool group;
    std::optional<std::string> tag;
  };
  // Only the exact kind "group" is a group. In these cases only a companion or lap-infant value of
  // 1 adds its word, and a companion of 2 adds none. Two tags are joined with a middle dot.
  const Case cases[] = {
      {"group", std::nullopt, std::nullopt, true, std::nullopt},  {"Group", 2, 0, false, std::nullopt},
      {std::nullopt, 1, std::nullopt, false, "Companion"},        {std::nullopt, std::nullopt, 1, false, "Lap infant"},
      {std::nullopt, 1, 1, false, "Companion \u00B7 Lap infant"},
  };
  for (const Case& c : cases) {
    const TravelerPrincipal p{"s", "N", c.kind, c.companion, c.lapInfant};
    EXPECT_EQ(p.isGroup(), c.group) << c.kind.value_or("-");
    EXPECT_EQ(p.companionTagLine(), c.tag) << c.companion.value_or(-9) << "/" << c.lapInfant.value_or(-9);
  }
}

TEST(TravelerRecords, AirportDriveLineAndSourceLabel) {
  struct Case {
    std::optional<std::int64_t> low, typical, high;
    std::optional<std::string> expected;
  };
  // The typical time is required. The range is shown only when low and high are both present and
  // differ, so 30–30 or a missing end gives the plain "40 min".
  const Case cases[] = {
      {30, 40, 55, "40 min (30\u201355)"},  {30, 40, 30, "40 min"},
      {30, 40, std::nullopt, "40 min"},     {std::nullopt, 40, 55, "40 min"},
      {30, std::nullopt, 55, std::nullopt}, {40, 40, 40, "40 min"},
  };
  for (const Case& c : cases) {
    HomeAirport airport;
    airport.driveMinLow = c.low;
    airport.driveMinTypical = c.typical;
    airport.driveMinHigh = c.high;
    EXPECT_EQ(airport.driveLine(), c.expected);
  }
  // Only the exact sources "manual" and "google" keep their name; any other text, including
  // "Manual" or empty, is labelled estimated.
  const std::pair<const char*, const char*> sources[] = {
      {"manual", "manual"}, {"google", "google"}, {"Manual", "estimated"}, {"", "estimated"}, {"osm", "estimated"}};
  for (const auto& [source, label] : sources) {
    HomeAirport airport;
    airport.source = source;
    EXPECT_EQ(airport.sourceLabel(), label) << source;
  }
}

}  // namespace
}  // namespace wendlow
