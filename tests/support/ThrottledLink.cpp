#include "support/ThrottledLink.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "support/Loopback.h"

namespace wendlow::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTickMs = 20;

bool sendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ThrottledLink::ThrottledLink(int upstreamPort, std::size_t bytesPerSecond, int receiveBuffer)
    : upstreamPort_(upstreamPort), bytesPerSecond_(static_cast<double>(bytesPerSecond)) {
  LoopbackListener l = listenOnLoopback(receiveBuffer);
  listener_ = l.fd;
  port_ = l.port;
  acceptor_ = std::thread([this] { accept(); });
}

ThrottledLink::~ThrottledLink() {
  {
    std::lock_guard lk(m_);
    stopping_ = true;
  }
  acceptor_.join();
  // No relay is added once the acceptor has ended.
  for (std::thread& t : relays_) t.join();
  ::close(listener_);
}

std::string ThrottledLink::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool ThrottledLink::stopping() {
  std::lock_guard lk(m_);
  return stopping_;
}

void ThrottledLink::accept() {
  while (!stopping()) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, kTickMs) <= 0) continue;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lk(m_);
    relays_.emplace_back([this, client] { relay(client); });
  }
}

// Takes the client's bytes in at the rate (a budget that grows with the time, up to a tenth of a
// second's worth when nothing is waiting) and passes them on in pieces of a quarter second or more (the
// server's parser is not asked to take a body forty bytes at a time); passes the answers back as they
// come.
void ThrottledLink::relay(int client) {
  const int upstream = connectToLoopback(static_cast<std::uint16_t>(upstreamPort_));
  if (upstream < 0) {
    ::close(client);
    return;
  }
  const double burst = std::max(bytesPerSecond_ / 10, 1.0);
  double budget = 0;
  auto last = Clock::now();
  bool clientOpen = true, upstreamOpen = true, upstreamShut = false;
  std::vector<char> buf(64 << 10);
  std::string pending;
  auto lastPass = last;
  while ((clientOpen || upstreamOpen) && !stopping()) {
    const auto now = Clock::now();
    budget = std::min(budget + bytesPerSecond_ * std::chrono::duration<double>(now - last).count(), burst);
    last = now;
    const bool take = clientOpen && budget >= 1;
    pollfd p[2] = {{client, static_cast<short>(take ? POLLIN : 0), 0},
                   {upstream, static_cast<short>(upstreamOpen ? POLLIN : 0), 0}};
    if (::poll(p, 2, kTickMs) < 0) break;
    if (take && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const std::size_t most = std::min(buf.size(), static_cast<std::size_t>(budget));
      ssize_t n = ::recv(client, buf.data(), most, 0);
      if (n <= 0) {
        clientOpen = false;
      } else {
        budget -= static_cast<double>(n);
        taken_ += static_cast<std::uint64_t>(n);
        pending.append(buf.data(), static_cast<std::size_t>(n));
      }
    }
    if (!pending.empty() && (!clientOpen || Clock::now() - lastPass >= std::chrono::milliseconds(250))) {
      if (!sendAll(upstream, pending.data(), pending.size())) break;
      pending.clear();
      lastPass = Clock::now();
    }
    if (!clientOpen && pending.empty() && !upstreamShut) {
      ::shutdown(upstream, SHUT_WR);
      upstreamShut = true;
    }
    if (upstreamOpen && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = ::recv(upstream, buf.data(), buf.size(), 0);
      if (n <= 0) {
        upstreamOpen = false;
        ::shutdown(client, SHUT_WR);
      } else if (!sendAll(client, buf.data(), static_cast<std::size_t>(n))) {
        break;
      }
    }
    // A client that has gone, with the answer passed back whole, ends the relay.
    if (!upstreamOpen && !clientOpen) break;
    if (!upstreamOpen && (p[0].revents & (POLLHUP | POLLERR))) break;
  }
  ::close(upstream);
  ::close(client);
}

}  // namespace wendlow::test
