/*
 * Checks how lounge verdicts, airport replies and card-holder profiles decode from and encode to
 * JSON, and how the access options map onto profile fields. Decoding is strict: a missing required
 * key, a null in a required key or a wrong type throws DecodeError. Absent optionals stay empty
 * and are left out on encoding. Equality and hashing of LoungeVerdict are exercised through an
 * unordered_set. Each option is checked to write only its own profile member.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "WendlowKit/Enrichment/LoungeAccess.h"

namespace wendlow {
namespace {

// Shared fixture with only the required keys and the lower-case confidence that isIn accepts. It
// has no optionals, so it re-encodes byte for byte.
constexpr const char* kVerdict =
    R"({"name":"Sky Club","terminal":"B","network":"Delta","access":"Sky Club member","confidence":"in"})";

TEST(LoungeVerdict, DecodesRequiredAndOptionalKeys) {
  auto v = decodeJson<LoungeVerdict>(kVerdict);
  // The id joins name and terminal with no separator, so "Sky Club" and "B" give "Sky ClubB".
  EXPECT_EQ(v.id(), "Sky ClubB");
  EXPECT_TRUE(v.isIn());
  EXPECT_FALSE(v.isQualityOne());
  EXPECT_FALSE(v.note);
  EXPECT_EQ(encodeJson(v), kVerdict) << "absent optionals are left out";

  auto full = decodeJson<LoungeVerdict>(
      R"({"name":"Sky Club","terminal":"C","network":"Delta","access":"a","confidence":"In","note":null,)"
      R"("quality":1,"why":"w","amenities":["showers"],"rating":4.5,"reviews":12})");
  EXPECT_EQ(full.id(), "Sky ClubC");
  EXPECT_FALSE(full.isIn()) << "confidence is compared exactly";
  EXPECT_TRUE(full.isQualityOne());
  // Encoding and then decoding again yields an equal value, so every optional that was written
  // survives the round trip.
  EXPECT_EQ(decodeJson<LoungeVerdict>(encodeJson(full)), full);
  LoungeVerdict decomposed = full;
  // The two amenity spellings are canonically equivalent, so equality and the hash must agree on
  // them; otherwise the set below could keep both.
  decomposed.amenities = std::vector<std::string>{"cafe\xCC\x81"};
  full.amenities = std::vector<std::string>{"caf\xC3\xA9"};
  EXPECT_EQ(full, decomposed) << "listed texts compare under canonical equivalence";
  EXPECT_EQ(hashOf(full), hashOf(decomposed));
  full.quality = 2;
  EXPECT_FALSE(full.isQualityOne());
  EXPECT_NE(full, v);
  // v is given twice, and full differs from it in terminal and quality, so exactly two elements
  // remain.
  std::unordered_set<LoungeVerdict> set{full, v, v};
  EXPECT_EQ(set.size(), 2u);

  // There is one case per failure kind: confidence missing, the required terminal null, and rating
  // sent as a string instead of a number.
  const char* broken[] = {
      R"({"name":"a","terminal":"B","network":"n","access":"a"})",
      R"({"name":"a","terminal":null,"network":"n","access":"a","confidence":"in"})",
      R"({"name":"a","terminal":"B","network":"n","access":"a","confidence":"in","rating":"4"})",
  };
  for (const char* json : broken) EXPECT_THROW(decodeJson<LoungeVerdict>(json), DecodeError) << json;
}

TEST(LoungeResponse, OneBadLoungeFailsTheReply) {
  // The fixture verdict is wrapped in one airport, and the airport's id is its iata code.
  auto ok = decodeJson<LoungeResponse>(std::string(R"({"airports":[{"iata":"SFO","lounges":[)") + kVerdict + "]}]}");
  ASSERT_EQ(ok.airports.size(), 1u);
  EXPECT_EQ(ok.airports[0].id(), "SFO");
  try {
    // The second lounge has only a name, so decoding fails on it. The error path carries the array
    // indexes and names terminal as the missing key, not network or access.
    decodeJson<LoungeResponse>(std::string(R"({"airports":[{"iata":"SFO","lounges":[)") + kVerdict +
                               R"(,{"name":"x"}]}]})");
    ADD_FAILURE();
  } catch (const DecodeError& e) {
    EXPECT_EQ(e.path(), "airports[0].lounges[1].terminal");
  }
  // airports is required, so an empty object is rejected.
  EXPECT_THROW(decodeJson<LoungeResponse>("{}"), DecodeError);
}

TEST(LoungeProfile, DecodesEveryKeyAsOptional) {
  // Every key is optional, so an empty object decodes to a default profile, and a default profile
  // encodes back to an empty object.
  EXPECT_EQ(decodeJson<LoungeProfile>("{}"), LoungeProfile{});
  EXPECT_EQ(encodeJson(LoungeProfile{}), "{}");
  // Optional keys are still typed: a string where a bool belongs, or a bool where a status string
  // belongs, throws.
  EXPECT_THROW(decodeJson<LoungeProfile>(R"({"amexPlatinum":"yes"})"), DecodeError);
  EXPECT_THROW(decodeJson<LoungeProfile>(R"({"deltaStatus":true})"), DecodeError);

  // A null decodes as absent, while an explicit false is kept as a present false.
  auto p = decodeJson<LoungeProfile>(R"({"deltaStatus":"Gold","priorityPass":false,"capitalOne":null})");
  EXPECT_EQ(p.deltaStatus, "Gold");
  EXPECT_EQ(p.priorityPass, false);
  EXPECT_FALSE(p.capitalOne);
  LoungeProfile absent = p;
  absent.priorityPass.reset();
  EXPECT_NE(p, absent) << "false and absent differ";
}

TEST(LoungeAccess, OptionsSwitchOnlyTheirOwnField) {
  std::vector<std::string> ids;
  // The option order is fixed, and options[0] and options[1] are used by index further down.
  for (const auto& o : LoungeAccess::options) ids.emplace_back(o.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"delta", "amex", "sapphire", "capitalone", "american", "prioritypass"}));

  // For each option, a fresh profile reads as off. Switching it off stores false and switching it
  // on stores true. Afterwards the profile must equal a default one with only that member set.
  for (const auto& option : LoungeAccess::options) {
    LoungeProfile p;
    EXPECT_FALSE(option.isOn(p));
    option.set(false, p);
    EXPECT_FALSE(option.isOn(p)) << option.id;
    // field is a pointer to a LoungeProfile member, so p.*option.field reads that option's own
    // optional.
    EXPECT_EQ(p.*option.field, false) << option.id << ": off writes false, not absent";
    option.set(true, p);
    EXPECT_TRUE(option.isOn(p));
    LoungeProfile expected;
    expected.*option.field = true;
    EXPECT_EQ(p, expected) << option.id << " touched another field";
  }
  LoungeProfile p;
  LoungeAccess::options[0].set(false, p);
  // The delta option writes skyClubMember and the amex option writes amexPlatinum, and the encoder
  // puts amexPlatinum first.
  EXPECT_EQ(encodeJson(p), R"({"skyClubMember":false})");
  LoungeAccess::options[1].set(true, p);
  EXPECT_EQ(encodeJson(p), R"({"amexPlatinum":true,"skyClubMember":false})") << "encoded in declaration order";
}

}  // namespace
}  // namespace wendlow
