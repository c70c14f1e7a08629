#include "WendlowKit/AppSupport/LaunchCache.h"

#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"

namespace wendlow {

LatestOnlyWriter& LaunchCache::writer() {
  static LatestOnlyWriter* w = new LatestOnlyWriter("launch-snapshot");  // lives for the process
  return *w;
}

std::optional<std::filesystem::path> LaunchCache::url() {
  auto support = Folders::applicationSupport();
  if (!support) return std::nullopt;
  return *support / fileName;
}

AtomicFile::ReadResult LaunchCache::read() {
  auto file = url();
  if (!file) return {};
  return AtomicFile::readFile(*file);
}

void LaunchCache::save(LatestOnlyWriter::Encode encode) {
  auto file = url();
  if (!file) return;
  writer().save(*file, std::move(encode));
}

bool LaunchCache::clear() {
  auto file = url();
  if (!file) return true;
  writer().clear(*file);
  // Done when this returns: a sign-out that the process does not outlive leaves no snapshot (nor
  // the temporary of a save that was cut short) behind. The writer's removal is tried again here,
  // where its outcome is seen.
  writer().flush();
  return AtomicFile::removeWithTemporaries(*file);
}

void LaunchCache::flush() { writer().flush(); }

}  // namespace wendlow
