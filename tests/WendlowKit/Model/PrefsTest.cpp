/*
 * Checks the preference, sign-in and deal records. decodeFailure<T> returns the failing path, or
 * no value on success; roundTrip encodes then decodes, and encodedObject exposes the written JSON
 * object. The static asserts show that only NotifType has equality and hashing. The tests then
 * cover strict decoding, optional-key handling, snake_case deal keys and the route and price text
 * that Deal derives.
 */
#include "WendlowKit/Model/Prefs.h"

#include <gtest/gtest.h>

#include <limits>

#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

using testing::decodeFailure;
using testing::encodedObject;
using testing::roundTrip;

static_assert(std::equality_comparable<NotifType> && HashableRecord<NotifType>);
static_assert(!std::equality_comparable<SsoProviders> && !HashableRecord<SsoProviders>);
static_assert(!std::equality_comparable<LinkedIdentity> && !HashableRecord<LinkedIdentity>);
static_assert(!std::equality_comparable<SsoStatus> && !HashableRecord<SsoStatus>);
static_assert(!std::equality_comparable<PrefsResponse> && !HashableRecord<PrefsResponse>);
static_assert(!std::equality_comparable<PrefsUpdateResponse> && !HashableRecord<PrefsUpdateResponse>);
static_assert(!std::equality_comparable<Deal> && !HashableRecord<Deal>);
static_assert(!std::equality_comparable<DealShelves> && !HashableRecord<DealShelves>);
static_assert(!std::equality_comparable<DealIngestResult> && !HashableRecord<DealIngestResult>);

TEST(PrefsRecords, DecodeFailures) {
  struct Case {
    const char* name;
    // A plain function pointer lets one table mix record types, since every decodeFailure<T>
    // instance has this same signature.
    std::optional<std::string> (*decode)(std::string_view);
    const char* json;
    std::optional<std::string> failsAt;
  };
  // A std::nullopt failsAt marks a reply that must decode. Booleans are strict, so 1 and 0 fail;
  // each values entry is checked, failing at "values.b"; cash_price_usd must be a number, and
  // parsed must be whole.
  const Case cases[] = {
      {"providers without google", decodeFailure<SsoProviders>, R"({"apple":true})", "google"},
      {"providers as numbers", decodeFailure<SsoProviders>, R"({"apple":1,"google":0})", "apple"},
      {"sso status", decodeFailure<SsoStatus>,
       R"({"linked":[{"provider":"google","createdAt":"x"}],"providers":{"apple":false,"google":true}})", std::nullopt},
      {"sso status, identity without createdAt", decodeFailure<SsoStatus>,
       R"({"linked":[{"provider":"google","email":"a@b"}],"providers":{"apple":false,"google":true}})",
       "linked[0].createdAt"},
      {"sso status without providers", decodeFailure<SsoStatus>, R"({"linked":[]})", "providers"},
      {"prefs with a non-Boolean value", decodeFailure<PrefsResponse>, R"({"types":[],"values":{"a":true,"b":1}})",
       "values.b"},
      {"prefs with a bad type", decodeFailure<PrefsResponse>,
       R"({"types":[{"key":"k","label":"l","desc":"d"},{"key":"k2","label":"l"}],"values":{}})", "types[1].desc"},
      {"prefs without values", decodeFailure<PrefsResponse>, R"({"types":[]})", "values"},
      {"prefs update", decodeFailure<PrefsUpdateResponse>, R"({"ok":true,"values":{"a":false}})", std::nullopt},
      {"prefs update with array values", decodeFailure<PrefsUpdateResponse>, R"({"ok":true,"values":[]})", "values"},
      {"shelves with a bad deal", decodeFailure<DealShelves>,
       R"({"activeNow":[],"sweetSpots":[{"id":"a"},{"headline":"h"}],"bestInClass":[],"awardAlerts":[],"total":1})",
       "sweetSpots[1].id"},
      {"shelves without total", decodeFailure<DealShelves>,
       R"({"activeNow":[],"sweetSpots":[],"bestInClass":[],"awardAlerts":[]})", "total"},
      {"deal with text price", decodeFailure<Deal>, R"({"id":"d","cash_price_usd":"12"})", "cash_price_usd"},
      {"ingest minimal", decodeFailure<DealIngestResult>, R"({"ok":false,"ingested":0})", std::nullopt},
      {"ingest with fractional parsed", decodeFailure<DealIngestResult>, R"({"ok":true,"ingested":1,"parsed":0.5})",
       "parsed"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.json), c.failsAt) << c.name;
}

