// The transport's rule of least progress: bytes that keep trickling do not keep a request alive, while
// a transfer that keeps moving at a modest rate is never cut off, however long it takes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Update/VQUpdate.h"
#include "support/FakeServer.h"
#include "support/Loopback.h"
#include "support/ThrottledLink.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = TransportError::Kind;
using test::FakeServer;
using test::Reply;

// Gives up on a trickle after this long, so that a transport that lets it go on fails the test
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

  /// Reads the rest of a small body, up to `bytes` in all; false when the client goes first.
  static bool readBody(int fd, std::string& body, std::size_t bytes) {
    char buf[1024];
    while (body.size() < bytes) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      body.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  static bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  /// Sends `head`, then one byte of body every 50 ms until `bytes` have gone, the client goes, the
  /// server stops or the safety net runs out.
  bool trickle(int fd, const std::string& head, std::size_t bytes = std::size_t(-1)) {
    if (!sendAll(fd, head)) return false;
    const auto giveUp = Clock::now() + kSafetyNet;
    for (std::size_t sent = 0; sent < bytes && Clock::now() < giveUp; ++sent) {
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

// When a transfer held to the rule ends: after a silent `wait`, `piece` bytes move every `every`;
// nothing when it is still going after an hour.
std::optional<std::chrono::milliseconds> cutAfter(std::chrono::milliseconds idle, std::chrono::milliseconds wait,
                                                  std::uint64_t piece, std::chrono::milliseconds every) {
  const LeastProgress::Clock::time_point start{};
  LeastProgress progress(idle, start);
  for (auto at = wait; at < 1h; at += every) {
    if (progress.expiry() < start + at) break;
    progress.moved(piece, start + at);
  }
  if (progress.expiry() < start + 1h)
    return std::chrono::duration_cast<std::chrono::milliseconds>(progress.expiry() - start);
  return std::nullopt;
}

// The rule's figures at the idle time-outs the app uses: the request core's 30 seconds and the
// document transfers' 60. A trickle ends within two minutes of its first byte; a slow but steady transfer
// (and one at twice the least rate, after a wait for its answer as long as the idle time-out) never does.
// A body whose bytes wait behind others' in a slow uplink's queue (56 s, then 900 B/s) has the whole of a
// window once they move: 80 KB take 89 s of it, and are cut only at 176 s (at 120 s, counted from the
// request, they were cut with 57 KB through).
TEST(LeastProgress, FiguresEndATrickleAndSpareASteadyTransfer) {
  struct Case {
    const char* name;
    std::chrono::milliseconds idle;
    std::chrono::milliseconds wait;
    std::uint64_t piece;
    std::chrono::milliseconds every;
    std::optional<std::chrono::milliseconds> cut;
  } cases[] = {
      {"a byte every half second, 60 s idle", 60s, 0ms, 1, 500ms, 120s},
      {"a byte every half second, 30 s idle", 30s, 0ms, 1, 500ms, 60s},
      {"just under the least rate", 30s, 0ms, 1000, 1s, 60s},
      {"a trickle after a long wait", 30s, 29s, 100, 1s, 89s},
      {"900 B/s behind a queue of 56 s, 60 s idle", 60s, 56s, 900, 1s, 176s},
      {"10 KB a second, 30 s idle", 30s, 0ms, 1000, 100ms, std::nullopt},
      {"10 KB a second after a 29.9 s wait", 30s, 29900ms, 1000, 100ms, std::nullopt},
      {"10 KB a second after a 59.9 s wait, 60 s idle", 60s, 59900ms, 1000, 100ms, std::nullopt},
      {"twice the least rate after a 29.9 s wait", 30s, 29900ms, 2 * LeastProgress::bytesPerSecond, 1s, std::nullopt},
      {"40 KB a second in 8 KB bursts", 30s, 0ms, 8000, 200ms, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cutAfter(c.idle, c.wait, c.piece, c.every), c.cut) << c.name;
}

// An answer whose bytes keep coming, each well within the idle time-out, ends with the same
// time-out error a silent one gets, whatever its status; so does one that comes before a big
// request body has gone out (the client then stops sending it).
TEST(TransportProgress, ATricklingAnswerTimesOut) {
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
          // Reads a small body whole before answering.
          if (c.bodyBytes < 1000 && !PacedServer::readBody(fd, bodyStart, c.bodyBytes)) return;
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

// A slow but steady answer (10 KiB a second) that runs far past any fixed multiple of the idle
// time-out comes in whole.
TEST(TransportProgress, ASteadyAnswerIsNeverCutOff) {
  FakeServer server;
  Reply stream = Reply::text("", 200, "application/octet-stream");  // a type the server never compresses
  stream.streamFor = 3s;
  stream.streamPause = 100ms;
  server.route("GET", "/export", stream);
  HttpRequest request{server.origin() + "/export"};
  request.timeoutSeconds = 0.5;
  const auto started = Clock::now();
  HttpResponse response = Transport::shared().perform(request);
  EXPECT_EQ(response.status, 200);
  EXPECT_GE(Clock::now() - started, 3s);
  EXPECT_GE(response.body.size(), 20u << 10);
}

// The rule is the request's, not each hop's: a chain of redirects whose hops each trickle for less
// than the window ends within it, whether the hops go on as GET or carry a POST's body along, and
// however big that body is: sent again to the next hop, it moves the request no further.
TEST(TransportProgress, RedirectsDoNotRenewTheWindow) {
  struct Case {
    const char* method;
    int status;
    std::size_t bodyBytes;
  } cases[] = {{"GET", 302, 0}, {"POST", 307, 2}, {"POST", 308, 2}, {"POST", 307, 3000}, {"POST", 308, 3000}};
  for (const Case& c : cases) {
    // Each hop's 8 bytes take about 0.4 s; the window is two idle time-outs, 0.6 s, and needs 614 bytes.
    std::atomic<int> hops{0};
    PacedServer server([&](int fd, PacedServer& self) {
      std::string body;
      const std::string head = PacedServer::readHead(fd, body);
      if (head.empty()) return;
      if (!PacedServer::readBody(fd, body, c.bodyBytes)) return;
      ++hops;
      self.trickle(fd,
                   "HTTP/1.1 " + std::to_string(c.status) +
                       " X\r\nLocation: /again\r\nContent-Length: 8\r\nConnection: close\r\n\r\n",
                   8);
    });
    HttpRequest request{server.origin() + "/first", c.method};
    if (c.bodyBytes) request.body = std::string(c.bodyBytes, 'p');
    request.timeoutSeconds = 0.3;
    EXPECT_EQ(failureOf(request), Kind::timedOut) << c.method << " " << c.status << " " << c.bodyBytes;
    EXPECT_LE(hops.load(), 2) << c.method << " " << c.status << " " << c.bodyBytes;
  }
}

// A big request body that keeps going out, however long that takes, is never cut off.
TEST(TransportProgress, AnUploadThatKeepsMovingIsNeverCutOff) {
  const std::size_t bodyBytes = 16u << 20;
  const auto crawlFor = 3s;  // three windows of 2 x 0.5 s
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

// An upload over a link that takes it in at `bytesPerSecond`, acknowledging as it goes, to a server that
// answers once it has the whole body: its answer's status, or the failure, and when it came.
struct UploadOutcome {
  std::optional<int> status;
  std::optional<Kind> failure;
  std::chrono::milliseconds after{0};
  std::size_t bodyBytesServed = 0;  // the body as the server got it
  std::uint64_t linkTook = 0;       // what the slow link took in, the request's head included
};

// With no rate, straight to the server, over whatever link the system gives.
UploadOutcome uploadOverSlowLink(std::size_t bodyBytes, std::size_t bytesPerSecond, double idleSeconds) {
  FakeServer server;
  server.route("POST", "/upload", Reply::json(R"({"ok":true})", 201));
  std::optional<test::ThrottledLink> link;
  if (bytesPerSecond) link.emplace(server.port(), bytesPerSecond);
  HttpRequest request{(link ? link->origin() : server.origin()) + "/upload", "POST", std::string(bodyBytes, 'u')};
  request.headers.emplace_back("Content-Type", "application/octet-stream");
  request.timeoutSeconds = idleSeconds;
  UploadOutcome outcome;
  const auto started = Clock::now();
  try {
    outcome.status = static_cast<int>(Transport::shared().perform(request).status);
  } catch (const TransportError& e) {
    outcome.failure = e.kind();
  }
  outcome.after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  if (link) outcome.linkTook = link->taken();
  for (const auto& r : server.requests())
    if (r.path == "/upload") outcome.bodyBytesServed = r.body.size();
  return outcome;
}

// An upload counts as moving while the far end takes it in, not while it fills this side's send buffer:
// one that keeps going at 1.5 KiB a second or more finishes, however much of it waits in the buffer
// for longer than the idle time-out (here 5 s, its window 10 s; each body takes about 15 s), and one
// below the least rate ends about when its window runs out, not at the first idle time-out and not
// much later. (The far end's 4 KiB receive buffer, full when the last byte is acknowledged, takes up
// to some 4 s to read at 1.5 KiB a second: a shorter idle time-out would end such an upload while the
// server reads it.)
TEST(TransportProgress, AnUploadMovesAsTheFarEndTakesItIn) {
  struct Case {
    const char* name;
    std::size_t bodyBytes;
    std::size_t bytesPerSecond;
    bool finishes;
  } cases[] = {
      {"1.5 KiB/s", 23'000, 1536, true},
      {"2 KiB/s", 30'000, 2048, true},
      {"8 KiB/s", 120'000, 8192, true},
      {"32 KiB/s", 480'000, 32768, true},
      {"500 B/s, below the least rate", 20'000, 500, false},
  };
  constexpr double idle = 5;
  std::vector<std::future<UploadOutcome>> outcomes;
  for (const Case& c : cases)
    outcomes.push_back(std::async(std::launch::async, uploadOverSlowLink, c.bodyBytes, c.bytesPerSecond, idle));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const UploadOutcome outcome = outcomes[i].get();
    if (c.finishes) {
      EXPECT_EQ(outcome.status, 201) << "failed after " << outcome.after.count() << " ms";
      EXPECT_EQ(outcome.bodyBytesServed, c.bodyBytes);
    } else {
      EXPECT_EQ(outcome.failure, Kind::timedOut);
      // Its acknowledgements come a few seconds apart, so the idle time-out may end it just before its
      // window does; but not at the first idle time-out, as when the body counted as sent once buffered.
      EXPECT_GE(outcome.after, 8s) << "cut while the far end was still taking it in";
      EXPECT_LT(outcome.after, 21s) << "went on past a second window";
    }
  }
}

// The figures at the app's own idle time-outs: bodies of 200 KB to 3 MB over links of 0.5 to 32 KiB a
// second, each run at once. Minutes long, so run by hand:
//   wendlowkit_tests --gtest_also_run_disabled_tests --gtest_filter='*UploadFiguresAtTheRealIdleTimeOuts'
TEST(TransportProgress, DISABLED_UploadFiguresAtTheRealIdleTimeOuts) {
  struct Case {
    std::size_t bodyBytes;
    std::size_t bytesPerSecond;
    double idle;
  } cases[] = {
      {200'000, 512, 30},    {300'000, 1536, 30},    {300'000, 2048, 30},    {300'000, 8192, 30},
      {1'000'000, 8192, 30}, {3'000'000, 32768, 30}, {200'000, 512, 60},     {200'000, 1536, 60},
      {200'000, 2048, 60},   {1'000'000, 12288, 60}, {3'000'000, 32768, 60},
  };
  std::vector<std::future<UploadOutcome>> outcomes;
  for (const Case& c : cases)
    outcomes.push_back(std::async(std::launch::async, uploadOverSlowLink, c.bodyBytes, c.bytesPerSecond, c.idle));
  std::cout << "| idle | link | body | outcome | after | far end took | server got |\n|---|---|---|---|---|---|---|\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const UploadOutcome o = outcomes[i].get();
    std::ostringstream row;
    row << "| " << static_cast<int>(c.idle) << " s | " << c.bytesPerSecond / 1024.0 << " KiB/s | " << c.bodyBytes
        << " B | "
        << (o.status ? "finished, " + std::to_string(*o.status)
                     : std::string("cut: ") + TransportError(o.failure.value_or(Kind::other)).what())
        << " | " << std::fixed << std::setprecision(1) << o.after.count() / 1000.0 << " s | " << o.linkTook << " B | "
        << o.bodyBytesServed << " B |\n";
    std::cout << row.str();
  }
}

// The same over a link the kernel shapes: run by hand in a network namespace of its own whose loopback is
// slowed, one body at a time (bytes and idle time-out from the environment), e.g. at 2 KB a second:
//   ip netns add slow
//   ip netns exec slow sh -c 'ip link set lo mtu 1500 up; tc qdisc add dev lo root tbf rate 16kbit burst 1600
//     latency 100ms; WL_UPLOAD_BYTES=300000 WL_UPLOAD_IDLE=30 wendlowkit_tests --gtest_also_run_disabled_tests
//     --gtest_filter=*UploadOverTheSystemsLink'
TEST(TransportProgress, DISABLED_UploadOverTheSystemsLink) {
  const char* bytes = std::getenv("WL_UPLOAD_BYTES");
  const char* idle = std::getenv("WL_UPLOAD_IDLE");
  ASSERT_TRUE(bytes && idle) << "set WL_UPLOAD_BYTES and WL_UPLOAD_IDLE";
  const UploadOutcome o = uploadOverSlowLink(std::stoul(bytes), 0, std::stod(idle));
  std::cout << "idle " << idle << " s, body " << bytes << " B: "
            << (o.status ? "finished, " + std::to_string(*o.status)
                         : std::string("cut: ") + TransportError(o.failure.value_or(Kind::other)).what())
            << " after " << o.after.count() / 1000.0 << " s; the server got " << o.bodyBytesServed << " B\n";
}

// The README's account of the time-outs gives the figures in force, the update download's deadline and
// the link speed it asks for among them.
TEST(NetworkTimeOuts, TheReadmeGivesTheFiguresInForce) {
  std::ifstream in(std::string(WENDLOW_SOURCE_DIR) + "/README.md");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t start = text.find("## Network time-outs");
  ASSERT_NE(start, std::string::npos);
  std::string section = text.substr(start, text.find("\n## ", start) - start);
  std::replace(section.begin(), section.end(), '\n', ' ');  // however the lines are wrapped
  static_assert(LeastProgress::bytesPerSecond == 1024 && LeastProgress::windowInIdleTimeOuts == 2,
                "the README's words for the least progress");
  std::ostringstream perMiB;
  perMiB << std::setprecision(2) << 1024.0 / VQUpdate::archiveDeadlineSeconds << " KiB a second for 1 MiB";
  for (const std::string& figure :
       {std::string("fewer than 1 KiB a second"), std::string("window of two idle time-outs"),
        std::to_string(VQUpdate::archiveDeadlineSeconds) + " seconds after its request", perMiB.str()})
    EXPECT_NE(section.find(figure), std::string::npos) << figure;
}

}  // namespace
}  // namespace wendlow
