#pragma once
// Fixture data for development: where "fixtures.json" is found, and how the dates in it read.
// The file in the user's Documents folder is used only when the development switch allows it
// (an environment variable that release builds ignore); otherwise the copy installed with the app
// is used, when there is one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

struct FixtureSeed {
  FixtureSeed() = delete;

  static constexpr std::string_view fileName = "fixtures.json";
  /// Set to "1" to read the fixture file from the Documents folder (development builds only).
  static constexpr std::string_view developmentSwitch = "WL_FIXTURES_FROM_DOCUMENTS";
  /// True in release builds, which never read the Documents folder.
  static const bool releaseBuild;

  /// Where the fixture file may be found.
  struct Sources {
    std::optional<std::filesystem::path> documents;  // the user's Documents folder
    std::optional<std::filesystem::path> resources;  // the app's installed resource folder
    bool documentsAllowed = false;                   // the development switch is on
  };
  /// The Documents folder (XDG user dirs, else ~/Documents; not created), the resource folder
  /// beside the running program (<prefix>/share/Wendlow) and the switch as this build reads it.
  static Sources currentSources();

  /// The Documents folder's "fixtures.json" when allowed and present; else the installed
  /// resource "fixtures.json" when present; else none.
  static std::optional<std::filesystem::path> fixtureURL(const Sources& sources);
  static std::optional<std::filesystem::path> fixtureURL() { return fixtureURL(currentSources()); }

  /// The first form that reads the whole text: internet date-time with a fraction of a second,
  /// then without one (each with "Z" or an offset "+hh:mm"), then "yyyy-MM-dd'T'HH:mm:ss",
  /// "yyyy-MM-dd'T'HH:mm" and "yyyy-MM-dd" at zero offset. None when no form matches.
  static std::optional<Instant> parseDate(std::string_view text);
  /// A JSON text read with `parseDate`. A value that is not text fails as a type mismatch; a text
  /// in no known form fails with "Unrecognized fixture date '<text>'. Supported: ...".
  static Instant decodeDate(const json::value& v);

  /// A fixture by name: there are no named fixtures, so always none.
  template <class T>
  static std::optional<T> load(std::string_view /*name*/) {
    return std::nullopt;
  }
};

/// An instant in a fixture file: a field of this type decodes with FixtureSeed::decodeDate, which
/// is what a fixture record uses in place of a default date decoding. Written back as ISO 8601.
struct FixtureDate {
  Instant value;
  friend bool operator==(const FixtureDate&, const FixtureDate&) = default;
};

template <>
struct Coder<FixtureDate> {
  static FixtureDate decode(const json::value& v) { return {FixtureSeed::decodeDate(v)}; }
  static json::value encode(const FixtureDate& d, json::storage_ptr sp);
};

}  // namespace wendlow