// pro is an optional Boolean: absent and false both make isPro false, yet the records differ and
// round-trip apart, and an absent pro is not written.
TEST(NotifType, AbsentProDiffersFromFalse) {
  auto without = decodeJson<NotifType>(R"({"key":"k","label":"L","desc":"D"})");
  auto withFalse = decodeJson<NotifType>(R"({"key":"k","label":"L","desc":"D","pro":false})");
  auto withTrue = decodeJson<NotifType>(R"({"key":"k","label":"L","desc":"D","pro":true})");
  EXPECT_FALSE(without.isPro());
  EXPECT_FALSE(withFalse.isPro());
  EXPECT_TRUE(withTrue.isPro());
  EXPECT_NE(without, withFalse);
  EXPECT_EQ(roundTrip(withFalse), withFalse);
  EXPECT_EQ(roundTrip(without), without);
  EXPECT_FALSE(encodedObject(without).contains("pro"));
  EXPECT_EQ(without.id(), "k");
}

// types keep the array order of the reply, while values is a std::map and so iterates by key
// whatever the JSON order.
TEST(PrefsResponse, KeepsTypeOrderAndValues) {
  auto p = decodeJson<PrefsResponse>(
      R"({"types":[{"key":"z","label":"Z","desc":""},{"key":"a","label":"A","desc":""}],"values":{"z":true,"a":false}})");
  ASSERT_EQ(p.types.size(), 2u);
  EXPECT_EQ(p.types[0].key, "z");
  EXPECT_EQ(p.values, (std::map<std::string, bool>{{"a", false}, {"z", true}}));
  PrefsResponse back = roundTrip(p);
  EXPECT_EQ(back.types, p.types);
  EXPECT_EQ(back.values, p.values);
}

TEST(Deal, SnakeCaseKeysOnly) {
  auto full = decodeJson<Deal>(
      R"({"id":"d","headline":"H","origin_label":"Boston","dest_label":"Lisbon","dest_iata":"LIS","cabin":"Business",)"
      R"("is_award":true,"cash_price_usd":129.5,"points_amount":60000,"points_program":"Miles","deal_type":"flash",)"
      R"("expires_at":"2025-07-01"})");
  EXPECT_EQ(full.originLabel, "Boston");
  EXPECT_EQ(full.destIata, "LIS");
  EXPECT_EQ(full.isAward, true);
  EXPECT_EQ(full.cashPriceUsd, 129.5);
  EXPECT_EQ(full.pointsAmount, 60000.0);
  EXPECT_EQ(full.dealType, "flash");
  EXPECT_EQ(full.expiresAt, "2025-07-01");
  json::object o = encodedObject(full);
  // All twelve keys are written when every member is set: id, headline, cabin and the nine
  // snake_case names checked below.
  EXPECT_EQ(o.size(), 12u);
  for (const char* key : {"origin_label", "dest_label", "dest_iata", "is_award", "cash_price_usd", "points_amount",
                          "points_program", "deal_type", "expires_at"})
    EXPECT_TRUE(o.contains(key)) << key;
  Deal back = roundTrip(full);
  EXPECT_EQ(back.cashPriceUsd, full.cashPriceUsd);
  EXPECT_EQ(back.pointsProgram, full.pointsProgram);

  // camelCase spellings are not read at all, so only id is set and both derived texts are empty.
  auto camel = decodeJson<Deal>(R"({"id":"d","originLabel":"Boston","cashPriceUsd":12,"destIata":"LIS"})");
  EXPECT_FALSE(camel.originLabel || camel.cashPriceUsd || camel.destIata);
  EXPECT_EQ(camel.route(), "");
  EXPECT_EQ(camel.priceLine(), "");
  EXPECT_EQ(encodedObject(camel).size(), 1u);
}

