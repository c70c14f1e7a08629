#pragma once
// What a trip item tells beyond its own fields: the flight route in a flight's title line, the
// airline's name, values of its details rows, and the look-up links a client shows beside it
// (maps, web and image searches, live flight status, the airline's site). The links are only
// built here; opening them belongs to the user interface.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/TripItem.h"

namespace wendlow {

/// One look-up link.
struct EnrichLink {
  enum class Kind { primary, map, photo, status, site };
  friend constexpr EnumTable<Kind, 5> wireTexts(Kind) {
    return {{{{Kind::primary, "primary"},
              {Kind::map, "map"},
              {Kind::photo, "photo"},
              {Kind::status, "status"},
              {Kind::site, "site"}}},
            "link kind"};
  }
  /// The symbol image names of the kinds.
  static constexpr EnumTable<Kind, 5> symbolNames{{{
      {Kind::primary, "chart.bar.doc.horizontal"},
      {Kind::map, "map"},
      {Kind::photo, "photo.on.rectangle"},
      {Kind::status, "dot.radiowaves.up.forward"},
      {Kind::site, "safari"},
  }}};

  std::string label;
  std::string url;  // absolute address
  Kind kind{Kind::primary};

  /// The label immediately followed by the address.
  std::string id() const { return label + url; }
  /// The symbol image name of the link's kind.
  std::string_view symbolName() const { return symbolNames.text(kind); }

  friend bool operator==(const EnrichLink& a, const EnrichLink& b) {
    return text::canonicalEqual(a.label, b.label) && a.url == b.url && a.kind == b.kind;
  }
};

void hashAppend(Hasher& h, const EnrichLink& link);

/// The public form of a parsed flight route.
struct FlightLeg {
  std::string airline;
  std::string flightNumber;
  std::string origin;
  std::string dest;
  std::optional<std::string> departureTerminal;
  std::optional<std::string> arrivalTerminal;

  friend bool operator==(const FlightLeg& a, const FlightLeg& b);
  friend void hashAppend(Hasher& h, const FlightLeg& leg);
};

namespace Enrich {

/// A flight's route as its title line writes it, with terminals from the details rows.
struct FlightRoute {
  std::string airline;  // two capital letters or digits
  std::string flnum;    // one to four digits
  std::string origin;   // three capital letters
  std::string dest;
  std::optional<std::string> depTerminal;
  std::optional<std::string> arrTerminal;
};

/// Carrier codes to display names (37 airlines).
const std::map<std::string, std::string, std::less<>>& airlineNames();
/// Carrier codes to the airline's own web domain, without "www." (39 airlines).
const std::map<std::string, std::string, std::less<>>& airlineDomains();

/// The value of the first details row whose label equals `label`, letter case ignored; "" when none.
std::string detailValue(const TripItem& item, std::string_view label);

/// The route of a "flight" item whose title begins "UA 123 · SFO → EWR"; none otherwise.
std::optional<FlightRoute> flightRoute(const TripItem& item);

/// The airline's display name: the table's, else the first part of the item's `sub`, else the code.
std::string airlineName(const FlightRoute& route, const TripItem& item);

std::optional<FlightLeg> flightLeg(const TripItem& item);

/// The look-up links of an item, in display order; possibly none.
std::vector<EnrichLink> links(const TripItem& item);

/// A stay title without its leading check-in or check-out label ("Check in · Hotel Aurora" gives
/// "Hotel Aurora"), trimmed of blanks and tabs.
std::string stayTitle(std::string_view title);

}  // namespace Enrich

}  // namespace wendlow
