#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "WendlowKit/API/Transport.h"
#include "support/CuttingRelay.h"
#include "support/FakeServer.h"
#include "support/Http2Front.h"
#include "support/Loopback.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::Reply;
using Kind = TransportError::Kind;

Kind failureOf(const HttpRequest& request, std::stop_token stop = {}) {
  try {
    Transport::shared().perform(request, stop);
  } catch (const TransportError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "the request did not fail";
  return Kind::other;
}

TEST(Transport, SendsMethodHeadersAndBodyAndReturnsStatusAndBody) {
  FakeServer server;
  server.route("PUT", "/x", Reply::json(R"({"ok":true})", 201));
  HttpRequest request{
      server.origin() + "/x", "PUT", std::string(R"({"a":1})"), {{"Content-Type", "application/json"}, {"X-One", "1"}}};
  HttpResponse response = Transport::shared().perform(request);
  EXPECT_EQ(response.status, 201);
  EXPECT_EQ(response.body, R"({"ok":true})");
  auto seen = server.lastRequest();
  EXPECT_EQ(seen.method, "PUT");
  EXPECT_EQ(seen.body, R"({"a":1})");
  EXPECT_EQ(seen.header("content-type"), "application/json");
  EXPECT_EQ(seen.header("x-one"), "1");
  EXPECT_FALSE(seen.hasHeader("expect"));
}

TEST(Transport, AddsNoContentTypeOfItsOwn) {
  FakeServer server;
  server.route("POST", "/empty", Reply::json("{}"));
  server.route("GET", "/get", Reply::json("{}"));
  Transport::shared().perform({server.origin() + "/empty", "POST", std::nullopt, {}});
  EXPECT_FALSE(server.lastRequest().hasHeader("content-type"));
  Transport::shared().perform({server.origin() + "/get", "GET", std::nullopt, {}});
  EXPECT_FALSE(server.lastRequest().hasHeader("content-type"));
}

TEST(Transport, ReusesOneConnectionForSequentialRequests) {
  FakeServer server;
  server.route("GET", "/a", Reply::json("{}"));
  for (int i = 0; i < 5; ++i) Transport::shared().perform({server.origin() + "/a"});
  EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(Transport, TransportFailuresMapToKinds) {
  FakeServer server;
  server.route("GET", "/drop", [] {
    Reply r = Reply::json(std::string(4000, 'x'));
    r.dropMidBody = true;
    return r;
  }());
  server.route("GET", "/slow", [] {
    Reply r = Reply::json("{}");
    r.delay = 10s;  // cut short when the server stops
    return r;
  }());
  int closedPort = 0;
  {
    FakeServer gone;
    closedPort = gone.port();
  }
  HttpRequest slow{server.origin() + "/slow"};
  slow.timeoutSeconds = 0.2;
  EXPECT_EQ(failureOf({server.origin() + "/drop"}), Kind::connectionLost);
  EXPECT_EQ(failureOf(slow), Kind::timedOut);
  EXPECT_EQ(failureOf({"http://127.0.0.1:" + std::to_string(closedPort) + "/"}), Kind::cannotConnectToHost);
  EXPECT_EQ(failureOf({"ftp://127.0.0.1/x"}), Kind::badURL);
  EXPECT_EQ(failureOf({"file:///etc/passwd"}), Kind::badURL);
  EXPECT_EQ(failureOf({"not a url"}), Kind::badURL);
  EXPECT_EQ(failureOf({"http://user:pw@127.0.0.1/"}), Kind::badURL);
}

// Bytes keep moving for twice the idle time-out: the transfer completes. Only a stall of either side
// longer than the whole idle time-out (a hundred times the pause between pieces) could fail it.
TEST(Transport, IdleTimeOutIsNotACapOnTheWholeTransfer) {
  FakeServer server;
  Reply stream = Reply::text("", 200, "application/octet-stream");  // a type the server never compresses
  stream.streamFor = 1000ms;
  server.route("GET", "/stream", stream);
  HttpRequest request{server.origin() + "/stream"};
  request.timeoutSeconds = 0.5;
  auto started = std::chrono::steady_clock::now();
  HttpResponse response = Transport::shared().perform(request);
  EXPECT_EQ(response.status, 200);
  EXPECT_GT(response.body.size(), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1000ms) << "longer than the idle time-out";
}

TEST(Transport, StopRequestCancelsATransferInFlight) {
  FakeServer server;
  Reply slow = Reply::json("{}");
  slow.delay = 10s;
  server.route("GET", "/slow", slow);
  std::stop_source source;
  auto result =
      std::async(std::launch::async, [&] { return failureOf({server.origin() + "/slow"}, source.get_token()); });
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (server.requestCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  source.request_stop();
  ASSERT_EQ(server.requestCount(), 1u) << "the request never reached the server";
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(result.get(), Kind::cancelled);

  std::stop_source already;
  already.request_stop();
  EXPECT_EQ(failureOf({server.origin() + "/slow"}, already.get_token()), Kind::cancelled);
  EXPECT_EQ(server.requestCount(), 1u) << "a request cancelled beforehand is never sent";
}

// With no transfer in flight the transport's thread sleeps until it is given work: an idle app
// spends no wake-ups on it. Work still wakes it, and a transfer's idle time-out still fires.
TEST(Transport, AnIdleTransportSleepsUntilItIsGivenWork) {
  FakeServer server;
  server.route("GET", "/a", Reply::json("{}"));
  Reply silent = Reply::json("{}");
  silent.delay = 5s;
  server.route("GET", "/silent", silent);
  Transport& transport = Transport::shared();
  ASSERT_EQ(transport.perform({server.origin() + "/a"}).status, 200);  // the thread runs from here on
  std::this_thread::sleep_for(100ms);  // whatever the finished transfer leaves to curl settles
  const auto before = transport.loopWakeups();
  std::this_thread::sleep_for(2200ms);  // over two of any one-second poll
  EXPECT_LE(transport.loopWakeups() - before, 1u) << "the idle thread woke on a clock of its own";

  ASSERT_EQ(transport.perform({server.origin() + "/a"}).status, 200) << "queued work wakes it";
  HttpRequest stalled{server.origin() + "/silent"};
  stalled.timeoutSeconds = 0.3;
  EXPECT_EQ(failureOf(stalled), Kind::timedOut);
}

TEST(Transport, RefusesLineBreaksAndNulInHeaders) {
  FakeServer server;
  for (std::string value : {std::string("a\r\nX-Injected: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
    HttpRequest request{server.origin() + "/", "GET", std::nullopt, {{"X-Value", value}}};
    EXPECT_THROW(Transport::shared().perform(request), std::invalid_argument);
  }
  HttpRequest badName{server.origin() + "/", "GET", std::nullopt, {{"X-A\r\nX-B", "1"}}};
  EXPECT_THROW(Transport::shared().perform(badName), std::invalid_argument);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST(Transport, AuthorizationFollowsRedirectsOnlyWithinTheOrigin) {
  FakeServer api, other;
  other.route("GET", "/landing", Reply::json("{}"));
  api.route("GET", "/away", Reply::redirect(other.origin() + "/landing"));
  api.route("GET", "/here", Reply::redirect("/landing"));
  api.route("GET", "/landing", Reply::json("{}"));

  HttpRequest away{api.origin() + "/away", "GET", std::nullopt, {{"Authorization", "Bearer secret"}}};
  EXPECT_EQ(Transport::shared().perform(away).status, 200);
  EXPECT_FALSE(other.lastRequest().hasHeader("authorization")) << "another port is another origin";

  HttpRequest here{api.origin() + "/here", "GET", std::nullopt, {{"Authorization", "Bearer secret"}}};
  EXPECT_EQ(Transport::shared().perform(here).status, 200);
  EXPECT_EQ(api.lastRequest().path, "/landing");
  EXPECT_EQ(api.lastRequest().header("authorization"), "Bearer secret");
}

// A redirect may move a request within its origin; a request with a body never leaves it, and no
// header of the caller's goes along to another origin.
TEST(Transport, RedirectsAcrossOriginsCarryNoBodyAndNoHeaders) {
  FakeServer api, other;
  other.route("GET", "/landing", Reply::json("{}"));
  other.route("POST", "/landing", Reply::json("{}"));
  api.route("POST", "/same", Reply::redirect("/landing", 307));
  api.route("POST", "/landing", Reply::json(R"({"here":true})"));
  api.route("GET", "/away", Reply::redirect(other.origin() + "/landing"));
  for (int status : {301, 302, 303, 307, 308})
    api.route("POST", "/post" + std::to_string(status), Reply::redirect(other.origin() + "/landing", status));

  HttpRequest same{api.origin() + "/same", "POST", std::string(R"({"password":"p"})"), {{"X-Reader-Day", "d"}}};
  EXPECT_EQ(Transport::shared().perform(same).body, R"({"here":true})");
  EXPECT_EQ(api.lastRequest().path, "/landing");
  EXPECT_EQ(api.lastRequest().body, R"({"password":"p"})") << "a 307 within the origin keeps the body";
  EXPECT_EQ(api.lastRequest().header("x-reader-day"), "d");

  for (int status : {301, 302, 303, 307, 308}) {
    HttpRequest post{api.origin() + "/post" + std::to_string(status),
                     "POST",
                     std::string(R"({"password":"p"})"),
                     {{"Content-Type", "application/json"}}};
    EXPECT_EQ(failureOf(post), Kind::redirectRefused) << status;
  }
  EXPECT_EQ(other.requestCount(), 0u) << "no body ever reaches another origin";

  HttpRequest away{api.origin() + "/away",
                   "GET",
                   std::nullopt,
                   {{"Authorization", "Bearer secret"}, {"X-Reader-Day", "2026-03-05"}, {"X-Other", "1"}}};
  EXPECT_EQ(Transport::shared().perform(away).status, 200);
  auto seen = other.lastRequest();
  EXPECT_FALSE(seen.hasHeader("authorization"));
  EXPECT_FALSE(seen.hasHeader("x-reader-day"));
  EXPECT_FALSE(seen.hasHeader("x-other"));
}

TEST(Transport, NoRedirectGoesFromHttpsToHttp) {
  test::TestCertificates certs;
  FakeServer secure(FakeServer::Options{true, certs.certFile(), certs.keyFile()});
  FakeServer plain;
  plain.route("GET", "/landing", Reply::json("{}"));
  secure.route("GET", "/down", Reply::redirect(plain.origin() + "/landing"));
  Transport::shared().setLoopbackCAFile(certs.caFile());
  EXPECT_EQ(failureOf({secure.origin() + "/down"}), Kind::redirectRefused);
  Transport::shared().setLoopbackCAFile("");
  EXPECT_EQ(plain.requestCount(), 0u);
}

// The test authority is trusted for loopback addresses only, hop by hop: a redirect to a name
// ("localhost", though it resolves to the loopback) meets the system's trust store.
TEST(Transport, TheTestAuthorityNeverFollowsARedirectAwayFromLoopback) {
  test::TestCertificates certs;
  FakeServer first(FakeServer::Options{true, certs.certFile(), certs.keyFile()});
  FakeServer named(FakeServer::Options{true, certs.certFile(), certs.keyFile()});
  named.route("GET", "/landing", Reply::json("{}"));
  first.route("GET", "/away", Reply::redirect("https://localhost:" + std::to_string(named.port()) + "/landing"));
  Transport::shared().setLoopbackCAFile(certs.caFile());
  EXPECT_EQ(failureOf({first.origin() + "/away"}), Kind::secureConnectionFailed);
  Transport::shared().setLoopbackCAFile("");
  EXPECT_EQ(named.requestCount(), 0u);
}

// Dot segments go out as they stand: whatever checked the path checked what is sent.
TEST(Transport, PathsAreSentAsGiven) {
  FakeServer server;
  Transport::shared().perform({server.origin() + "/media/../x/./y"});
  EXPECT_EQ(server.lastRequest().path, "/media/../x/./y");
}

std::string gzipped(const std::string& bytes) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The cap counts the bytes after decompression, and every request has one.
TEST(Transport, RepliesAreCappedAfterDecompression) {
  FakeServer server;
  Reply bomb = Reply::json(gzipped(std::string(HttpRequest::defaultMaxBodyBytes + 1, ' ')));
  bomb.headers.emplace_back("Content-Encoding", "gzip");
  server.route("GET", "/bomb", bomb);
  Reply small = Reply::json(gzipped(std::string(1000, ' ')));
  small.headers.emplace_back("Content-Encoding", "gzip");
  server.route("GET", "/small", small);

  HttpRequest capped{server.origin() + "/small"};
  capped.maxBodyBytes = 999;
  EXPECT_EQ(failureOf(capped), Kind::tooLarge);
  capped.maxBodyBytes = 1000;
  EXPECT_EQ(Transport::shared().perform(capped).body.size(), 1000u);
  EXPECT_EQ(failureOf({server.origin() + "/bomb"}), Kind::tooLarge) << "the default cap applies";
}

// Of an answer other than 2xx only the start is read (the message is all anyone uses): however
// long its body, the caller gets the status and the first bytes, counted after decompression. A 2xx
// body is read whole.
TEST(Transport, OnlyTheStartOfAnErrorAnswerIsRead) {
  FakeServer server;
  std::string big(8u << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  const std::string keptOfBig = big.substr(0, HttpResponse::maxErrorBodyBytes);
  const std::string exact(HttpResponse::maxErrorBodyBytes, 'x');
  Reply zipped = Reply::text(gzipped(big), 502);
  zipped.headers.emplace_back("Content-Encoding", "gzip");
  server.route("GET", "/zipped", zipped);
  server.route("GET", "/big", Reply::text(big, 500));
  server.route("GET", "/exact", Reply::text(exact, 404));
  server.route("GET", "/ok", Reply::text(big, 200, "application/octet-stream"));
  struct Case {
    const char* path;
    long status;
    const std::string& body;
  } cases[] = {{"/big", 500, keptOfBig}, {"/zipped", 502, keptOfBig}, {"/exact", 404, exact}, {"/ok", 200, big}};
  for (const Case& c : cases) {
    HttpResponse response = Transport::shared().perform({server.origin() + c.path});
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_EQ(response.body.size(), c.body.size()) << c.path;
    EXPECT_TRUE(response.body == c.body) << c.path;
  }
  Transport::shared().perform({server.origin() + "/big"});
  EXPECT_EQ(Transport::shared().perform({server.origin() + "/exact"}).body, exact)
      << "the connection after a cut answer is not taken up where it stopped";
}

TEST(Transport, RedirectsToOtherSchemesAreRefused) {
  FakeServer api;
  api.route("GET", "/file", Reply::redirect("file:///etc/passwd"));
  Kind kind = failureOf({api.origin() + "/file"});
  EXPECT_NE(kind, Kind::other);
  EXPECT_EQ(kind, Kind::badURL);
}

// A kept connection that dies once the server has read a request, before any answer: curl sends a request
// again on a fresh connection when the one it reused dies that way. A read goes again and is answered; a
// request that changes the server goes out once, over plain HTTP/1.1 and TLS alike, and fails. When its
// whole body went out the server may have acted on it, which only the caller can ask.
TEST(Transport, ARequestThatChangesTheServerGoesOutOnceWhenItsKeptConnectionDiesUnanswered) {
  struct Case {
    const char* method;
    std::optional<std::string> body;
    bool goesAgain;
  };
  const Case cases[] = {{"GET", std::nullopt, true},
                        {"POST", std::string(300'000, 'd'), false},
                        {"POST", std::string(R"({"to":"me"})"), false},
                        {"POST", std::nullopt, false},
                        {"PUT", std::string(R"({"a":1})"), false},
                        {"DELETE", std::nullopt, false}};
  test::TestCertificates certs;
  Transport::shared().setLoopbackCAFile(certs.caFile());
  for (const bool tls : {false, true}) {
    FakeServer server = tls ? FakeServer(FakeServer::Options{true, certs.certFile(), certs.keyFile()}) : FakeServer();
    server.route("GET", "/warm", Reply::json("{}"));
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) server.route(method, "/act", Reply::json("{}", 201));
    test::CuttingRelay relay(server.port());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.method) + (tls ? " over TLS, " : " over plain HTTP, ") +
                   std::to_string(c.body.value_or("").size()) + " bytes");
      ASSERT_EQ(Transport::shared().perform({relay.origin(tls) + "/warm"}).status, 200);
      server.clearRequests();
      relay.cutAtNextAnswer();
      HttpRequest request{relay.origin(tls) + "/act", c.method, c.body, {{"Content-Type", "application/json"}}};
      if (c.goesAgain) {
        EXPECT_EQ(Transport::shared().perform(request).status, 201);
        EXPECT_EQ(server.requestCount(), 2u);
      } else {
        try {
          Transport::shared().perform(request);
          ADD_FAILURE() << "the request did not fail";
        } catch (const TransportError& e) {
          EXPECT_EQ(e.kind(), Kind::connectionLost);
          EXPECT_EQ(e.outcomeUnknown(), c.body.has_value());
        }
        ASSERT_EQ(server.requestCount(), 1u) << "the server read it more than once";
        EXPECT_EQ(server.lastRequest().body, c.body.value_or(""));
      }
      EXPECT_EQ(relay.cuts(), &c - cases + 1);
    }
  }
  Transport::shared().setLoopbackCAFile("");
}

// A server that answers a read on a connection it keeps open, then closes that connection `closeAfter` later
// while it lies idle, reading nothing more; it answers anything else and closes. It counts the requests
// other than reads it has read whole, by their body.
class IdleClosingServer {
 public:
  IdleClosingServer() : listener_(test::listenOnLoopback()), thread_([this] { serve(); }) {}
  ~IdleClosingServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_.fd);
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(listener_.port); }
  std::atomic<int> closeAfterMicroseconds{0};
  std::size_t taken(const std::string& body) const {
    std::lock_guard lk(m_);
    return static_cast<std::size_t>(std::count(taken_.begin(), taken_.end(), body));
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_.fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string data;
      char buffer[4096];
      std::size_t headEnd = std::string::npos, length = 0;
      while (headEnd == std::string::npos || data.size() < headEnd + 4 + length) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
          const std::size_t at = data.find("Content-Length: ");
          length = at < headEnd ? std::strtoul(data.c_str() + at + 16, nullptr, 10) : 0;
        }
      }
      if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) {
        const bool read = data.rfind("GET ", 0) == 0;
        if (!read) {
          std::lock_guard lk(m_);
          taken_.push_back(data.substr(headEnd + 4, length));
        }
        const std::string answer = read ? "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"
                                        : "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
        ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
        if (read) std::this_thread::sleep_for(std::chrono::microseconds(closeAfterMicroseconds.load()));
      }
      ::close(c);
    }
  }
  test::LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  mutable std::mutex m_;
  std::vector<std::string> taken_;
  std::thread thread_;
};

