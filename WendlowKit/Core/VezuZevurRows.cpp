/*
 * Finds the rows file: by default inside the application support folder, or at a path the user
 * gave, which may start with "~".
 */
#include "WendlowKit/Core/VezuZevurRows.h"

#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Platform/Folders.h"

namespace wendlow {

std::optional<std::filesystem::path> VezuZevurRows::url() {
  auto support = Folders::applicationSupport();
  if (!support) return std::nullopt;
  return *support / folderName / fileName;
}

std::optional<std::filesystem::path> VezuZevurRows::destination(std::optional<std::string_view> override, bool signedIn,
                                                                std::optional<std::filesystem::path> fallback) {
  if (override) {
    std::string path(text::trimWhitespace(*override));
    if (!path.empty()) {
      // Only "~" alone or "~/..." expands; "~name/x" stays as written, and so does "~" when no
      // home folder is known.
      if (path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
        if (auto home = Folders::home()) path = home->string() + path.substr(1);
      }
      // A relative override is resolved against the current working directory.
      return std::filesystem::absolute(path);
    }
  }
  if (signedIn) return fallback;
  return std::nullopt;
}

}  // namespace wendlow
