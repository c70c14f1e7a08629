#pragma once
// Whether the machine has a usable network path right now, kept up to date by a NetworkPathSource
// once `startWatching` runs (the app starts the shared one at launch). The plain error sentences
// read it to tell being offline from a dropped connection; tests pass a flag of their own.

#include <memory>
#include <mutex>
#include <optional>

namespace wendlow {

class NetworkPathSource;

class NetworkPath {
 public:
  /// The process-wide flag. Reading it starts nothing.
  static NetworkPath& shared();

  /// A flag that nothing updates until `startWatching` (tests set it by hand).
  NetworkPath();
  ~NetworkPath();

  /// Starts the watcher that keeps the flag current; later calls do nothing.
  void startWatching();

  /// Absent until the watcher has reported; then whether the last report found a usable path.
  std::optional<bool> satisfied() const;
  void setSatisfied(std::optional<bool> value);

  NetworkPath(const NetworkPath&) = delete;
  NetworkPath& operator=(const NetworkPath&) = delete;

 private:
  mutable std::mutex lock_;
  std::optional<bool> satisfied_;
  std::unique_ptr<NetworkPathSource> monitor_;
};

}  // namespace wendlow
