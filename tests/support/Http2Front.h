#pragma once
// A TLS front on 127.0.0.1 that speaks HTTP/2 (and HTTP/1.1 to clients that offer only that) to its
// clients and passes each request on to a plain HTTP server on another loopback port, as a real
// service's edge does: nghttpx (Debian's nghttp2-proxy) run as a child process, with a certificate
// for 127.0.0.1 signed by a throwaway authority made for it.
//
//   test::Http2Front front(server.port());
//   if (!front.ok()) GTEST_SKIP() << front.whyNot();
//   HttpRequest request{front.origin() + "/upload", "POST", body};

#include <sys/types.h>

#include <string>

namespace wendlow::test {

class Http2Front {
 public:
  /// Starts the front and waits (bounded) until it answers a request. While any front lives the
  /// transport trusts their authority for loopback hosts (Transport::setLoopbackCAFile); the fronts of
  /// a process share one certificate, so that several may run at once.
  /// `raised`: the front's time-outs are raised so far that only the client's own end a request over a
  /// slow link; `defaults`: none is set, the front runs with nghttpx's own, as a server run with its
  /// defaults does (among them 10 s for the client to acknowledge the front's settings).
  enum class Limits { raised, defaults };
  explicit Http2Front(int upstreamPort, Limits limits = Limits::raised);
  ~Http2Front();
  Http2Front(const Http2Front&) = delete;
  Http2Front& operator=(const Http2Front&) = delete;

  /// The front runs; otherwise `whyNot` says why (nghttpx missing, or it did not start).
  bool ok() const { return ready_; }
  const std::string& whyNot() const { return whyNot_; }
  int port() const { return port_; }
  /// "https://127.0.0.1:<port>".
  std::string origin() const;
  /// The authority that signed the front's certificate.
  static const std::string& caFile();

  /// The nghttpx program on this system (PATH, then /usr/sbin); empty when there is none.
  static std::string program();

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  int port_ = 0;
  std::string whyNot_;
};

}  // namespace wendlow::test
