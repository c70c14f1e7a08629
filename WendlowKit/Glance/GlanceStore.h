#pragma once
// "glance.json" in the shared container of an app group (a folder under the desktop's data
// folder, created 0700), or in the app's own cache folder when there is no group or it cannot be
// had. The file is 0600 and replaced atomically; nothing is logged and every failure is silent.

#include <filesystem>
#include <optional>
#include <string>

#include "WendlowKit/Glance/GlanceRecords.h"

namespace wendlow {

struct GlanceStore {
  static constexpr const char* fileName = "glance.json";

  std::optional<std::string> groupID;

  /// Where the file is, worked out anew on every call; none when no folder can be had at all.
  std::optional<std::filesystem::path> url() const;
  /// The stored glance; none for a missing, unreadable or undecodable file (left as it is).
  std::optional<Glance> load() const;
  /// True when the glance was written. Creates no folder of its own.
  bool save(const Glance& glance) const;
  /// Removes the file; errors (no file) are ignored.
  void clear() const;
};

/// The folder of the shared snapshot files: the app group's container, else the app's caches.
std::optional<std::filesystem::path> sharedSnapshotFolder(const std::optional<std::string>& groupID);

/// Writes `bytes` over `path` atomically, only into a folder that exists already.
bool writeSnapshotFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace wendlow
