#pragma once
// The user's appearance choice for the whole app, and how it is kept in user defaults.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/EnumTable.h"

namespace wendlow {

/// Reads text values of the user defaults. The app's JSON defaults store is adapted to this at start-up.
class DefaultsReader {
 public:
  virtual ~DefaultsReader() = default;
  /// The text under `key`; nothing when the key is missing or holds something other than text.
  virtual std::optional<std::string> stringForKey(std::string_view key) const = 0;
};

/// Writes text values into the user defaults.
class DefaultsWriter {
 public:
  virtual ~DefaultsWriter() = default;
  virtual void setString(std::string_view key, std::string_view value) = 0;
};

/// Always light, always dark, or following the desktop. Declaration order is the order of `allCases`.
enum class ThemeSetting { daylight, midnight, system };

/// "daylight", "midnight" or "system"; also the setting's identity.
constexpr EnumTable<ThemeSetting, 3> wireTexts(ThemeSetting) {
  return {
      {{{ThemeSetting::daylight, "daylight"}, {ThemeSetting::midnight, "midnight"}, {ThemeSetting::system, "system"}}},
      "theme setting"};
}

/// The two appearances a window can be drawn in.
enum class Appearance { light, dark };

namespace theme_setting {

/// The user-defaults key holding the raw value.
inline constexpr std::string_view defaultsKey = "themeSetting";

inline constexpr std::array<ThemeSetting, 3> allCases = enumCases<ThemeSetting>();

using wendlow::rawValue;

/// The case for exactly one of the three raw values (case-sensitive, untrimmed); nothing otherwise.
constexpr std::optional<ThemeSetting> fromRawValue(std::string_view raw) { return enumFromRaw<ThemeSetting>(raw); }

/// A stored text read as a setting: a missing value and any unknown text both give `system`.
ThemeSetting fromStored(const std::optional<std::string>& stored);

/// Reads "themeSetting"; missing or foreign values give `system`.
ThemeSetting load(const DefaultsReader& defaults);

/// Writes the raw value under "themeSetting".
void save(DefaultsWriter& defaults, ThemeSetting setting);

/// The appearance a window is asked to take: light, dark, or none for `system` (the window follows the desktop).
std::optional<Appearance> preferredAppearance(ThemeSetting setting);

/// The appearance that results once the desktop's own appearance is known.
Appearance effectiveAppearance(ThemeSetting setting, Appearance desktop);

}  // namespace theme_setting

/// The defaults that runtime readers such as the menu-kit bridge consult ("the standard user defaults").
/// The app installs its store at start-up; until then (and after installing nothing) every read is missing.
/// The installed reader must outlive its use; install from the GUI thread before windows exist.
void setStandardDefaultsReader(const DefaultsReader* reader);
const DefaultsReader* standardDefaultsReader();

}  // namespace wendlow
