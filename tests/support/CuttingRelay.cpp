/*
 * Stands between a client and an upstream loopback port. The constructor opens a listener and
 * starts the acceptor thread, and each accepted client gets its own relay thread that connects
 * upstream and copies bytes both ways. The armed flag is shared by all relays; the first upstream
 * read to claim it ends that connection. The destructor sets stopping_, and every loop sees it
 * within one poll tick.
 */
#include "support/CuttingRelay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/Loopback.h"

namespace wendlow::test {

namespace {

constexpr int kTickMs = 20;

}  // namespace

CuttingRelay::CuttingRelay(int upstreamPort) : upstreamPort_(upstreamPort) {
  const LoopbackListener l = listenOnLoopback();
  listener_ = l.fd;
  port_ = l.port;
  acceptor_ = std::thread([this] { accept(); });
}

CuttingRelay::~CuttingRelay() {
  {
    std::lock_guard lk(m_);
    stopping_ = true;
  }
  // The acceptor is joined before relays_ is walked, so no thread is appended while the loop runs.
  acceptor_.join();
  for (std::thread& t : relays_) t.join();
  ::close(listener_);
}

std::string CuttingRelay::origin(bool tls) const {
  return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

bool CuttingRelay::stopping() {
  std::lock_guard lk(m_);
  return stopping_;
}

void CuttingRelay::accept() {
  while (!stopping()) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, kTickMs) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lk(m_);
    relays_.emplace_back([this, client] { relay(client); });
  }
}

void CuttingRelay::relay(int client) {
  const int server = connectToLoopback(static_cast<std::uint16_t>(upstreamPort_));
  char buffer[16384];
  while (server >= 0 && !stopping()) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    // The timeout lets the loop recheck stopping() about every 20 ms even when no bytes move.
    if (::poll(p, 2, kTickMs) <= 0) continue;
    if (p[0].revents) {
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0 || !sendAll(server, buffer, static_cast<std::size_t>(n))) break;
    }
    if (p[1].revents) {
      const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      bool armed = true;
      // The compare-exchange lets only one answer, on any connection, take the armed flag. That
      // answer's bytes are dropped, and breaking out closes both sockets.
      if (armed_.compare_exchange_strong(armed, false)) {
        ++cuts_;
        break;
      }
      if (!sendAll(client, buffer, static_cast<std::size_t>(n))) break;
    }
  }
  if (server >= 0) ::close(server);
  ::close(client);
}

}  // namespace wendlow::test
