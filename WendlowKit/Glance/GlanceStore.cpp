/*
 * Keeps one glance as a file in a shared folder. url() picks the folder again on each call: the
 * app group's container when a group id is set and resolves, otherwise the caches folder. load()
 * reads and decodes, save() encodes and then writes, and clear() removes the file. The only state
 * is groupID, and every failure comes back as none or false rather than an error.
 */
#include "WendlowKit/Glance/GlanceStore.h"

#include <system_error>

#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"

namespace wendlow {

std::optional<std::filesystem::path> sharedSnapshotFolder(const std::optional<std::string>& groupID) {
  // A group id that does not resolve falls through to the caches folder instead of failing.
  if (groupID)
    if (auto container = Folders::appGroup(*groupID)) return container;
  return Folders::caches();
}

bool writeSnapshotFile(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  // A missing folder, or an error while probing it, gives false here. This is why save() never
  // creates the container.
  if (!std::filesystem::is_directory(path.parent_path(), ec)) return false;
  return AtomicFile::write(path, bytes);
}

std::optional<std::filesystem::path> GlanceStore::url() const {
  auto folder = sharedSnapshotFolder(groupID);
  if (!folder) return std::nullopt;
  return *folder / fileName;
}

std::optional<Glance> GlanceStore::load() const {
  auto path = url();
  if (!path) return std::nullopt;
  auto bytes = AtomicFile::read(*path);
  if (!bytes) return std::nullopt;
  return Glance::decoded(*bytes);
}

bool GlanceStore::save(const Glance& glance) const {
  // Encoding comes first, so a glance that cannot be encoded leaves any existing file untouched.
  auto bytes = glance.encodedData();
  if (!bytes) return false;
  auto path = url();
  return path && writeSnapshotFile(*path, *bytes);
}

void GlanceStore::clear() const {
  if (auto path = url()) AtomicFile::remove(*path);
}

}  // namespace wendlow
