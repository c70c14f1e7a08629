#pragma once
// Whether the machine has a usable network path right now, kept up to date by a
// NetworkPathSource started on first use. The plain error sentences read it to tell being
// offline from a dropped connection.

#include <memory>
#include <mutex>
#include <optional>

namespace wendlow {

class NetworkPathSource;

class NetworkPath {
 public:
  /// The one instance; the first access starts the watcher.
  static NetworkPath& shared();

  /// Absent until the watcher has reported; then whether the last report found a usable path.
  std::optional<bool> satisfied() const;
  void setSatisfied(std::optional<bool> value);

  NetworkPath(const NetworkPath&) = delete;
  NetworkPath& operator=(const NetworkPath&) = delete;

 private:
  NetworkPath();
  ~NetworkPath();
  mutable std::mutex lock_;
  std::optional<bool> satisfied_;
  std::unique_ptr<NetworkPathSource> monitor_;
};

}  // namespace wendlow