TEST(Deal, Route) {
  using O = std::optional<std::string>;
  struct Case {
    O origin, destLabel, destIata;
    const char* expected;
  };
  // route joins origin and destination with the separator; destIata is used only when destLabel is
  // absent, so a present empty label blocks it, and an empty side is dropped along with the
  // separator.
  const Case cases[] = {
      {"Boston", "Lisbon", std::nullopt, "Boston \xE2\x86\x92 Lisbon"},
      {"Boston", std::nullopt, "LIS", "Boston \xE2\x86\x92 LIS"},
      {"Boston", "", "LIS", "Boston"},  // a present, empty label is kept
      {std::nullopt, "Lisbon", "LIS", "Lisbon"},
      {"", std::nullopt, "LIS", "LIS"},
      {"Boston", std::nullopt, std::nullopt, "Boston"},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    Deal d{.id = "d", .originLabel = c.origin, .destLabel = c.destLabel, .destIata = c.destIata};
    EXPECT_EQ(d.route(), c.expected) << c.origin.value_or("-") << " " << c.destLabel.value_or("-");
  }
}

TEST(Deal, PriceLine) {
  using O = std::optional<double>;
  using S = std::optional<std::string>;
  struct Case {
    O points;
    S program;
    O cash;
    S cabin;
    std::string expected;
  };
  const double huge = 1e30;
  // priceLine prefers a positive points amount: under 1000 it is truncated (999.9 gives 999), and
  // from 1000 it is rounded to thousands with k (1499 gives 1k, 1500 gives 2k), followed by a
  // space and the programme if present. With zero, negative or NaN points, a non-zero cash price
  // is rounded to whole dollars (129.5 gives $130). A non-empty cabin follows the separator, and
  // very large values print as full integer digits.
  const Case cases[] = {
      {60000, "Miles", std::nullopt, "Business", "60k Miles \xC2\xB7 Business"},
      {999.9, std::nullopt, std::nullopt, std::nullopt, "999"},
      {1499, std::nullopt, std::nullopt, std::nullopt, "1k"},
      {1500, std::nullopt, std::nullopt, std::nullopt, "2k"},
      {0, "Miles", 129.5, std::nullopt, "$130"},
      {5000, "Miles", 129.5, std::nullopt, "5k Miles"},  // points win over cash
      {-5, std::nullopt, 10.4, "Economy", "$10 \xC2\xB7 Economy"},
      {std::nullopt, std::nullopt, std::nullopt, "Business", "Business"},
      {std::nullopt, std::nullopt, 99, "", "$99"},    // an empty cabin is left out
      {250, "", std::nullopt, std::nullopt, "250 "},  // a present, empty programme is kept
      {std::nullopt, std::nullopt, 0, std::nullopt, ""},
      {std::nullopt, std::nullopt, huge, std::nullopt, "$1000000000000000019884624838656"},
      {huge, std::nullopt, std::nullopt, std::nullopt, "1000000000000000013287555072k"},
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt, 3, std::nullopt, "$3"},
  };
  for (const auto& c : cases) {
    Deal d{.id = "d", .cabin = c.cabin, .cashPriceUsd = c.cash, .pointsAmount = c.points, .pointsProgram = c.program};
    EXPECT_EQ(d.priceLine(), c.expected) << c.points.value_or(-1) << " / " << c.cash.value_or(-1);
  }
}

TEST(DealShelves, TotalIsKeptAsSent) {
  auto s = decodeJson<DealShelves>(
      R"({"activeNow":[{"id":"a"}],"sweetSpots":[],"bestInClass":[{"id":"b"},{"id":"c"}],"awardAlerts":[],"total":40})");
  // total keeps the sent 40 although only three deals are listed, and encoding writes it back as
  // an integer.
  EXPECT_EQ(s.total, 40);
  EXPECT_EQ(s.bestInClass.at(1).id, "c");
  json::object o = encodedObject(s);
  EXPECT_TRUE(o.at("sweetSpots").as_array().empty());
  EXPECT_EQ(o.at("total").as_int64(), 40);
}

}  // namespace
}  // namespace wendlow