// A kept connection closed by its server while it lies idle, just as a request other than a read goes out on
// it, over and over at close times around the moment the request leaves. Whichever comes first, the close or
// the request, the server never takes a request twice, and one that is answered was taken once.
TEST(Transport, AKeptConnectionClosedWhileIdleNeverGetsARequestTakenTwice) {
  IdleClosingServer server;
  int answered = 0, lost = 0;
  for (int i = 0; i < 300; ++i) {
    server.closeAfterMicroseconds = (i % 30) * 20;
    ASSERT_EQ(Transport::shared().perform({server.origin() + "/warm"}).status, 200);
    const std::string body = "copy " + std::to_string(i);
    try {
      EXPECT_EQ(Transport::shared().perform({server.origin() + "/act", "POST", body}).status, 201);
      ++answered;
      EXPECT_EQ(server.taken(body), 1u) << "answered, yet taken " << server.taken(body) << " times";
    } catch (const TransportError& e) {
      ++lost;
      EXPECT_EQ(e.kind(), Kind::connectionLost);
      EXPECT_LE(server.taken(body), 1u);
    }
  }
  RecordProperty("answered", answered);
  RecordProperty("lost", lost);
}

TEST(Transport, TlsWithTheLoopbackTestAuthority) {
  test::TestCertificates certs;
  FakeServer server(FakeServer::Options{true, certs.certFile(), certs.keyFile()});
  server.route("GET", "/secure", Reply::json(R"({"tls":true})"));
  HttpRequest request{server.origin() + "/secure"};

  Transport::shared().setLoopbackCAFile("");
  EXPECT_EQ(failureOf(request), Kind::secureConnectionFailed) << "the test CA is not trusted by default";

  Transport::shared().setLoopbackCAFile(certs.caFile());
  EXPECT_EQ(Transport::shared().perform(request).body, R"({"tls":true})");
  Transport::shared().setLoopbackCAFile("");
}

