/*
 * Reads and writes the theme setting as its raw text under "themeSetting" and maps it to an
 * appearance, with system deferring to the desktop. Also holds the process-wide pointer to the
 * defaults reader that style lookups consult.
 */
#include "Wendlow/Theme/ThemeSetting.h"

#include <atomic>

namespace wendlow {

namespace theme_setting {

ThemeSetting fromStored(const std::optional<std::string>& stored) {
  // Texts such as "Daylight" or " system" are unknown and also give system.
  if (!stored) return ThemeSetting::system;
  return fromRawValue(*stored).value_or(ThemeSetting::system);
}

ThemeSetting load(const DefaultsReader& defaults) { return fromStored(defaults.stringForKey(defaultsKey)); }

void save(DefaultsWriter& defaults, ThemeSetting setting) { defaults.setString(defaultsKey, rawValue(setting)); }

std::optional<Appearance> preferredAppearance(ThemeSetting setting) {
  switch (setting) {
    case ThemeSetting::daylight:
      return Appearance::light;
    case ThemeSetting::midnight:
      return Appearance::dark;
    case ThemeSetting::system:
      break;
  }
  return std::nullopt;
}

Appearance effectiveAppearance(ThemeSetting setting, Appearance desktop) {
  return preferredAppearance(setting).value_or(desktop);
}

}  // namespace theme_setting

namespace {
// Atomic so that readers on other threads see a whole pointer; it does not own the reader.
std::atomic<const DefaultsReader*> standardReader{nullptr};
}

void setStandardDefaultsReader(const DefaultsReader* reader) { standardReader.store(reader); }
const DefaultsReader* standardDefaultsReader() { return standardReader.load(); }

}  // namespace wendlow
