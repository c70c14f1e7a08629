#include "support/ThrottledLink.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "support/Loopback.h"

namespace wendlow::test {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTickMs = 20;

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
    ++open_;
    relays_.emplace_back([this, client] { relay(client); });
  }
}

// Takes the client's bytes in at the link's rate, shared evenly by the connections that have bytes
// waiting (a budget per connection that grows with the time at its share, up to a tenth of a second's
// worth), and passes them on in pieces of a quarter second or more (the server's parser is not asked to
// take a body forty bytes at a time); passes the answers back as they come.
void ThrottledLink::relay(int client) {
  // This connection's share of `inTransit_`, taken back when it ends.
  struct Count {
    std::atomic<int>& open;
    std::atomic<std::int64_t>& inTransit;
    std::int64_t mine = 0;
    void set(std::int64_t now) {
      inTransit += now - mine;
      mine = now;
    }
    ~Count() {
      set(0);
      --open;
    }
  } counted{open_, inTransit_};
  // Counted among the connections that share the rate while bytes wait on it.
  struct Sharing {
    std::atomic<int>& sharing;
    bool in = false;
    void set(bool now) {
      if (now != in) sharing += now ? 1 : -1;
      in = now;
    }
    ~Sharing() { set(false); }
  } sharing{sharing_};
  double budget = 0;
  auto last = Clock::now();
  const int upstream = connectToLoopback(static_cast<std::uint16_t>(upstreamPort_));
  if (upstream < 0) {
    ::close(client);
    return;
  }
  bool clientOpen = true, upstreamOpen = true, upstreamShut = false;
  std::vector<char> buf(64 << 10);
  std::string pending;
  auto lastPass = Clock::now();
  while ((clientOpen || upstreamOpen) && !stopping()) {
    // What the client has sent is taken in as far as the budget goes; the rest waits in this side's
    // receive buffer, so the client sees it acknowledged only as it is taken.
    int waiting = 0;
    if (clientOpen && ::ioctl(client, FIONREAD, &waiting) != 0) waiting = 0;
    sharing.set(waiting > 0);
    const auto now = Clock::now();
    const double share = bytesPerSecond_ / std::max(1, sharing_.load());
    budget = std::min(budget + share * std::chrono::duration<double>(now - last).count(), std::max(share / 10, 1.0));
    last = now;
    if (waiting > 0 && budget >= 1) {
      const std::size_t may =
          std::min({buf.size(), static_cast<std::size_t>(waiting), static_cast<std::size_t>(budget)});
      const ssize_t n = ::recv(client, buf.data(), may, 0);
      if (n <= 0) {
        clientOpen = false;
      } else {
        budget -= static_cast<double>(n);
        taken_ += static_cast<std::uint64_t>(n);
        pending.append(buf.data(), static_cast<std::size_t>(n));
      }
    }
    // With nothing waiting, the poll wakes for the client's next bytes or its end.
    const bool watchClient = clientOpen && waiting == 0;
    pollfd p[2] = {{client, static_cast<short>(watchClient ? POLLIN : 0), 0},
                   {upstream, static_cast<short>(upstreamOpen ? POLLIN : 0), 0}};
    if (::poll(p, 2, kTickMs) < 0) break;
    if (watchClient && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char probe = 0;
      const ssize_t n = ::recv(client, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) clientOpen = false;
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
    int unread = 0, unacknowledged = 0;
    if (!clientOpen || ::ioctl(client, FIONREAD, &unread) != 0) unread = 0;
    if (!upstreamOpen || ::ioctl(upstream, SIOCOUTQ, &unacknowledged) != 0) unacknowledged = 0;
    counted.set(static_cast<std::int64_t>(unread) + static_cast<std::int64_t>(pending.size()) + unacknowledged);
    // A client that has gone, with the answer passed back whole, ends the relay.
    if (!upstreamOpen && !clientOpen) break;
    if (!upstreamOpen && (p[0].revents & (POLLHUP | POLLERR))) break;
  }
  ::close(upstream);
  ::close(client);
}

}  // namespace wendlow::test
