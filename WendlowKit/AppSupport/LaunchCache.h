#pragma once
// The launch-snapshot file: one JSON file in the app's support folder that carries the signed-in
// account's last good refresh to the next launch. Saves go through one serial writer that keeps only
// the newest pending snapshot; `clear` (sign-out) drops every save queued before it and removes the
// file before it returns.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/LatestOnlyWriter.h"

namespace wendlow {

struct LaunchCache {
  static inline std::string fileName = "wl-launch-snapshot.v1.json";

  /// The file, or none without a support folder.
  static std::optional<std::filesystem::path> url();
  /// The file read whole (never mapped): its bytes, or why not (missing also without a support folder).
  static AtomicFile::ReadResult read();
  /// Queues a save; `encode` runs on the writer's queue and gives the bytes (none: write nothing).
  static void save(LatestOnlyWriter::Encode encode);
  /// Removes the file (and temporaries of saves cut short) after dropping every save queued before
  /// this call; done when it returns. False when any of them is still there.
  static bool clear();
  /// Waits for queued saves and clears (tests, and the end of the process).
  static void flush();
  /// The process-wide writer.
  static LatestOnlyWriter& writer();
};

}  // namespace wendlow
