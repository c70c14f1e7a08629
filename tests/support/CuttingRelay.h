#pragma once
// A relay on 127.0.0.1 in front of another loopback port that passes bytes both ways at full speed and,
// once armed, ends a connection at the moment its server begins to answer: the server has read the whole
// request and acted on it, the client gets no byte of the answer, only the connection's end. It works on
// the bytes alone, so the connection may carry TLS.
//
//   test::CuttingRelay relay(server.port());
//   relay.cutAtNextAnswer();
//   HttpRequest request{relay.origin() + "/upload", "POST", body};  // the server files it; no answer comes

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wendlow::test {

class CuttingRelay {
 public:
  explicit CuttingRelay(int upstreamPort);
  ~CuttingRelay();
  CuttingRelay(const CuttingRelay&) = delete;
  CuttingRelay& operator=(const CuttingRelay&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:<port>" (or https).
  std::string origin(bool tls = false) const;
  /// The next answer to begin, on any connection, is dropped and its connection ended (both sides
  /// closed); later answers pass.
  void cutAtNextAnswer() { armed_ = true; }
  /// Connections cut so far.
  int cuts() const { return cuts_.load(); }

 private:
  void accept();
  void relay(int client);
  bool stopping();

  int upstreamPort_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> armed_{false};
  std::atomic<int> cuts_{0};
  std::mutex m_;
  bool stopping_ = false;
  std::vector<std::thread> relays_;  // guarded by m_
  std::thread acceptor_;
};

}  // namespace wendlow::test
