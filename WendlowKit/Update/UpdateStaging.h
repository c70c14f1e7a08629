#pragma once
// Where downloaded builds wait: a private folder "Updates" under the app's cache folder
// ($XDG_CACHE_HOME/Wendlow/Updates), mode 0700, owned by the user and never a link, holding one
// fresh mkdtemp folder per download ("VQUpdate-<appKey>-<version>-<build>-XXXXXX"). Never the
// shared temporary folder. Folder names are built from validated values only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace wendlow::UpdateStaging {

/// The staging root under `caches`, created 0700 when missing; none (with the reason) when it is
/// a link, not a folder, not ours, or open to others and cannot be closed.
std::optional<std::filesystem::path> root(const std::filesystem::path& caches, std::string* why = nullptr);

/// The name prefix of a download's folder; none when the key or version is not plain.
std::optional<std::string> folderPrefix(std::string_view appKey, std::string_view version, std::int64_t build);

/// Removes earlier folders of the same download under `root` (ours only), then makes a fresh one.
std::optional<std::filesystem::path> fresh(const std::filesystem::path& root, std::string_view appKey,
                                           std::string_view version, std::int64_t build, std::string* why = nullptr);

/// Removes a tree without following links (a link is removed, never its target); true when gone.
bool removeTree(const std::filesystem::path& path);

/// The staged app in a download's folder: the first top-level folder (by name) that holds an app-info file.
std::optional<std::filesystem::path> stagedApp(const std::filesystem::path& folder);

}  // namespace wendlow::UpdateStaging
