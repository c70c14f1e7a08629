#pragma once
// A relay on 127.0.0.1 in front of another loopback port that behaves like a slow uplink: it takes in
// what clients send at a set rate, all their connections together, through a small receive buffer, so
// the client's side sees its bytes acknowledged at that rate while the rest waits in its own send
// buffer. Answers go back at full speed.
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
  /// Client connections the link still relays: a connection ends once the client has closed it and
  /// everything it sent has been passed on, or once the client has reset it.
  int openConnections() const { return open_.load(); }
  /// Bytes from clients that have reached the link and not yet the server's side: waiting to be taken in
  /// at the rate, taken and not yet passed on, or passed on and not yet acknowledged by the server's side.
  /// Refreshed by each connection's relay at least every few tens of milliseconds.
  std::int64_t inTransit() const { return inTransit_.load(); }
  /// Takes clients' bytes in at this rate from now on, on every connection.
  void setRate(std::size_t bytesPerSecond) { bytesPerSecond_ = static_cast<double>(bytesPerSecond); }

 private:
  void accept();
  void relay(int client);
  bool stopping();

  int upstreamPort_;
  std::atomic<double> bytesPerSecond_;
  std::atomic<int> sharing_{0};  // connections with bytes waiting to be taken in
  std::mutex budgetMutex_;
  double budget_ = 0;                                  // guarded by budgetMutex_
  std::chrono::steady_clock::time_point budgetSince_;  // guarded by budgetMutex_
  int listener_ = -1;
  int port_ = 0;
  std::atomic<std::uint64_t> taken_{0};
  std::atomic<int> open_{0};
  std::atomic<std::int64_t> inTransit_{0};
  std::mutex m_;
  bool stopping_ = false;
  std::vector<std::thread> relays_;  // guarded by m_
  std::thread acceptor_;
};

}  // namespace wendlow::test
