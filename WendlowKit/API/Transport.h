#pragma once
// The process's one HTTP transport: libcurl driven by a single transport thread. The library is
// loaded and the thread started on the first request; without the library every request fails with
// libraryMissing.
//
// All connections live in one multi handle on that thread, so concurrent requests from any
// number of calling threads reuse keep-alive connections and multiplex over HTTP/2 where the
// server offers it; TLS sessions and DNS answers are kept in a share handle. Callers block in
// perform() until their transfer ends. A transfer fails with timedOut when no byte has moved for the
// idle time-out, and when it moves too little for too long (LeastProgress below): bytes that keep
// trickling in or out do not keep a request alive, but one that keeps moving at a modest rate is
// never cut off, however long it takes. A body's byte has moved once the far end has received it:
// what waits in this side's send buffer, or is on its way unacknowledged, has not. On a connection
// several requests share at once (HTTP/2) the far end's acknowledgements do not say whose bytes they
// took: a request whose body is on its way moves while the connection's far end takes bytes in, its own
// or those it waits behind. A body that fails while some of it may still be on its way, or waits unsent,
// ends its connection with a reset (what has not left never does; the connection's other requests fail
// with it). One that fails after the whole of it has left this machine may have reached the far end
// whole: nothing calls it back, and its error says so (TransportError::outcomeUnknown).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wendlow {

/// A failure below HTTP: the request got no usable answer.
class TransportError : public std::exception {
 public:
  enum class Kind {
    notConnected,            // no network at all
    connectionLost,          // the connection dropped mid-way
    timedOut,                // nothing moved for the idle time-out, or too little over the progress window
    cancelled,               // the caller cancelled
    cannotFindHost,          // name lookup failed
    cannotConnectToHost,     // refused or unreachable host
    secureConnectionFailed,  // TLS handshake or certificate failure
    badURL,                  // not an http(s) URL the transport accepts
    tooManyRedirects,
    tooLarge,         // the answer is longer than the caller allows
    redirectRefused,  // a redirect to http from https, or away from the origin for a request other than GET
    other,
  };
  explicit TransportError(Kind kind);
  /// The network library could not be loaded (kind `other`): no request can be sent.
  static TransportError libraryMissing();
  Kind kind() const noexcept { return kind_; }
  /// A fixed text per kind; never carries URLs, headers or bodies.
  const char* what() const noexcept override;
  /// True when the request failed after the whole of its body had left this machine: the far end may
  /// have it whole, and may have acted on it, though no answer came. Whether it did can only be asked.
  bool outcomeUnknown() const noexcept { return outcomeUnknown_; }
  TransportError& setOutcomeUnknown(bool unknown) noexcept {
    outcomeUnknown_ = unknown;
    return *this;
  }

 private:
  Kind kind_;
  bool outcomeUnknown_ = false;
  const char* text_ = nullptr;  // a fixed text in place of the kind's own
};

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  std::optional<std::string> body;
  std::vector<std::pair<std::string, std::string>> headers;
  /// Idle time-out in seconds: connect time-out, and the longest stretch without any byte moving: an
  /// answer's byte arriving, or a body's byte received by the far end. It also sets the window of the
  /// request's least progress (LeastProgress).
  double timeoutSeconds = 60;
  /// False: a 3xx answer is the final answer, its Location is not fetched.
  bool followRedirects = true;
  /// The most redirects followed before the transfer fails with tooManyRedirects.
  long maxRedirects = 10;
  /// True: a redirect is followed only to an https address.
  bool redirectsHttpsOnly = false;
  /// The longest answer body accepted, counted after decompression. Every request has a cap;
  /// 0 stands for the default.
  static constexpr std::size_t defaultMaxBodyBytes = 64u << 20;
  std::size_t maxBodyBytes = defaultMaxBodyBytes;
  /// When set, the body of a 2xx answer goes here chunk by chunk as it arrives (on the transport's
  /// thread) instead of into HttpResponse::body, still within `maxBodyBytes`; returning false ends
  /// the transfer with an error. Other answers' bodies go to HttpResponse::body as usual (their
  /// first HttpResponse::maxErrorBodyBytes only).
  std::function<bool(std::string_view chunk)> bodySink;
};

