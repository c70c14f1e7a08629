/*
 * Derives what a trip item implies beyond its own fields and builds its look-up links. flightRoute
 * parses the title with kFlightLine, and airlineName, flightLeg and flightLinks all build on its
 * result. links picks flightLinks, stayLinks or placeLinks by the item's kind. Every link passes
 * through addLink, which keeps it only when makeURL yields an address, so a list can be shorter
 * than the calls that build it. The two carrier tables are function-local statics, built on first
 * use and shared by every caller.
 */
#include "WendlowKit/Enrichment/Enrich.h"

#include <memory>

#include "WendlowKit/Coding/EnrichText.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Platform/CurlLibrary.h"

namespace wendlow {
namespace {

// Captures the carrier, flight number, origin and destination from the start of the title. A
// middle dot stands between the number and the route, and an arrow or "->" stands between the
// airports: "UA 123 · SFO → EWR" yields UA, 123, SFO, EWR. Blanks between the parts are optional,
// so "UA123·SFO->EWR" matches too.
constexpr std::string_view kFlightLine =
    "^([A-Z0-9]{2})\\s*(\\d{1,4})\\s*\xC2\xB7\\s*([A-Z]{3})\\s*(?:\xE2\x86\x92|->)\\s*([A-Z]{3})";
// Matches a leading check-in or check-out label, an optional middle dot, colon or hyphen, and the
// blanks after them; stayTitle removes the match.
constexpr std::string_view kStayLabel = "^(?:check\\s*(?:in|out)|checkout)\\s*[\xC2\xB7:-]?\\s*";

constexpr std::string_view kWebSearch = "https://www.google.com/search?q=";
constexpr std::string_view kImageSearch = "https://www.google.com/search?tbm=isch&q=";
constexpr std::string_view kLiveStatus = "https://www.flightaware.com/live/flight/";
constexpr std::string_view kMapSearch = "https://maps.apple.com/?q=";
constexpr std::string_view kReviews = "https://www.tripadvisor.com/Search?q=";

// Joins the non-empty parts with single spaces: {"", "A320", "", "cabin"} gives "A320 cabin", and
// all-empty parts give "".
std::string joinNonEmpty(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// Escapes what may not stand in a URL as UTF-8 percent escapes, as a URL parser does for text
// such as non-ASCII digits, then checks that the address parses as an absolute URL. Without the
// network library there is no check, and no link.
std::optional<std::string> makeURL(std::string_view address) {
  // Bytes 0x80 and up (every byte of a multi-byte UTF-8 character), controls, space, DEL and the
  // characters listed here become %XX with upper-case hex, so a space becomes "%20". Other bytes
  // pass unchanged.
  static constexpr std::string_view kUnsafe = " \"<>\\^`{|}";
  std::string escaped;
  escaped.reserve(address.size());
  for (unsigned char c : address) {
    if (c >= 0x80 || c < 0x21 || c == 0x7F || kUnsafe.find(static_cast<char>(c)) != std::string_view::npos) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0xF];
    } else {
      escaped += static_cast<char>(c);
    }
  }
  // The parse only validates: on success the escaped text is returned, not the library's form of
  // it. The unique_ptr frees the handle on both returns.
  const CurlFunctions* curl = CurlLibrary::functions();
  if (!curl) return std::nullopt;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl->curl_url(), curl->curl_url_cleanup);
  if (!u || curl->curl_url_set(u.get(), CURLUPART_URL, escaped.c_str(), 0) != CURLUE_OK) return std::nullopt;
  return escaped;
}

// A link whose address does not parse is dropped without notice.
void addLink(std::vector<EnrichLink>& links, std::string label, std::string_view address, EnrichLink::Kind kind) {
  if (auto url = makeURL(address)) links.push_back(EnrichLink{std::move(label), std::move(*url), kind});
}

std::string search(std::string_view base, std::string_view query) {
  return std::string(base) + enrichtext::escapeQueryValue(query);
}

