#pragma once
// A relay on 127.0.0.1 in front of another loopback port that behaves like a slow uplink: it takes in
// what a client sends at a set rate, through a small receive buffer, so the client's side sees its
// bytes acknowledged at that rate while the rest waits in its own send buffer. Answers go back at
// full speed.
//
//   test::ThrottledLink link(server.port(), 2048);  // 2 KiB a second
//   HttpRequest request{link.origin() + "/upload", "POST", body};

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wendlow::test {

class ThrottledLink {
 public:
  /// `receiveBuffer` is set on the listening socket before it listens; the connections it accepts
  /// inherit it.
  ThrottledLink(int upstreamPort, std::size_t bytesPerSecond, int receiveBuffer = 4096);
  ~ThrottledLink();
  ThrottledLink(const ThrottledLink&) = delete;
  ThrottledLink& operator=(const ThrottledLink&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:<port>".
  std::string origin() const;
  /// Bytes taken in from clients so far, all connections together.
  std::uint64_t taken() const { return taken_.load(); }

 private:
  void accept();
  void relay(int client);
  bool stopping();

  int upstreamPort_;
  double bytesPerSecond_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<std::uint64_t> taken_{0};
  std::mutex m_;
  bool stopping_ = false;
  std::vector<std::thread> relays_;  // guarded by m_
  std::thread acceptor_;
};

}  // namespace wendlow::test
