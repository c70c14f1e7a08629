/*
 * Works out the user's folders from the XDG environment variables, falling back to paths under the
 * home folder, which comes from $HOME or else the password database. The getters for the app's
 * folders build "<base>/Wendlow", or a group ID under the data base, and create it through
 * ensureDirectory, so a path they return names an existing folder; none means there is no base or
 * the folder could not be made. userDir looks a folder up in the desktop's user-dirs.dirs. own and
 * isOwn list and test the app's folders by path alone, without touching the disk.
 */
#include "WendlowKit/Platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "WendlowKit/Platform/OutsideFile.h"

namespace wendlow {
namespace {

constexpr std::string_view appGroupID = "group.com.halvornstudios.wendlow";

// An unset, empty or relative variable is ignored in favour of the fallback; e.g.
// XDG_CACHE_HOME="cache" with HOME=/home/u gives /home/u/.cache.
std::optional<std::filesystem::path> xdgBase(const char* variable, const char* fallbackUnderHome) {
  if (const char* v = std::getenv(variable); v && *v) {
    std::filesystem::path p(v);
    if (p.is_absolute()) return p;
  }
  auto h = Folders::home();
  if (!h) return std::nullopt;
  return *h / fallbackUnderHome;
}

// None stays none, and a folder that cannot be made, or is not a folder, becomes none.
std::optional<std::filesystem::path> ensured(std::optional<std::filesystem::path> dir) {
  if (!dir || !Folders::ensureDirectory(*dir)) return std::nullopt;
  return dir;
}

}  // namespace

std::optional<std::filesystem::path> Folders::userDir(std::string_view key, std::string_view fallback) {
  const std::optional<std::filesystem::path> homeFolder = home();
  std::optional<std::filesystem::path> config;
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && v[0] == '/')
    config = std::filesystem::path(v);
  else if (homeFolder)
    config = *homeFolder / ".config";
  if (config) {
    // The desktop's file, not the app's: read only when it is a regular file, never waited for.
    std::istringstream in(OutsideFile::read(*config / "user-dirs.dirs").value_or(""));
    const std::string prefix = std::string(key) + "=\"";
    std::string line;
    while (std::getline(in, line)) {
      // Only lines shaped KEY="value" match; a line that is just the prefix has size prefix.size()
      // and is skipped, as its one quote is the opening one. E.g. XDG_MUSIC_DIR="$HOME/Music"
      // gives the value $HOME/Music.
      if (!line.starts_with(prefix) || line.size() < prefix.size() + 1 || line.back() != '"') continue;
      const std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
      // substr(6) drops "$HOME/"; any other relative value is skipped, and a later line for the
      // same key may still match.
      if (value.starts_with("$HOME/") && homeFolder) return *homeFolder / value.substr(6);
      if (value.starts_with("/")) return std::filesystem::path(value);
    }
  }
  if (!homeFolder) return std::nullopt;
  return *homeFolder / std::string(fallback);
}

std::optional<std::filesystem::path> Folders::home() {
  // A relative HOME is ignored too; a failed lookup, or a home entry that is not absolute, gives
  // none.
  if (const char* h = std::getenv("HOME"); h && *h && h[0] == '/') return std::filesystem::path(h);
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir &&
      result->pw_dir[0] == '/')
    return std::filesystem::path(result->pw_dir);
  return std::nullopt;
}

bool Folders::ensureDirectory(const std::filesystem::path& dir) {
  if (dir.empty()) return false;
  std::filesystem::path current;
  // Makes each leading part in turn, new ones with mode 0700; parts that already exist are passed
  // over, so the closing stat is what rejects a last part that exists as a plain file.
  for (const auto& part : dir) {
    current /= part;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::filesystem::path> Folders::bases() {
  std::vector<std::filesystem::path> found;
  // Order is data, cache, configuration, state; a base that cannot be found is skipped, so fewer
  // than four may come back.
  for (const auto& [variable, fallback] :
       {std::pair{"XDG_DATA_HOME", ".local/share"}, std::pair{"XDG_CACHE_HOME", ".cache"},
        std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_STATE_HOME", ".local/state"}})
    if (auto base = xdgBase(variable, fallback)) found.push_back(std::move(*base));
  return found;
}

std::vector<std::filesystem::path> Folders::own() {
  std::vector<std::filesystem::path> found;
  for (const auto& [variable, fallback] :
       {std::pair{"XDG_DATA_HOME", ".local/share"}, std::pair{"XDG_CACHE_HOME", ".cache"},
        std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_STATE_HOME", ".local/state"}})
    if (auto base = xdgBase(variable, fallback)) found.push_back(*base / "Wendlow");
  // The app group's folder under the data base is listed alongside the four.
  if (auto base = xdgBase("XDG_DATA_HOME", ".local/share")) found.push_back(*base / std::string(appGroupID));
  return found;
}

// Purely lexical: symbolic links are not resolved. The folder itself gives "." and counts as own;
// a path outside gives a leading "..", and one with no relative form (relative against absolute)
// gives empty.
bool Folders::isOwn(const std::filesystem::path& path) {
  const std::filesystem::path normal = path.lexically_normal();
  for (const auto& folder : own()) {
    const std::filesystem::path inside = normal.lexically_relative(folder.lexically_normal());
    if (!inside.empty() && *inside.begin() != "..") return true;
  }
  return false;
}

std::optional<std::filesystem::path> Folders::applicationSupport() {
  auto base = xdgBase("XDG_DATA_HOME", ".local/share");
  return ensured(base ? std::optional(*base / "Wendlow") : std::nullopt);
}

std::optional<std::filesystem::path> Folders::caches() {
  auto base = xdgBase("XDG_CACHE_HOME", ".cache");
  return ensured(base ? std::optional(*base / "Wendlow") : std::nullopt);
}

std::optional<std::filesystem::path> Folders::appGroup() { return appGroup(appGroupID); }

// The leading alphanumeric rules out "." and ".." and a name starting with '-'.
bool Folders::isValidAppGroupID(std::string_view groupID) {
  if (groupID.empty() || groupID.size() > 255) return false;
  auto alnum = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (!alnum(groupID.front())) return false;
  for (char c : groupID)
    if (!alnum(c) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

std::optional<std::filesystem::path> Folders::appGroup(std::string_view groupID) {
  if (!isValidAppGroupID(groupID)) return std::nullopt;
  auto base = xdgBase("XDG_DATA_HOME", ".local/share");
  return ensured(base ? std::optional(*base / std::string(groupID)) : std::nullopt);
}

std::optional<std::filesystem::path> Folders::configuration() {
  auto base = xdgBase("XDG_CONFIG_HOME", ".config");
  return ensured(base ? std::optional(*base / "Wendlow") : std::nullopt);
}

std::optional<std::filesystem::path> Folders::state() {
  auto base = xdgBase("XDG_STATE_HOME", ".local/state");
  return ensured(base ? std::optional(*base / "Wendlow") : std::nullopt);
}

}  // namespace wendlow