// Turns a blank details value into none, so an empty terminal row counts as no terminal.
std::optional<std::string> nonEmpty(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// Display order: seat map and cabin photos (only with an Aircraft row), live status, a map for
// each airport, then the airline's site when its code has a domain. A title that is not a flight
// line gives no links.
std::vector<EnrichLink> flightLinks(const TripItem& item) {
  using K = EnrichLink::Kind;
  std::vector<EnrichLink> out;
  auto route = Enrich::flightRoute(item);
  if (!route) return out;
  std::string name = Enrich::airlineName(*route, item);
  std::string aircraft = Enrich::detailValue(item, "Aircraft");
  std::string cabin = Enrich::detailValue(item, "Class");

  if (!aircraft.empty()) {
    addLink(out, "Seat map \xC2\xB7 " + aircraft, search(kWebSearch, "aerolopa " + name + " " + aircraft), K::primary);
    addLink(out, "Cabin photos", search(kImageSearch, joinNonEmpty({name, aircraft, cabin, "cabin"})), K::photo);
  }
  // The status address ends in the code and number run together, e.g. "UA123".
  addLink(out, "Live status", std::string(kLiveStatus) + route->airline + route->flnum, K::status);

  // With terminal "2" at SFO, the label is "Map SFO · T2" and the query is "SFO Airport Terminal
  // 2".
  auto airportLink = [&](const std::string& code, const std::optional<std::string>& terminal) {
    std::string label = "Map " + code;
    std::string query = code + " Airport";
    if (terminal) {
      label += " \xC2\xB7 T" + *terminal;
      query += " Terminal " + *terminal;
    }
    addLink(out, std::move(label), search(kMapSearch, query), K::map);
  };
  airportLink(route->origin, route->depTerminal);
  airportLink(route->dest, route->arrTerminal);

  const auto& domains = Enrich::airlineDomains();
  // The domain table also lists codes the names table lacks; for those, the label falls back as
  // airlineName does.
  if (auto it = domains.find(route->airline); it != domains.end()) {
    addLink(out, name, "https://www." + it->second, K::site);
  }
  return out;
}

std::vector<EnrichLink> stayLinks(const TripItem& item) {
  using K = EnrichLink::Kind;
  std::vector<EnrichLink> out;
  // A title that is only a check-in label leaves nothing to look up, so there are no links.
  std::string clean = Enrich::stayTitle(item.title);
  if (clean.empty()) return out;
  addLink(out, "Map & directions", search(kMapSearch, joinNonEmpty({clean, item.location})), K::map);
  addLink(out, "Reviews", search(kReviews, clean), K::primary);
  addLink(out, "Photos", search(kImageSearch, clean), K::photo);
  return out;
}

std::vector<EnrichLink> placeLinks(const TripItem& item) {
  using K = EnrichLink::Kind;
  std::vector<EnrichLink> out;
  // Bytes that are not UTF-8 read as U+FFFD in the query, as everywhere else in the links.
  const std::string title = text::isValidUtf8(item.title) ? item.title : text::canonical(item.title);
  // Only the text before a to-do note names the place. After the location is appended, an item
  // with neither gives no links.
  std::string clean(text::trimWhitespace(enrichtext::beforeToDoNote(title)));
  std::string query = joinNonEmpty({clean, item.location});
  if (query.empty()) return out;
  addLink(out, "Map", search(kMapSearch, query), K::map);
  // The Look up link is added only for restaurants and activities.
  if (item.kind == "restaurant" || item.kind == "activity") addLink(out, "Look up", search(kWebSearch, query), K::site);
  return out;
}

}  // namespace

// Feeds the label, the address and the kind's wire text in canonical form, so labels equal under
// canonicalEqual, as operator== compares them, hash alike.
void hashAppend(Hasher& h, const EnrichLink& link) {
  h.feed(text::canonicalHash(link.label));
  h.feed(text::canonicalHash(link.url));
  h.feed(text::canonicalHash(rawValue(link.kind)));
}

// Compares all six fields, terminals included, so legs that differ only in a terminal are unequal.
bool operator==(const FlightLeg& a, const FlightLeg& b) {
  return coding::fieldEqual(a.airline, b.airline) && coding::fieldEqual(a.flightNumber, b.flightNumber) &&
         coding::fieldEqual(a.origin, b.origin) && coding::fieldEqual(a.dest, b.dest) &&
         coding::fieldEqual(a.departureTerminal, b.departureTerminal) &&
         coding::fieldEqual(a.arrivalTerminal, b.arrivalTerminal);
}

// Feeds, in order, the same six fields that operator== compares.
void hashAppend(Hasher& h, const FlightLeg& leg) {
  coding::hashField(h, leg.airline);
  coding::hashField(h, leg.flightNumber);
  coding::hashField(h, leg.origin);
  coding::hashField(h, leg.dest);
  coding::hashField(h, leg.departureTerminal);
  coding::hashField(h, leg.arrivalTerminal);
}

