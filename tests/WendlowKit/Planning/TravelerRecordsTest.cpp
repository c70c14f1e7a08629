#include <gtest/gtest.h>

#include "WendlowKit/Planning/Travelers.h"

namespace wendlow {
namespace {

const char* kCard =
    R"({"principal":{"slug":"ann","display_name":"Ann Lee","companion":1},"profile":null,)"
    R"("addresses":[{"id":7,"label":"Home","formatted":"1 Main St, Springfield, IL 62701","is_primary":1}],)"
    R"("airports":[{"iata":"ORD","rank":1,"preferred":1,"road_mi":12.5,"drive_min_typical":40,"source":"google",)"
    R"("name":"O'Hare","city":"Chicago"}],"complete":false,"missing":["dob"],"forwardAddr":"ann@in.example",)"
    R"("legacyActive":true})";

TEST(TravelerRecords, CardDecodesAndRoundTrips) {
  auto card = decodeJson<TravelerCard>(kCard);
  EXPECT_EQ(card.id(), "ann");
  EXPECT_EQ(card.principal.companion, 1);
  EXPECT_FALSE(card.principal.kind);
  EXPECT_FALSE(card.profile);
  ASSERT_EQ(card.airports.size(), 1u);
  EXPECT_EQ(card.airports[0].roadMi, 12.5);
  EXPECT_FALSE(card.airports[0].driveMinLow);
  EXPECT_EQ(decodeJson<TravelerCard>(encodeJson(card)), card);
  EXPECT_EQ(hashOf(decodeJson<TravelerCard>(encodeJson(card))), hashOf(card));
  EXPECT_FALSE(encodeValue(card).as_object().contains("profile")) << "absent optionals write no key";
}

TEST(TravelerRecords, BrokenInputNamesThePath) {
  struct Broken {
    std::string json;
    const char* path;
  };
  auto without = [](const std::string& key) {
    json::value v = parseJson(kCard);
    v.as_object().erase(key);
    return json::serialize(v);
  };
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
  TravelerDraft draft;
  draft.displayName = "Bo";
  EXPECT_EQ(encodeValue(draft), parseJson(R"({"display_name":"Bo"})"));
  auto parsed = decodeJson<TravelerDraft>(R"({"display_name":null,"preferred_airports":"ORD, MDW","extra":1})");
  EXPECT_FALSE(parsed.displayName);
  EXPECT_EQ(parsed.preferredAirports, "ORD, MDW");
  EXPECT_THROW(decodeJson<TravelerDraft>(R"({"address":["a"]})"), DecodeError);
}

}  // namespace
}  // namespace wendlow
