#pragma once
// The records in which the app API describes a traveler: the card with its identity, profile,
// postal addresses and home airports, and the draft of editable fields the server reads from
// free text. Decoding is strict: a required key that is missing, null or of the wrong type fails.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// Who a traveler is. Identity: `slug`.
struct TravelerPrincipal {
  std::string slug;
  std::string displayName;
  std::optional<std::string> kind;        // "group" marks a group
  std::optional<std::int64_t> companion;  // 1 marks a companion
  std::optional<std::int64_t> lapInfant;  // 1 marks a lap infant

  static constexpr auto wire =
      fields(req(&TravelerPrincipal::slug, "slug"), req(&TravelerPrincipal::displayName, "display_name"),
             opt(&TravelerPrincipal::kind, "kind"), opt(&TravelerPrincipal::companion, "companion"),
             opt(&TravelerPrincipal::lapInfant, "lap_infant"));
  const std::string& id() const { return slug; }

  /// `kind` is exactly "group".
  bool isGroup() const { return kind == std::optional<std::string>("group"); }
  /// `companion` is present and 1.
  bool isCompanion() const { return companion == std::optional<std::int64_t>(1); }
  /// `lapInfant` is present and 1.
  bool isLapInfant() const { return lapInfant == std::optional<std::int64_t>(1); }
  /// The small label beside the name: "Companion", "Lap infant", both joined by " · ", or none.
  std::optional<std::string> companionTagLine() const;
  WL_EQUALITY(TravelerPrincipal)
  WL_HASHING(TravelerPrincipal)
};

struct TravelerProfile {
  std::optional<std::string> relationship;
  std::optional<std::string> bio;
  std::optional<std::string> photoUrl;
  std::optional<std::string> pronouns;
  std::optional<std::string> dateOfBirth;
  std::optional<std::string> notes;

  static constexpr auto wire =
      fields(opt(&TravelerProfile::relationship, "relationship"), opt(&TravelerProfile::bio, "bio"),
             opt(&TravelerProfile::photoUrl, "photo_url"), opt(&TravelerProfile::pronouns, "pronouns"),
             opt(&TravelerProfile::dateOfBirth, "date_of_birth"), opt(&TravelerProfile::notes, "notes"));
  WL_EQUALITY(TravelerProfile)
  WL_HASHING(TravelerProfile)
};

/// One postal address. Identity: `id`.
struct TravelerAddress {
  std::int64_t id{};
  std::string label;
  std::string formatted;     // the whole address on one line, parts separated by commas
  std::int64_t isPrimary{};  // any value but 0 marks the primary address

  static constexpr auto wire =
      fields(req(&TravelerAddress::id, "id"), req(&TravelerAddress::label, "label"),
             req(&TravelerAddress::formatted, "formatted"), req(&TravelerAddress::isPrimary, "is_primary"));
  WL_EQUALITY(TravelerAddress)
  WL_HASHING(TravelerAddress)
};

/// One home airport with the drive to it. Identity: `iata`.
struct HomeAirport {
  std::string iata;
  std::int64_t rank{};
  std::int64_t preferred{};
  std::optional<double> roadMi;
  std::optional<std::int64_t> driveMinLow;
  std::optional<std::int64_t> driveMinTypical;
  std::optional<std::int64_t> driveMinHigh;
  std::string source;
  std::optional<std::string> note;
  std::string name;
  std::string city;

  static constexpr auto wire =
      fields(req(&HomeAirport::iata, "iata"), req(&HomeAirport::rank, "rank"),
             req(&HomeAirport::preferred, "preferred"), opt(&HomeAirport::roadMi, "road_mi"),
             opt(&HomeAirport::driveMinLow, "drive_min_low"), opt(&HomeAirport::driveMinTypical, "drive_min_typical"),
             opt(&HomeAirport::driveMinHigh, "drive_min_high"), req(&HomeAirport::source, "source"),
             opt(&HomeAirport::note, "note"), req(&HomeAirport::name, "name"), req(&HomeAirport::city, "city"));
  const std::string& id() const { return iata; }

  /// "40 min (30–55)" when both bounds are known and differ, else "40 min"; none without a
  /// typical drive.
  std::optional<std::string> driveLine() const;
  /// "manual" or "google" when `source` is exactly that; "estimated" for anything else.
  std::string sourceLabel() const;
  WL_EQUALITY(HomeAirport)
  WL_HASHING(HomeAirport)
};

/// One traveler as the server shows it. Identity: `principal.slug`.
struct TravelerCard {
  TravelerPrincipal principal;
  std::optional<TravelerProfile> profile;
  std::vector<TravelerAddress> addresses;
  std::vector<HomeAirport> airports;
  bool complete{};
  std::vector<std::string> missing;
  std::string forwardAddr;
  bool legacyActive{};

  static constexpr auto wire =
      fields(req(&TravelerCard::principal, "principal"), opt(&TravelerCard::profile, "profile"),
             req(&TravelerCard::addresses, "addresses"), req(&TravelerCard::airports, "airports"),
             req(&TravelerCard::complete, "complete"), req(&TravelerCard::missing, "missing"),
             req(&TravelerCard::forwardAddr, "forwardAddr"), req(&TravelerCard::legacyActive, "legacyActive"));
  const std::string& id() const { return principal.slug; }

  /// The locality of the main address (the first primary one, else the first): the last two of
  /// its comma-separated parts, each trimmed of blanks and tabs, joined by ", "; none with no
  /// address or fewer than two parts.
  std::optional<std::string> cityLine() const;
  WL_EQUALITY(TravelerCard)
  WL_HASHING(TravelerCard)
};

/// The editable fields of a traveler, as the server reads them from free text.
struct TravelerDraft {
  std::optional<std::string> displayName;
  std::optional<std::string> relationship;
  std::optional<std::string> pronouns;
  std::optional<std::string> address;  // one free-text address
  std::optional<std::string> bio;
  std::optional<std::string> preferredAirports;  // one free-text string
  std::optional<std::string> notes;

  static constexpr auto wire =
      fields(opt(&TravelerDraft::displayName, "display_name"), opt(&TravelerDraft::relationship, "relationship"),
             opt(&TravelerDraft::pronouns, "pronouns"), opt(&TravelerDraft::address, "address"),
             opt(&TravelerDraft::bio, "bio"), opt(&TravelerDraft::preferredAirports, "preferred_airports"),
             opt(&TravelerDraft::notes, "notes"));
  WL_EQUALITY(TravelerDraft)
  WL_HASHING(TravelerDraft)
};

/// What a new traveler is created with: the display name, always sent, and each other field only
/// when given.
struct NewTraveler {
  std::string displayName;
  std::optional<std::string> relationship;
  std::optional<std::string> pronouns;
  std::optional<std::string> bio;
  std::optional<std::string> notes;
  std::optional<std::string> address;
  std::optional<std::string> dateOfBirth;
  std::optional<std::string> preferredAirports;

  static constexpr auto wire =
      fields(req(&NewTraveler::displayName, "display_name"), opt(&NewTraveler::relationship, "relationship"),
             opt(&NewTraveler::pronouns, "pronouns"), opt(&NewTraveler::bio, "bio"), opt(&NewTraveler::notes, "notes"),
             opt(&NewTraveler::address, "address"), opt(&NewTraveler::dateOfBirth, "date_of_birth"),
             opt(&NewTraveler::preferredAirports, "preferred_airports"));
};

}  // namespace wendlow