// Over TLS a body goes to the connection a piece at a time, its size declared in its head: it arrives byte
// for byte, whole and once, over HTTP/1.1 and over HTTP/2 (through a front), large (many pieces, the last
// one short), small or empty, whatever the method.
TEST(Transport, BodiesOverTlsArriveByteForByte) {
  std::string large(100'003, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  struct Case {
    const char* method;
    std::optional<std::string> body;
  };
  const Case cases[] = {{"POST", large}, {"PUT", std::string(R"({"a":1})")}, {"PATCH", large}, {"POST", std::nullopt}};
  auto sendAll = [&](FakeServer& server, const std::string& origin, bool http2) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.method) + (http2 ? " over HTTP/2, " : " over HTTP/1.1, ") +
                   std::to_string(c.body.value_or("").size()) + " bytes");
      server.clearRequests();
      HttpRequest request{origin + "/body", c.method, c.body, {{"Content-Type", "application/octet-stream"}}};
      EXPECT_EQ(Transport::shared().perform(request).status, 201);
      ASSERT_EQ(server.requestCount(), 1u);
      const test::RecordedRequest seen = server.lastRequest();
      EXPECT_EQ(seen.method, c.method);
      EXPECT_TRUE(seen.body == c.body.value_or("")) << seen.body.size() << " bytes arrived";
      if (!http2) {
        EXPECT_EQ(seen.header("content-length"), std::to_string(c.body.value_or("").size()));
        EXPECT_FALSE(seen.hasHeader("transfer-encoding"));
      }
    }
  };
  {
    test::TestCertificates certs;
    FakeServer server(FakeServer::Options{true, certs.certFile(), certs.keyFile()});
    for (const char* method : {"POST", "PUT", "PATCH"}) server.route(method, "/body", Reply::json("{}", 201));
    Transport::shared().setLoopbackCAFile(certs.caFile());
    sendAll(server, server.origin(), false);
    Transport::shared().setLoopbackCAFile("");
  }
  if (test::Http2Front::program().empty()) GTEST_SKIP() << "nghttpx is not installed (Debian package nghttp2-proxy)";
  FakeServer server;
  for (const char* method : {"POST", "PUT", "PATCH"}) server.route(method, "/body", Reply::json("{}", 201));
  test::Http2Front front(server.port());
  ASSERT_TRUE(front.ok()) << front.whyNot();
  sendAll(server, front.origin(), true);
}

}  // namespace
}  // namespace wendlow
