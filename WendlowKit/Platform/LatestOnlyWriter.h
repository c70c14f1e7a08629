#pragma once
// Writes one file from a serial queue, keeping only the newest pending content: a save that arrives
// while an earlier one still waits replaces it, so a burst of saves writes the file once with the
// latest state. Encoding runs on the queue too. `clear` drops every save queued before it and then
// removes the file after any write already running, so nothing saved before a clear can reappear.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "WendlowKit/Platform/SerialQueue.h"

namespace wendlow {

class LatestOnlyWriter {
 public:
  /// Produces the file's bytes, or none to write nothing.
  using Encode = std::function<std::optional<std::string>()>;

  explicit LatestOnlyWriter(std::string label);

  void save(std::filesystem::path file, Encode encode);
  void clear(std::filesystem::path file);
  /// Waits until every save and clear submitted so far has been carried out.
  void flush();
  /// How many saves were written (tests).
  std::uint64_t writes() const;

 private:
  void drain();
  SerialQueue queue_;
  mutable std::mutex mutex_;
  std::optional<std::pair<std::filesystem::path, Encode>> pending_;
  bool drainScheduled_ = false;
  std::uint64_t writes_ = 0;
};

}  // namespace wendlow