namespace Enrich {

// Built once on first call and returned by reference; std::less<> lets callers look up with a
// string_view without building a string.
const std::map<std::string, std::string, std::less<>>& airlineNames() {
  static const std::map<std::string, std::string, std::less<>> table{
      {"AA", "American Airlines"},
      {"DL", "Delta"},
      {"UA", "United"},
      {"WN", "Southwest"},
      {"B6", "JetBlue"},
      {"AS", "Alaska Airlines"},
      {"NK", "Spirit"},
      {"F9", "Frontier"},
      {"HA", "Hawaiian Airlines"},
      {"AC", "Air Canada"},
      {"TK", "Turkish Airlines"},
      {"BA", "British Airways"},
      {"LH", "Lufthansa"},
      {"AF", "Air France"},
      {"KL", "KLM"},
      {"EK", "Emirates"},
      {"QR", "Qatar Airways"},
      {"EY", "Etihad"},
      {"SQ", "Singapore Airlines"},
      {"CX", "Cathay Pacific"},
      {"JL", "Japan Airlines"},
      {"NH", "ANA"},
      {"VS", "Virgin Atlantic"},
      {"IB", "Iberia"},
      {"AY", "Finnair"},
      {"LX", "SWISS"},
      {"OS", "Austrian"},
      {"SN", "Brussels Airlines"},
      {"AZ", "ITA Airways"},
      {"EI", "Aer Lingus"},
      {"TP", "TAP Air Portugal"},
      {"SK", "SAS"},
      {"LO", "LOT"},
      {"QF", "Qantas"},
      {"VA", "Virgin Australia"},
      {"NZ", "Air New Zealand"},
      {"ET", "Ethiopian"},
  };
  return table;
}

const std::map<std::string, std::string, std::less<>>& airlineDomains() {
  static const std::map<std::string, std::string, std::less<>> table{
      {"AA", "aa.com"},
      {"DL", "delta.com"},
      {"UA", "united.com"},
      {"WN", "southwest.com"},
      {"B6", "jetblue.com"},
      {"AS", "alaskaair.com"},
      {"NK", "spirit.com"},
      {"F9", "flyfrontier.com"},
      {"HA", "hawaiianairlines.com"},
      {"G4", "allegiantair.com"},
      {"SY", "suncountry.com"},
      {"AC", "aircanada.com"},
      {"TK", "turkishairlines.com"},
      {"BA", "britishairways.com"},
      {"LH", "lufthansa.com"},
      {"AF", "airfrance.com"},
      {"KL", "klm.com"},
      {"EK", "emirates.com"},
      {"QR", "qatarairways.com"},
      {"EY", "etihad.com"},
      {"SQ", "singaporeair.com"},
      {"CX", "cathaypacific.com"},
      {"JL", "jal.com"},
      {"NH", "ana.co.jp"},
      {"VS", "virginatlantic.com"},
      {"IB", "iberia.com"},
      {"AY", "finnair.com"},
      {"LX", "swiss.com"},
      {"OS", "austrian.com"},
      {"SN", "brusselsairlines.com"},
      {"AZ", "ita-airways.com"},
      {"EI", "aerlingus.com"},
      {"TP", "flytap.com"},
      {"SK", "flysas.com"},
      {"LO", "lot.com"},
      {"QF", "qantas.com"},
      {"VA", "virginaustralia.com"},
      {"NZ", "airnewzealand.co.nz"},
      {"ET", "ethiopianairlines.com"},
  };
  return table;
}

// Both labels are lower-cased before the canonical compare, so "class" finds a "Class" row. Rows
// with fewer than two cells are skipped and the first match wins; an empty value reads the same as
// no row.
std::string detailValue(const TripItem& item, std::string_view label) {
  std::string wanted = text::lower(label);
  for (const auto& row : item.details) {
    if (row.size() < 2) continue;
    if (text::canonicalEqual(text::lower(row[0]), wanted)) return row[1];
  }
  return {};
}

std::optional<FlightRoute> flightRoute(const TripItem& item) {
  if (item.kind != "flight") return std::nullopt;
  auto groups = enrichtext::firstMatch(kFlightLine, item.title, false);
  // The pattern has four groups, so a match yields five entries with the whole match first; the
  // size check guards the indexing below.
  if (!groups || groups->size() < 5) return std::nullopt;
  FlightRoute route;
  route.airline = (*groups)[1];
  route.flnum = (*groups)[2];
  route.origin = (*groups)[3];
  route.dest = (*groups)[4];
  route.depTerminal = nonEmpty(detailValue(item, "dep terminal"));
  route.arrTerminal = nonEmpty(detailValue(item, "arr terminal"));
  return route;
}

std::string airlineName(const FlightRoute& route, const TripItem& item) {
  const auto& names = airlineNames();
  if (auto it = names.find(route.airline); it != names.end()) return it->second;
  // Falls back to the trimmed text before the first middle dot of sub, so "Zed Air · Economy"
  // gives "Zed Air"; a blank first piece falls through to the bare code.
  auto pieces = enrichtext::splitCharacters(item.sub, "\xC2\xB7", false);
  if (!pieces.empty()) {
    std::string_view first = text::trimWhitespace(pieces.front());
    if (!first.empty()) return std::string(first);
  }
  return route.airline;
}

std::optional<FlightLeg> flightLeg(const TripItem& item) {
  auto route = flightRoute(item);
  if (!route) return std::nullopt;
  // Only renames the route's fields.
  return FlightLeg{route->airline, route->flnum, route->origin, route->dest, route->depTerminal, route->arrTerminal};
}

// Notes get no links; every kind not named here, unknown kinds included, gets place links.
std::vector<EnrichLink> links(const TripItem& item) {
  if (item.kind == "flight") return flightLinks(item);
  if (item.kind == "lodging-checkin" || item.kind == "lodging-checkout") return stayLinks(item);
  if (item.kind == "note") return {};
  return placeLinks(item);
}

std::string stayTitle(std::string_view title) {
  // "Checkout: Hotel Aurora" also gives "Hotel Aurora"; a title without a label is only trimmed.
  return std::string(text::trimWhitespace(enrichtext::removeMatches(kStayLabel, title, true)));
}

}  // namespace Enrich

}  // namespace wendlow
