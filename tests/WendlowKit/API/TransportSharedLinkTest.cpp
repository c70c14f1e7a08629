// Request bodies over a slow uplink that several requests share: over HTTP/1.1 each on a connection of
// its own, over HTTP/2 (through a TLS front) as streams of one connection. Each request is charged only
// with its own bytes still on their way, and a body the transport gives up on never reaches the server.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "WendlowKit/API/Transport.h"
#include "support/FakeServer.h"
#include "support/Http2Front.h"
#include "support/ThrottledLink.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = TransportError::Kind;
using test::FakeServer;
using test::Reply;

// A fake server behind a link that takes bodies in at `bytesPerSecond`, straight (HTTP/1.1) or through
// a TLS front that speaks HTTP/2.
struct SlowPath {
  // `queue`: what the link takes in at once (its receive buffer), as a slow network's own buffers do.
  SlowPath(bool http2, std::size_t bytesPerSecond, int queue = 4096) {
    server.route("POST", "/upload", Reply::json(R"({"ok":true})", 201));
    if (http2) front.emplace(server.port());
    link.emplace(http2 ? front->port() : server.port(), bytesPerSecond, queue);
  }
  bool ready() const { return !front || front->ok(); }
  std::string url() const {
    return (front ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(link->port()) + "/upload";
  }
  std::size_t uploadsServed() const {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == "/upload" ? 1 : 0;
    return n;
  }

  // A body that waits its turn in the front, behind the others, may wait long for its next bytes there.
  FakeServer server{FakeServer::Options{false, "", "", std::chrono::seconds(60)}};
  std::optional<test::Http2Front> front;
  std::optional<test::ThrottledLink> link;
};

bool http2Missing() { return test::Http2Front::program().empty(); }
constexpr const char* kMissing = "nghttpx is not installed (Debian package nghttp2-proxy; scripts/install-deps)";

// Polls `done` every few milliseconds; false when it still does not hold after `limit`.
template <class F>
bool within(std::chrono::milliseconds limit, F done) {
  const auto giveUp = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Runs `run` for each case on a thread of its own, all at once, then `check` on each case's outcome in turn, under
// the case's name.
template <class Case, std::size_t N, class Run, class Check>
void runTogether(const Case (&cases)[N], Run run, Check check) {
  std::vector<std::future<std::invoke_result_t<Run&, const Case&>>> outcomes;
  for (const Case& c : cases) outcomes.push_back(std::async(std::launch::async, run, c));
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(cases[i].name);
    check(cases[i], outcomes[i].get());
  }
}

// Three bodies sent over HTTP/2 share one connection, whose socket holds all their unacknowledged bytes.
// The server's flow control (a window of 64 KiB) lets the first two go out whole while the third waits,
// none of its bytes sent, until the server has read half of the window (some three seconds here). Each
// counts as moving while the connection's far end takes bytes in, the third while it waits its turn
// too. Charged with the whole queue as if it held its own bytes alone, the third would not move for
// those three seconds and its idle time-out would end it; counted by its own bytes only, it would make
// no progress for longer than its window of 2.4 seconds.
TEST(TransportSharedLink, ARequestWaitingItsTurnOnAConnectionThatMovesIsNotStuck) {
  if (http2Missing()) GTEST_SKIP() << kMissing;
  SlowPath path(true, 10 << 10);
  ASSERT_TRUE(path.ready()) << path.front->whyNot();
  const std::size_t bodies[] = {32'768, 32'768, 8'000};
  auto send = [&](std::size_t i) {
    return std::async(std::launch::async, [&, i]() -> std::optional<Kind> {
      HttpRequest request{path.url(), "POST", std::string(bodies[i], static_cast<char>('a' + i))};
      request.headers.emplace_back("Content-Type", "application/octet-stream");
      request.timeoutSeconds = 1.2;
      try {
        const long status = Transport::shared().perform(request).status;
        EXPECT_EQ(status, 201) << "body " << i;
        return std::nullopt;
      } catch (const TransportError& e) {
        return e.kind();
      }
    });
  };
  std::vector<std::future<std::optional<Kind>>> sent;
  sent.push_back(send(0));
  sent.push_back(send(1));
  // The third once the first two fill the window: the link carries their bytes.
  ASSERT_TRUE(within(10s, [&] { return path.link->taken() >= 4096; }));
  sent.push_back(send(2));
  for (std::size_t i = 0; i < std::size(bodies); ++i) {
    const std::optional<Kind> failure = sent[i].get();
    EXPECT_FALSE(failure) << "body " << i << ": " << TransportError(failure.value_or(Kind::other)).what();
  }
  EXPECT_EQ(path.uploadsServed(), std::size(bodies));
  EXPECT_EQ(path.link->openConnections(), 1) << "the three did not share one connection";
}

// A body the transport gives up on (too little progress, or the caller cancels it) while much of it
// still waits in this side's socket: the connection is reset, so that the rest never goes out, even
// once the link is fast again, and the server never takes in a whole body that the caller was told
// failed. Sent again, it is filed once.
TEST(TransportSharedLink, ABodyGivenUpOnNeverReachesTheServer) {
  if (http2Missing()) GTEST_SKIP() << kMissing;
  constexpr std::size_t bodyBytes = 48'000;  // within an HTTP/2 stream's first window: all of it goes out at once
  struct Case {
    const char* name;
    bool http2;
    bool cancel;  // otherwise: cut for too little progress
  } cases[] = {
      {"HTTP/1.1, too slow", false, false},
      {"HTTP/1.1, cancelled", false, true},
      {"HTTP/2, too slow", true, false},
      {"HTTP/2, cancelled", true, true},
  };
  struct Outcome {
    std::optional<Kind> failure;
    bool settled = false;  // the link closed the connection, or the server took the body
    std::size_t servedAfterFailure = 0;
    long retryStatus = 0;
    std::size_t servedAfterRetry = 0;
  };
  auto run = [&](const Case& c) {
    Outcome outcome;
    SlowPath path(c.http2, 512);
    if (!path.ready()) {
      ADD_FAILURE() << path.front->whyNot();
      return outcome;
    }
    HttpRequest request{path.url(), "POST", std::string(bodyBytes, 'd')};
    request.headers.emplace_back("Content-Type", "application/octet-stream");
    request.timeoutSeconds = c.cancel ? 30 : 1;
    std::stop_source stop;
    std::jthread canceller;
    if (c.cancel)
      canceller = std::jthread([&] {
        // Once the body is on its way.
        if (within(20s, [&] { return path.link->taken() > 0; })) stop.request_stop();
      });
    try {
      Transport::shared().perform(request, stop.get_token());
    } catch (const TransportError& e) {
      outcome.failure = e.kind();
    }
    if (canceller.joinable()) canceller.join();
    // Whatever is still on its way may now go quickly.
    path.link->setRate(64u << 20);
    outcome.settled = within(30s, [&] { return path.link->openConnections() == 0 || path.uploadsServed() > 0; });
    outcome.servedAfterFailure = path.uploadsServed();
    try {
      request.timeoutSeconds = 30;
      outcome.retryStatus = Transport::shared().perform(request).status;
    } catch (const TransportError&) {
    }
    outcome.servedAfterRetry = path.uploadsServed();
    return outcome;
  };
  runTogether(cases, run, [](const Case& c, const Outcome& o) {
    EXPECT_EQ(o.failure, c.cancel ? Kind::cancelled : Kind::timedOut);
    EXPECT_TRUE(o.settled);
    EXPECT_EQ(o.servedAfterFailure, 0u) << "the server took in a body the caller was told had failed";
    EXPECT_EQ(o.retryStatus, 201);
    EXPECT_EQ(o.servedAfterRetry, 1u);
  });
}

// A body sent on a new connection to an HTTP/2 front that runs with its default limits, over an uplink of
// 2 KiB a second. The front gives the client 10 s to acknowledge its settings, and ends the connection
// when the acknowledgement is late. It is sent once the front's settings arrive, which is after the body
// began to go out: it must not wait behind more of the body than the link carries in those 10 s.
TEST(TransportSharedLink, AFrontWithDefaultLimitsTakesABodyOverASlowLink) {
  if (http2Missing()) GTEST_SKIP() << kMissing;
  FakeServer server(FakeServer::Options{false, "", "", std::chrono::seconds(60)});
  server.route("POST", "/upload", Reply::json(R"({"ok":true})", 201));
  test::Http2Front front(server.port(), test::Http2Front::Limits::defaults);
  ASSERT_TRUE(front.ok()) << front.whyNot();
  test::ThrottledLink link(front.port(), 2048);
  // Some 25 s at the link's rate.
  HttpRequest request{"https://127.0.0.1:" + std::to_string(link.port()) + "/upload", "POST", std::string(50'000, 'e')};
  request.headers.emplace_back("Content-Type", "application/octet-stream");
  std::optional<Kind> failure;
  long status = 0;
  try {
    status = Transport::shared().perform(request).status;
  } catch (const TransportError& e) {
    failure = e.kind();
  }
  EXPECT_FALSE(failure) << TransportError(failure.value_or(Kind::other)).what() << " after " << link.taken()
                        << " bytes";
  EXPECT_EQ(status, 201);
  std::size_t served = 0;
  for (const auto& r : server.requests()) served += r.path == "/upload" ? 1 : 0;
  EXPECT_EQ(served, 1u);
}

// A body given up on over a link below the least progress (700 bytes a second; a window of 3 s needs 3 KiB).
// Through a deep queue (the link takes 64 KiB in at once, as a slow network's buffers do, and passes them
// on at its rate) the whole body has left this machine when the transport gives up for want of an
// answer: nothing calls it back, and the server files it after all, so the failure says that its outcome
// is unknown. Through a shallow queue (4 KiB) most of the body still waits on this side when too little
// of it has moved: the failure is certain, and the server never gets the body.
TEST(TransportSharedLink, AFailureAfterTheWholeBodyLeftSaysItsOutcomeIsUnknown) {
  if (http2Missing()) GTEST_SKIP() << kMissing;
  struct Case {
    const char* name;
    bool http2;
    int queue;
    std::size_t bodyBytes;
    bool unknown;
  } cases[] = {
      {"HTTP/1.1, deep queue", false, 65536, 6'000, true},
      {"HTTP/2, deep queue", true, 65536, 6'000, true},
      {"HTTP/1.1, shallow queue", false, 4096, 24'000, false},
      {"HTTP/2, shallow queue", true, 4096, 24'000, false},
  };
  struct Outcome {
    std::optional<Kind> failure;
    bool unknown = false;
    std::size_t served = 0;  // once the link has passed on all it will
  };
  auto run = [&](const Case& c) {
    Outcome outcome;
    SlowPath path(c.http2, 700, c.queue);
    if (!path.ready()) {
      ADD_FAILURE() << path.front->whyNot();
      return outcome;
    }
    HttpRequest request{path.url(), "POST", std::string(c.bodyBytes, 'u')};
    request.headers.emplace_back("Content-Type", "application/octet-stream");
    request.timeoutSeconds = 1.5;
    try {
      Transport::shared().perform(request);
    } catch (const TransportError& e) {
      outcome.failure = e.kind();
      outcome.unknown = e.outcomeUnknown();
    }
    // What has left this machine reaches the server at the link's rate, the deep queue's in some 10 s.
    EXPECT_TRUE(within(60s, [&] { return path.link->inTransit() == 0; }));
    outcome.served = path.uploadsServed();
    return outcome;
  };
  runTogether(cases, run, [](const Case& c, const Outcome& o) {
    EXPECT_EQ(o.failure, Kind::timedOut);
    EXPECT_EQ(o.unknown, c.unknown);
    // Over HTTP/2 the stream given up on is ended with a reset that follows the body through the queue:
    // the front may cancel it before its server has taken the body, which is why only asking can tell.
    if (c.unknown && c.http2)
      EXPECT_LE(o.served, 1u);
    else
      EXPECT_EQ(o.served, c.unknown ? 1u : 0u);
    EXPECT_FALSE(!o.unknown && o.served > 0) << "told failed, and filed";
  });
}

}  // namespace
}  // namespace wendlow
