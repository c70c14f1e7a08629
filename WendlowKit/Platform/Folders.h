#pragma once
// Where the app keeps its files: the desktop's per-user data, cache and shared-container folders.
//
//   application support  $XDG_DATA_HOME/Wendlow            (default ~/.local/share/Wendlow)
//   caches               $XDG_CACHE_HOME/Wendlow           (default ~/.cache/Wendlow)
//   app group            $XDG_DATA_HOME/group.com.halvornstudios.wendlow
//   configuration        $XDG_CONFIG_HOME/Wendlow          (default ~/.config/Wendlow)
//   state                $XDG_STATE_HOME/Wendlow           (default ~/.local/state/Wendlow)
//
// Each folder is created on request with mode 0700 (missing parents too); files inside are 0600.
// A relative XDG variable is ignored, as the base-directory rules require.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace wendlow {

struct Folders {
  /// The app's support folder, created when missing; none when no home folder is known or it cannot be made.
  static std::optional<std::filesystem::path> applicationSupport();
  static std::optional<std::filesystem::path> caches();
  static std::optional<std::filesystem::path> appGroup();
  /// The shared container of an app group, $XDG_DATA_HOME/<groupID>, created when missing; none for
  /// an identifier that is not a plain name (ASCII letters, digits, ".", "-", "_", starting with a
  /// letter or digit, at most 255 bytes) or when the folder cannot be made.
  static std::optional<std::filesystem::path> appGroup(std::string_view groupID);
  static bool isValidAppGroupID(std::string_view groupID);
  static std::optional<std::filesystem::path> configuration();
  /// State that outlives a run and is neither settings nor data (the sign-out mark's second place).
  static std::optional<std::filesystem::path> state();

  /// Creates `dir` and any missing parents with mode 0700; true when it exists as a folder afterwards.
  static bool ensureDirectory(const std::filesystem::path& dir);

  /// The user's home folder: $HOME when absolute, else the password database; none when neither is known.
  static std::optional<std::filesystem::path> home();
  /// The base folders the app's own folders sit in ($XDG_DATA_HOME, $XDG_CACHE_HOME, $XDG_CONFIG_HOME,
  /// $XDG_STATE_HOME or their defaults), as named, whether they exist or not; none created.
  static std::vector<std::filesystem::path> bases();
  /// The app's own folders as named, whether they exist or not (none created): the support, caches,
  /// configuration and state folders and the app group's container. A link in the place of one of them
  /// is where the person keeps the app's files there: the app writes, and removes, through it.
  static std::vector<std::filesystem::path> own();
  /// Whether `path` is one of own() or lies below one of them (as named, links not resolved).
  static bool isOwn(const std::filesystem::path& path);
  /// A desktop folder from the user's user-dirs.dirs (`key` like "XDG_PICTURES_DIR"; "$HOME/…" and
  /// absolute values), else home / `fallback`; none without a home.
  static std::optional<std::filesystem::path> userDir(std::string_view key, std::string_view fallback);
};

}  // namespace wendlow
