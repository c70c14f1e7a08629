/*
 * Checks WLClient's traveler endpoints in two ways. A table of EndpointCase entries is handed to
 * runEndpointCases; each entry names the method, the full URL, the expected JSON body and a canned
 * reply, plus a check on the decoded result. A fixture with its own FakeServer then tests exact
 * bodies, one-segment encoding of slugs and airport codes, refusal before sending, strict
 * decoding, and errors that pass through. kCard and kAirports are the reply payloads the two
 * share.
 */
#include <gtest/gtest.h>

#include "EndpointTable.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Planning/Travelers.h"
#include "support/FakeServer.h"

namespace wendlow {
namespace {

using test::EndpointCase;
using test::Reply;

// The full traveler collection URL; per-traveler paths append "/slug" and further segments.
const std::string kTravelers = test::kBase + "me/travelers";
// A card with every key, including "missing" and "forwardAddr", which the strict-reply tests show
// are required.
const char* kCard = R"({"principal":{"slug":"ann","display_name":"Ann"},"addresses":[],"airports":[],"complete":true,)"
                    R"("missing":[],"forwardAddr":"ann@in.example","legacyActive":false})";
// Two airports; the second has source "x", which areAirports expects to read back as "estimated"
// through sourceLabel.
const char* kAirports =
    R"({"airports":[{"iata":"MDW","rank":1,"preferred":1,"source":"manual","name":"Midway","city":"Chicago"},)"
    R"({"iata":"ORD","rank":2,"preferred":0,"source":"x","name":"O'Hare","city":"Chicago"}]})";

void isAnn(const TravelerCard& card) { EXPECT_EQ(card.principal.displayName, "Ann"); }
// Shared check for every airport-list reply: order is kept, and an unrecognised source gets the
// "estimated" label.
void areAirports(const std::vector<HomeAirport>& airports) {
  ASSERT_EQ(airports.size(), 2u);
  EXPECT_EQ(airports[0].iata, "MDW");
  EXPECT_EQ(airports[1].sourceLabel(), "estimated");
}

TEST(WLClientTravelers, PathsMethodsAndBodies) {
  // Each row lists the name, method, URL, expected body (nullopt for none), reply and check.
  // Airport preference goes as the text "1" or "0", not a boolean. Actions with no data send "{}".
  // setLegacyHandle returns the reply's ok, while setCompanion returns the reply's companion even
  // when ok is false.
  std::vector<EndpointCase> cases = {
      {"list", "GET", kTravelers, std::nullopt, Reply::json(std::string(R"({"travelers":[)") + kCard + "]}"),
       [](const WLClient& c) {
         // The list decodes one card per element of "travelers".
         auto cards = c.travelers();
         ASSERT_EQ(cards.size(), 1u);
         isAnn(cards[0]);
       }},
      {"empty list", "GET", kTravelers, std::nullopt, Reply::json(R"({"travelers":[]})"),
       [](const WLClient& c) { EXPECT_TRUE(c.travelers().empty()); }},
      {"one card", "GET", kTravelers + "/ann", std::nullopt, Reply::json(kCard),
       [](const WLClient& c) { isAnn(c.traveler("ann")); }},
      {"create with a name only", "POST", kTravelers, R"({"display_name":"Ann"})", Reply::json(kCard),
       [](const WLClient& c) { isAnn(c.createTraveler({.displayName = "Ann"})); }},
      {"create with every field", "POST", kTravelers,
       R"({"display_name":"Ann","relationship":"sister","pronouns":"she","bio":"b","notes":"n","address":"1 Main St",)"
       R"("date_of_birth":"1990-01-02","preferred_airports":"ORD"})",
       Reply::json(kCard),
       [](const WLClient& c) {
         // Positional order: display name, relationship, pronouns, bio, notes, address, date of
         // birth, preferred airports, matching the key order in the expected body.
         isAnn(c.createTraveler({"Ann", "sister", "she", "b", "n", "1 Main St", "1990-01-02", "ORD"}));
       }},
      {"parse", "POST", kTravelers + "/parse", R"({"text":"Ann, my sister"})", Reply::json(R"({"fields":{}})"),
       [](const WLClient& c) { EXPECT_EQ(c.parseTraveler("Ann, my sister"), TravelerDraft{}); }},
      {"move an airport", "POST", kTravelers + "/ann/airports/ORD/move", R"({"dir":-1})", Reply::json(kAirports),
       [](const WLClient& c) { areAirports(c.moveHomeAirport("ann", "ORD", -1)); }},
      {"prefer an airport", "POST", kTravelers + "/ann/airports/ORD", R"({"preferred":"1"})", Reply::json(kAirports),
       [](const WLClient& c) { areAirports(c.setHomeAirportPreferred("ann", "ORD", true)); }},
      {"no longer prefer: the text 0", "POST", kTravelers + "/ann/airports/ORD", R"({"preferred":"0"})",
       Reply::json(kAirports), [](const WLClient& c) { areAirports(c.setHomeAirportPreferred("ann", "ORD", false)); }},
      {"delete an airport", "POST", kTravelers + "/ann/airports/ORD/delete", "{}", Reply::json(kAirports),
       [](const WLClient& c) { areAirports(c.deleteHomeAirport("ann", "ORD")); }},
      {"legacy on", "POST", kTravelers + "/ann/legacy/on", "{}", Reply::json(R"({"ok":true})"),
       [](const WLClient& c) { EXPECT_TRUE(c.setLegacyHandle("ann", true)); }},
      {"legacy off refused", "POST", kTravelers + "/ann/legacy/off", "{}", Reply::json(R"({"ok":false})"),
       [](const WLClient& c) { EXPECT_FALSE(c.setLegacyHandle("ann", false)); }},
      {"companion off: the reply's companion whatever ok says", "POST", kTravelers + "/ann/companion/off", "{}",
       Reply::json(R"({"ok":false,"companion":true})"),
       [](const WLClient& c) { EXPECT_TRUE(c.setCompanion("ann", false)); }},
      {"lap infant on", "POST", kTravelers + "/ann/lap-infant/on", "{}", Reply::json(R"({"ok":true,"lapInfant":true})"),
       [](const WLClient& c) { EXPECT_TRUE(c.setLapInfant("ann", true)); }},
  };
  // runEndpointCases serves each reply, runs the call and compares method, URL and body.
  test::runEndpointCases(cases);
}

class WLClientTravelersServer : public ::testing::Test {
 protected:
  test::FakeServer server;
  // This client is built without a clock argument, unlike the one in WLClientTest.
  WLClient client{server.apiBase(), std::string("tok-travelers")};
};

TEST_F(WLClientTravelersServer, BodiesAreExact) {
  server.setFallback([](const test::RecordedRequest&) { return Reply::json(kCard); });
  // Unset fields are left out of the body, but a field set to an empty string is still sent.
  client.createTraveler({.displayName = "Ann", .bio = ""});
  EXPECT_EQ(server.lastRequest().body, R"({"display_name":"Ann","bio":""})") << "an empty text is still sent";
  server.setFallback([](const test::RecordedRequest&) { return Reply::json(R"({"ok":true,"companion":false})"); });
  // A toggle with no data sends "{}" and keeps the JSON content type.
  client.setCompanion("ann", true);
  EXPECT_EQ(server.lastRequest().body, "{}");
  EXPECT_EQ(server.lastRequest().header("content-type"), "application/json");
}

TEST_F(WLClientTravelersServer, SlugsAndCodesAreOneSegmentAndUnusableOnesAreRefused) {
  server.setFallback([](const test::RecordedRequest&) { return Reply::json(kAirports); });
  // Both the slug and the airport code become single encoded segments, so "?" and "#" create no
  // query or fragment.
  client.deleteHomeAirport("a/b", "O?R#D");
  EXPECT_EQ(server.lastRequest().path, "/wendlow/api/v1/me/travelers/a%2Fb/airports/O%3FR%23D/delete");
  EXPECT_EQ(server.lastRequest().query, "");

  server.clearRequests();
  // Empty, "." and ".." are refused in either position, the traveler slug or the airport code,
  // across every per-traveler call.
  const std::function<void()> refused[] = {
      [&] { client.traveler(""); },
      [&] { client.traveler(".."); },
      [&] { client.moveHomeAirport("ann", ".", 1); },
      [&] { client.setHomeAirportPreferred("", "ORD", true); },
      [&] { client.deleteHomeAirport("ann", ""); },
      [&] { client.setLegacyHandle("..", true); },
      [&] { client.setCompanion(".", true); },
      [&] { client.setLapInfant("", false); },
  };
  for (const auto& call : refused) EXPECT_THROW(call(), RequestRefused);
  // No refused call reached the server.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WLClientTravelersServer, StrictRepliesAndPassedFailures) {
  struct Case {
    const char* name;
    std::string reply;
    std::function<void()> call;
  };
  // A card without "missing", which makes that key required.
  const std::string cardWithoutMissing = R"({"principal":{"slug":"b","display_name":"B"},"addresses":[],)"
                                         R"("airports":[],"complete":true,"forwardAddr":"f","legacyActive":false})";
  // One bad card fails the whole list; null is not an empty airport list; the snake_case
  // "lap_infant" does not stand in for "lapInfant".
  const Case cases[] = {
      {"a list with one bad card", std::string(R"({"travelers":[)") + kCard + "," + cardWithoutMissing + "]}",
       [&] { client.travelers(); }},
      {"a list without travelers", "{}", [&] { client.travelers(); }},
      {"a card without forwardAddr", R"({"principal":{"slug":"b","display_name":"B"}})", [&] { client.traveler("b"); }},
      {"a parse reply without fields", "{}", [&] { client.parseTraveler("x"); }},
      {"an airport list with null", R"({"airports":null})", [&] { client.moveHomeAirport("a", "ORD", 1); }},
      {"a legacy reply without ok", "{}", [&] { client.setLegacyHandle("a", true); }},
      {"a companion reply without companion", R"({"ok":true})", [&] { client.setCompanion("a", true); }},
      {"a lap-infant reply with the principal's key", R"({"ok":true,"lap_infant":true})",
       [&] { client.setLapInfant("a", true); }},
  };
  for (const Case& c : cases) {
    // The reply is copied into the lambda, so each case serves its own text after the loop
    // variable moves on.
    server.setFallback([reply = c.reply](const test::RecordedRequest&) { return Reply::json(reply); });
    EXPECT_THROW(c.call(), DecodeError) << c.name;
  }

  server.setFallback([](const test::RecordedRequest&) { return Reply::error(401, "expired"); });
  // Its own token, so the 401 is met by a client separate from the shared one.
  WLClient expired{server.apiBase(), std::string("tok-travelers-401")};
  EXPECT_EQ(test::wlErrorOf([&] { expired.travelers(); }), WLError::unauthorized());
  // A non-JSON 500 body falls back to the generic message carrying the status.
  server.setFallback([](const test::RecordedRequest&) { return Reply::json("nope", 500); });
  EXPECT_EQ(test::wlErrorOf([&] { client.createTraveler({.displayName = "A"}); }),
            WLError::server("Request failed (500).", 500));
}

}  // namespace
}  // namespace wendlow
