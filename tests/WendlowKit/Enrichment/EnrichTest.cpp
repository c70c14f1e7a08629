/*
 * Tests for Enrich. Enrich parses a flight title into a route (airline, number, airports,
 * terminals from detail rows) and turns a trip item into link buttons chosen by its kind: flights,
 * stays, and places. The tests build items with a small helper and compare link labels first, then
 * exact URLs. This also pins the strict percent-encoding, the known-airline tables and the
 * EnrichLink identity, symbol and raw-value behaviour.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "WendlowKit/Enrichment/Enrich.h"

namespace wendlow {
namespace {

// Separator and arrow that a flight title must contain between its parts.
#define DOT "\xC2\xB7"
#define ARROW "\xE2\x86\x92"

// Builds a TripItem with only these five fields set; the rest keep their defaults.
TripItem item(std::string kind, std::string title, std::vector<std::vector<std::string>> details = {},
              std::string sub = "", std::string location = "") {
  TripItem i;
  i.kind = std::move(kind);
  i.title = std::move(title);
  i.details = std::move(details);
  i.sub = std::move(sub);
  i.location = std::move(location);
  return i;
}

// Labels alone, so link order and presence can be compared in one assertion.
std::vector<std::string> labels(const std::vector<EnrichLink>& links) {
  std::vector<std::string> out;
  for (const auto& l : links) out.push_back(l.label);
  return out;
}

TEST(Enrich, ParsesFlightLines) {
  struct Case {
    std::string kind, title;
    std::optional<std::vector<std::string>> route;  // airline, flnum, origin, dest
  };
  // The kind must be exactly "flight". The airline code may touch the number ("B6123"), and "->"
  // works like ARROW; text after the destination is ignored. A lower-case code, a leading word, a
  // missing DOT, five digits, a two-letter airport, "=>", a plain '.', or broken bytes all fail.
  const Case cases[] = {
      {"flight", "UA 123 " DOT " SFO " ARROW " EWR", {{"UA", "123", "SFO", "EWR"}}},
      {"flight", "B6123" DOT "JFK->LAX nonstop", {{"B6", "123", "JFK", "LAX"}}},
      {"flight", "9W 1 " DOT " BOM -> DEL", {{"9W", "1", "BOM", "DEL"}}},
      {"flight", "ua 123 " DOT " SFO " ARROW " EWR", std::nullopt},
      {"flight", "Flight UA 123 " DOT " SFO " ARROW " EWR", std::nullopt},
      {"flight", "UA 123 SFO " ARROW " EWR", std::nullopt},
      {"flight", "UA 12345 " DOT " SFO " ARROW " EWR", std::nullopt},
      {"flight", "UA 123 " DOT " SF " ARROW " EWR", std::nullopt},
      {"flight", "UA 123 " DOT " SFO => EWR", std::nullopt},
      {"flight", "UA 123 . SFO " ARROW " EWR", std::nullopt},
      {"flight", "", std::nullopt},
      {"flight", "UA\xFF 123 " DOT " SFO " ARROW " EWR", std::nullopt},
      {"flight", std::string("UA 123 \xC2") + " SFO " ARROW " EWR", std::nullopt},
      {"Flight", "UA 123 " DOT " SFO " ARROW " EWR", std::nullopt},
      {"rail", "UA 123 " DOT " SFO " ARROW " EWR", std::nullopt},
  };
  for (const auto& c : cases) {
    auto route = Enrich::flightRoute(item(c.kind, c.title));
    ASSERT_EQ(route.has_value(), c.route.has_value()) << c.kind << " / " << c.title;
    if (!route) continue;
    EXPECT_EQ((std::vector<std::string>{route->airline, route->flnum, route->origin, route->dest}), *c.route);
  }
}

TEST(Enrich, DetailValuesAndTerminals) {
  // Rows with fewer than two columns are skipped; the label match ignores case but not surrounding
  // spaces, and extra columns after the value are allowed.
  auto flight = item("flight", "UA 123 " DOT " SFO " ARROW " EWR",
                     {{"Aircraft"},
                      {"Dep Terminal", "7"},
                      {"arr terminal", ""},
                      {"AIRCRAFT", "A321", "extra"},
                      {"Aircraft", "B737"},
                      {" Class", "x"}});
  EXPECT_EQ(Enrich::detailValue(flight, "aircraft"), "A321") << "short rows are skipped; first match wins";
  EXPECT_EQ(Enrich::detailValue(flight, "Class"), "") << "labels are not trimmed";
  EXPECT_EQ(Enrich::detailValue(flight, "Seat"), "");
  auto route = Enrich::flightRoute(flight);
  ASSERT_TRUE(route);
  EXPECT_EQ(route->depTerminal, "7");
  EXPECT_FALSE(route->arrTerminal);

  auto leg = Enrich::flightLeg(flight);
  ASSERT_TRUE(leg);
  EXPECT_EQ(*leg, (FlightLeg{"UA", "123", "SFO", "EWR", "7", std::nullopt}));
  EXPECT_NE(*leg, (FlightLeg{"UA", "123", "SFO", "EWR", "7", ""}));
  // FlightLeg is hashable, and equal legs collapse to one set entry.
  std::unordered_set<FlightLeg> legs{*leg, *leg};
  EXPECT_EQ(legs.size(), 1u);
  EXPECT_FALSE(Enrich::flightLeg(item("note", "UA 123 " DOT " SFO " ARROW " EWR")));
}

TEST(Enrich, AirlineNames) {
  // Every code with a name also has a domain, so the two extra domains belong to codes without a
  // known name.
  EXPECT_EQ(Enrich::airlineNames().size(), 37u);
  EXPECT_EQ(Enrich::airlineDomains().size(), 39u);
  for (const auto& [code, name] : Enrich::airlineNames()) EXPECT_TRUE(Enrich::airlineDomains().count(code)) << code;

  struct Case {
    std::string title, sub, name;
  };
  // A known code wins over the sub (Delta). Otherwise the sub is split at the DOT with empty
  // pieces dropped, and the first piece, trimmed, is used. If that piece is blank the code itself
  // is returned: " · Fly XY" gives "XY", while "·\t Fly XY \t·" gives "Fly XY".
  const Case cases[] = {
      {"DL 1 " DOT " JFK " ARROW " LAX", "Whatever " DOT " Main", "Delta"},
      {"G4 12 " DOT " LAS " ARROW " BLI", "Allegiant " DOT " Economy", "Allegiant"},
      {"G4 12 " DOT " LAS " ARROW " BLI", "", "G4"},
      {"XY 12 " DOT " LAS " ARROW " BLI", DOT "\t Fly XY \t" DOT " Economy", "Fly XY"},
      {"XY 12 " DOT " LAS " ARROW " BLI", " " DOT "Fly XY", "XY"},
      {"XY 12 " DOT " LAS " ARROW " BLI", " \t " DOT " Economy", "XY"},
  };
  for (const auto& c : cases) {
    auto i = item("flight", c.title, {}, c.sub);
    auto route = Enrich::flightRoute(i);
    ASSERT_TRUE(route) << c.title;
    EXPECT_EQ(Enrich::airlineName(*route, i), c.name) << c.title << " / " << c.sub;
  }
}

TEST(Enrich, FlightLinks) {
  auto full = item("flight", "DL 42 " DOT " SFO " ARROW " EWR",
                   {{"Aircraft", "A321"}, {"dep terminal", "7"}, {"arr terminal", ""}});
  auto links = Enrich::links(full);
  // The order is seat map (with the aircraft in its label), cabin photos, live status, origin map
  // with terminal, destination map, then airline site. The empty arrival terminal adds no "T".
  EXPECT_EQ(labels(links), (std::vector<std::string>{"Seat map " DOT " A321", "Cabin photos", "Live status",
                                                     "Map SFO " DOT " T7", "Map EWR", "Delta"}));
  ASSERT_EQ(links.size(), 6u);
  EXPECT_EQ(links[0].url, "https://www.google.com/search?q=aerolopa%20Delta%20A321");
  EXPECT_EQ(links[0].kind, EnrichLink::Kind::primary);
  EXPECT_EQ(links[1].url, "https://www.google.com/search?tbm=isch&q=Delta%20A321%20cabin");
  EXPECT_EQ(links[1].kind, EnrichLink::Kind::photo);
  EXPECT_EQ(links[2].url, "https://www.flightaware.com/live/flight/DL42");
  EXPECT_EQ(links[2].kind, EnrichLink::Kind::status);
  EXPECT_EQ(links[3].url, "https://maps.apple.com/?q=SFO%20Airport%20Terminal%207");
  EXPECT_EQ(links[4].url, "https://maps.apple.com/?q=EWR%20Airport");
  EXPECT_EQ(links[5].url, "https://www.delta.com");
  EXPECT_EQ(links[5].kind, EnrichLink::Kind::site);

  auto noAircraft = item("flight", "XY 1 " DOT " SFO " ARROW " EWR", {{"Aircraft", ""}, {"Class", "Business"}});
  // With no aircraft and an airline outside the tables, only the status and the two maps remain.
  EXPECT_EQ(labels(Enrich::links(noAircraft)), (std::vector<std::string>{"Live status", "Map SFO", "Map EWR"}));

  auto withClass = item("flight", "UA 1 " DOT " SFO " ARROW " EWR", {{"aircraft", "787-9"}, {"class", "Polaris"}});
  // The Class value joins the cabin search, and '-' is percent-encoded as %2D.
  EXPECT_EQ(Enrich::links(withClass)[1].url,
            "https://www.google.com/search?tbm=isch&q=United%20787%2D9%20Polaris%20cabin");

  // Even with a location, a flight whose title does not parse gets nothing; a kind in other case
  // falls through to the place rules.
  EXPECT_TRUE(Enrich::links(item("flight", "Flight to Lisbon", {}, "", "JFK")).empty())
      << "an unparsed flight gets no links at all";
  EXPECT_EQ(labels(Enrich::links(item("Flight", "UA 1 " DOT " SFO " ARROW " EWR"))), (std::vector<std::string>{"Map"}))
      << "a kind in another case is a place";
}

TEST(Enrich, StayLinks) {
  struct Case {
    std::string title, location;
    std::vector<std::string> labels;
    std::string mapURL;
  };
  // A leading "check in", "checkout" or "check out" in any case, with spaces and then ':', DOT or
  // '-', is cut, and the location is appended to the map query. Hyphenated "Check-in" is not a
  // marker, so it stays and is encoded (%2D, %3A). A title that is only the marker, or blank,
  // gives no links.
  const Case cases[] = {
      {"Check in: Hotel Lumen",
       "Lisbon",
       {"Map & directions", "Reviews", "Photos"},
       "https://maps.apple.com/?q=Hotel%20Lumen%20Lisbon"},
      {"CHECKOUT " DOT " Hotel Lumen",
       "",
       {"Map & directions", "Reviews", "Photos"},
       "https://maps.apple.com/?q=Hotel%20Lumen"},
      {"check   out - Casa Azul",
       "",
       {"Map & directions", "Reviews", "Photos"},
       "https://maps.apple.com/?q=Casa%20Azul"},
      {"Check-in: Hotel Lumen",
       "",
       {"Map & directions", "Reviews", "Photos"},
       "https://maps.apple.com/?q=Check%2Din%3A%20Hotel%20Lumen"},
      {"Check in", "Lisbon", {}, ""},
      {"  ", "Lisbon", {}, ""},
  };
  for (const auto& c : cases) {
    auto links = Enrich::links(item("lodging-checkin", c.title, {}, "", c.location));
    EXPECT_EQ(labels(links), c.labels) << c.title;
    if (!links.empty()) {
      EXPECT_EQ(links[0].url, c.mapURL) << c.title;
      EXPECT_EQ(links[1].url.rfind("https://www.tripadvisor.com/Search?q=", 0), 0u);
    }
  }
  auto checkout = Enrich::links(item("lodging-checkout", "Check out " DOT " H\xC3\xB4tel", {}, "", "Paris"));
  ASSERT_EQ(checkout.size(), 3u);
  // The photo search uses the stripped name only, without the "Paris" location, with the UTF-8
  // bytes percent-encoded.
  EXPECT_EQ(checkout[2].url, "https://www.google.com/search?tbm=isch&q=H%C3%B4tel");
}

TEST(Enrich, PlaceLinks) {
  struct Case {
    std::string kind, title, location;
    std::vector<std::string> labels;
    std::string query;
  };
  // With no title the location is the query. A trailing "— to book" or ": TO REGISTER" (any case)
  // is dropped before the location is added, but "- to do later" is kept. Only restaurants and
  // activities get "Look up"; lodging, an empty kind and a car pickup get just a map, while an
  // empty rail item and a note get none. An invalid byte is sent as the encoded replacement
  // character.
  const Case cases[] = {
      {"restaurant", "", "Rua Augusta 10", {"Map", "Look up"}, "Rua%20Augusta%2010"},
      {"activity", "Sagrada Fam\xC3\xADlia \xE2\x80\x94 to book", "", {"Map", "Look up"}, "Sagrada%20Fam%C3%ADlia"},
      {"activity", "Tour: TO   REGISTER  ", "Rome", {"Map", "Look up"}, "Tour%20Rome"},
      {"activity", "Tour - to do later", "", {"Map", "Look up"}, "Tour%20%2D%20to%20do%20later"},
      {"lodging", "Hotel", "", {"Map"}, "Hotel"},
      {"rail", "", "", {}, ""},
      {"", "Somewhere", "", {"Map"}, "Somewhere"},
      {"note", "Remember the tickets", "Rome", {}, ""},
      {"car-pickup", "Hertz \xFF", "", {"Map"}, "Hertz%20%EF%BF%BD"},
  };
  for (const auto& c : cases) {
    auto links = Enrich::links(item(c.kind, c.title, {}, "", c.location));
    EXPECT_EQ(labels(links), c.labels) << c.kind << " / " << c.title;
    if (!links.empty()) {
      EXPECT_EQ(links[0].url, "https://maps.apple.com/?q=" + c.query) << c.title;
    }
    if (links.size() > 1) {
      EXPECT_EQ(links[1].url, "https://www.google.com/search?q=" + c.query);
    }
  }
}

TEST(Enrich, LinkIdentityAndSymbols) {
  auto links = Enrich::links(item("lodging", "Hotel"));
  ASSERT_EQ(links.size(), 1u);
  // The id is the label and the URL joined with nothing between them.
  EXPECT_EQ(links[0].id(), "Maphttps://maps.apple.com/?q=Hotel");
  EXPECT_EQ(links[0].symbolName(), "map");

  using K = EnrichLink::Kind;
  const std::pair<K, const char*> symbols[] = {{K::primary, "chart.bar.doc.horizontal"},
                                               {K::map, "map"},
                                               {K::photo, "photo.on.rectangle"},
                                               {K::status, "dot.radiowaves.up.forward"},
                                               {K::site, "safari"}};
  // Each kind has its own symbol, and its raw value round-trips through enumFromRaw.
  for (const auto& [kind, symbol] : symbols) {
    EXPECT_EQ((EnrichLink{"x", "https://a", kind}.symbolName()), symbol);
    EXPECT_EQ(enumFromRaw<EnrichLink::Kind>(rawValue(kind)), kind);
  }
  // "Map" is not a raw value, so enumFromRaw returns nothing for it.
  EXPECT_FALSE(enumFromRaw<EnrichLink::Kind>("Map"));
  // The kind takes part in both equality and the hash, so links that differ only by kind are
  // distinct.
  EXPECT_NE((EnrichLink{"x", "https://a", K::map}), (EnrichLink{"x", "https://a", K::site}));
  EXPECT_NE(hashOf(EnrichLink{"x", "https://a", K::map}), hashOf(EnrichLink{"x", "https://a", K::site}));
}

TEST(Enrich, StayTitle) {
  // Only a marker at the start is cut, and only one separator is consumed: "checkin:: x" leaves ":
  // x". "Check-in" and a marker later in the title are left alone.
  const std::pair<const char*, const char*> cases[] = {
      {"Check in " DOT " Hotel Aurora", "Hotel Aurora"},
      {"CHECKOUT: Hotel Rex", "Hotel Rex"},
      {"check out - Casa Azul", "Casa Azul"},
      {"Check-in " DOT " Hotel Aurora", "Check-in " DOT " Hotel Aurora"},
      {"Hotel Aurora", "Hotel Aurora"},
      {"Hotel check in", "Hotel check in"},
      {"checkin:: x", ": x"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Enrich::stayTitle(in), out) << in;
}

}  // namespace
}  // namespace wendlow
