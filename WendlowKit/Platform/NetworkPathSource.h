#pragma once
// Watches the kernel's routing table over a netlink route socket on a thread of its own
// ("wl.network-path") and reports whether a usable network path exists: a default route
// (IPv4 or IPv6, main table) whose outgoing interface is up with a carrier.

#include <functional>
#include <memory>
#include <optional>

namespace wendlow {

class NetworkPathSource {
 public:
  /// Starts watching at once; `onUpdate` runs on the watcher thread, first with the current
  /// state, then after every link or route change. When netlink is unavailable it never runs.
  explicit NetworkPathSource(std::function<void(bool satisfied)> onUpdate);
  ~NetworkPathSource();
  NetworkPathSource(const NetworkPathSource&) = delete;
  NetworkPathSource& operator=(const NetworkPathSource&) = delete;

  /// One reading of the current state (a fresh netlink dump); nothing when netlink is unavailable.
  static std::optional<bool> probe();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wendlow
