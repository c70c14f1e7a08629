// The transport's deadline on answers: bytes that keep trickling in do not keep a request alive,
// while a request body that keeps going out is never cut off.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "WendlowKit/API/Transport.h"
#include "support/Loopback.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = TransportError::Kind;

// Gives up on a trickle after this long, so that a transport without a deadline fails the test
// instead of hanging it.
constexpr auto kSafetyNet = 20s;

// A server on 127.0.0.1 for answers no well-behaved server gives. It takes connections one after
// another and hands each to `serve`, then closes it.
class PacedServer {
 public:
  using Serve = std::function<void(int fd, PacedServer& server)>;

  explicit PacedServer(Serve serve, int receiveBuffer = 0) : serve_(std::move(serve)) {
    // A small receive buffer holds the client back early when the server reads slowly.
    auto listener = test::listenOnLoopback(receiveBuffer);
    fd_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { run(); });
  }
  ~PacedServer() {
    {
      std::lock_guard lk(m_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    ::close(fd_);
  }
  PacedServer(const PacedServer&) = delete;
  PacedServer& operator=(const PacedServer&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  /// Waits `d`; false, at once, when the server is being stopped.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock lk(m_);
    return !cv_.wait_for(lk, d, [this] { return stopping_; });
  }

  /// The request head (up to the blank line); the body bytes read with it go to `bodyStart`.
  static std::string readHead(int fd, std::string& bodyStart) {
    std::string data;
    char buf[4096];
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return {};
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return {};
      data.append(buf, static_cast<std::size_t>(n));
      if (auto end = data.find("\r\n\r\n"); end != std::string::npos) {
        bodyStart = data.substr(end + 4);
        return data.substr(0, end);
      }
    }
  }

  static bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  /// Sends `head`, then one byte of body every 50 ms until the client goes, the server stops or
  /// the safety net runs out.
  bool trickle(int fd, const std::string& head) {
    if (!sendAll(fd, head)) return false;
    const auto giveUp = Clock::now() + kSafetyNet;
    while (Clock::now() < giveUp) {
      if (!pause(50ms) || !sendAll(fd, "x")) return false;
    }
    return true;
  }

 private:
  void run() {
    for (;;) {
      {
        std::lock_guard lk(m_);
        if (stopping_) return;
      }
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      serve_(c, *this);
      ::close(c);
    }
  }

  Serve serve_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool stopping_ = false;
};

Kind failureOf(const HttpRequest& request) {
  try {
    Transport::shared().perform(request);
  } catch (const TransportError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "the request did not fail";
  return Kind::other;
}

// An answer whose bytes keep coming, each well within the idle time-out, ends with the same
// time-out error a silent one gets, whatever its status; so does one that comes before a big
// request body has gone out (the client then stops sending it).
TEST(TransportDeadline, ATricklingAnswerTimesOut) {
  struct Case {
    const char* name;
    const char* method;
    std::size_t bodyBytes;
    int status;
  } cases[] = {
      {"a 200", "GET", 0, 200},
      {"a 500", "GET", 0, 500},
      {"a 200 to a small PUT", "PUT", 100, 200},
      {"a 413 before the body was read", "PUT", 16u << 20, 413},
  };
  for (const Case& c : cases) {
    PacedServer server(
        [&](int fd, PacedServer& self) {
          std::string bodyStart;
          if (PacedServer::readHead(fd, bodyStart).empty()) return;
          if (c.bodyBytes < 1000) {
            // Reads the small body whole before answering.
            char buf[1024];
            while (bodyStart.size() < c.bodyBytes) {
              ssize_t n = ::recv(fd, buf, sizeof buf, 0);
              if (n <= 0) return;
              bodyStart.append(buf, static_cast<std::size_t>(n));
            }
          }
          self.trickle(fd, "HTTP/1.1 " + std::to_string(c.status) +
                               " X\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n");
        },
        16 << 10);
    HttpRequest request{server.origin() + "/trickle", c.method};
    if (c.bodyBytes) request.body = std::string(c.bodyBytes, 'b');
    request.timeoutSeconds = 0.3;
    EXPECT_EQ(failureOf(request), Kind::timedOut) << c.name;
  }
}

// The deadline is the request's, not each hop's: redirects whose answers each trickle in within it
// do not renew it.
TEST(TransportDeadline, RedirectsDoNotRenewTheDeadline) {
  // Each hop's 16 bytes take about 0.8 s; the deadline is four idle time-outs, 1.2 s.
  PacedServer server([](int fd, PacedServer& self) {
    std::string bodyStart;
    if (PacedServer::readHead(fd, bodyStart).empty()) return;
    if (!PacedServer::sendAll(fd,
                              "HTTP/1.1 302 X\r\nLocation: /again\r\nContent-Length: 16\r\nConnection: close\r\n\r\n"))
      return;
    for (int i = 0; i < 16; ++i)
      if (!self.pause(50ms) || !PacedServer::sendAll(fd, "x")) return;
  });
  HttpRequest request{server.origin() + "/first"};
  request.timeoutSeconds = 0.3;
  EXPECT_EQ(failureOf(request), Kind::timedOut);
}

// A big request body that keeps going out, however long that takes, is never cut off: the deadline
// counts from the moment the whole body has gone.
TEST(TransportDeadline, AnUploadThatKeepsMovingIsNeverCutOff) {
  const std::size_t bodyBytes = 16u << 20;
  const auto crawlFor = 3s;  // half as long again as the deadline of 4 x 0.5 s
  std::atomic<std::size_t> readWhileCrawling{0};
  std::atomic<std::size_t> readInAll{0};
  PacedServer server(
      [&](int fd, PacedServer& self) {
        std::string bodyStart;
        const std::string head = PacedServer::readHead(fd, bodyStart);
        if (head.empty()) return;
        std::size_t read = bodyStart.size();
        char buf[65536];
        const auto until = Clock::now() + crawlFor;
        // A crawl: 4 KiB every 5 ms, far within the idle time-out.
        while (read < bodyBytes && Clock::now() < until) {
          ssize_t n = ::recv(fd, buf, 4096, 0);
          if (n <= 0) return;
          read += static_cast<std::size_t>(n);
          if (!self.pause(5ms)) return;
        }
        readWhileCrawling = read;
        while (read < bodyBytes) {
          ssize_t n = ::recv(fd, buf, sizeof buf, 0);
          if (n <= 0) return;
          read += static_cast<std::size_t>(n);
        }
        readInAll = read;
        PacedServer::sendAll(
            fd, "HTTP/1.1 200 X\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
      },
      16 << 10);
  HttpRequest request{server.origin() + "/upload", "PUT", std::string(bodyBytes, 'u')};
  request.timeoutSeconds = 0.5;
  HttpResponse response = Transport::shared().perform(request);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "{}");
  EXPECT_EQ(readInAll.load(), bodyBytes);
  EXPECT_LT(readWhileCrawling.load(), bodyBytes) << "the body was still going out when the crawl ended";
}

}  // namespace
}  // namespace wendlow