/// The least progress a request must make: `bytesPerSecond` over each window of `windowInIdleTimeOuts`
/// idle time-outs, counting the answer's bytes as they arrive and the body's bytes as the far end
/// receives them (not as they go into this side's send buffer), every redirect hop together, and a
/// body sent again to the next hop only for what goes beyond what an earlier hop received. The first
/// window begins when the request's first byte moves (until then only the idle time-out runs: a body
/// whose bytes wait behind others' in a slow link's queue has not begun to move), and a window begins
/// again each time that many bytes have moved since the last one began; a window that passes with fewer
/// ends the request with timedOut. So a trickle ends within one window of its first byte (two minutes at
/// a 60-second idle time-out), and a transfer that keeps moving at twice that rate or more is never cut
/// off, even after a wait for its answer as long as the idle time-out.
class LeastProgress {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::uint64_t bytesPerSecond = 1024;
  static constexpr int windowInIdleTimeOuts = 2;

  LeastProgress(std::chrono::milliseconds idle, Clock::time_point start);
  /// `bytes` more have moved, either way, by `now`.
  void moved(std::uint64_t bytes, Clock::time_point now);
  /// When the request fails unless the rest of the window's bytes move before then: never while nothing
  /// has moved yet.
  Clock::time_point expiry() const { return running_ ? since_ + window_ : Clock::time_point::max(); }

 private:
  std::chrono::milliseconds window_;
  std::uint64_t needed_;  // bytes per window
  Clock::time_point since_;
  bool running_ = false;     // a byte has moved
  std::uint64_t moved_ = 0;  // since `since_`
};

struct HttpResponse {
  /// Of an answer other than 2xx only this much of the body is read, for its message: the rest is
  /// never received, and the transfer ends there (its connection is not kept).
  static constexpr std::size_t maxErrorBodyBytes = 64u << 10;
  long status = 0;
  std::string body;
};

namespace detail {
struct RequestProgress;  // a request's progress over its hops (Transport.cpp)
}

class Transport {
 public:
  static Transport& shared();

  /// Sends the request and waits for the answer. Throws TransportError. A request other than GET or
  /// HEAD goes out once: when the kept connection it went out on dies before any answer, it goes again on
  /// another only if the far end took none of its bytes (a connection its server had closed while idle);
  /// otherwise it fails with connectionLost, and its outcome is unknown once the far end may have taken
  /// the whole of its body. A read may go again. Redirects are
  /// followed here, hop by hop (at most `maxRedirects`): only to http and https, never from https to http, never
  /// away from the request's origin for a request other than GET (its body stays where it was sent),
  /// and once a hop leaves the origin none of the request's headers goes along. 301 and 302 after
  /// a POST, and 303, continue as GET. A stop request on `stop` cancels the transfer.
  HttpResponse perform(const HttpRequest& request, std::stop_token stop = {});

  /// Tests and local runs only: a CA file trusted in place of the system's for loopback hosts
  /// (127.0.0.0/8, [::1]). Other hosts always use the system trust store. Empty clears it.
  void setLoopbackCAFile(std::string path);

  /// TCP connections the transport has opened so far (for benchmarks and tests).
  long connectionsOpened() const;
  /// How many times the transport thread has come out of its wait so far (for benchmarks and tests):
  /// with no transfer in flight it waits for new work or for curl's own timer, never on a clock of its own.
  std::uint64_t loopWakeups() const;

  /// Ends every transfer in flight as cancelled and refuses new ones from now on. For the end of the
  /// process: the threads waiting on transfers return at once and can be drained before the
  /// transport is destroyed.
  void shutdown();

  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;
  ~Transport();

 private:
  Transport();
  // One hop. `progress` is the request's: carried into the hop when set, and left as the hop ends.
  HttpResponse performOnce(const HttpRequest& request, std::stop_token stop, std::string& location,
                           std::optional<detail::RequestProgress>& progress);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wendlow
