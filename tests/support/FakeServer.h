#pragma once
// An in-process HTTP(S) server on 127.0.0.1 (port 0) standing in for the app API and the account
// server. Routes are (method, raw path) pairs; a path ending in "*" matches by prefix. Every
// request is recorded with its raw (still percent-encoded) path, query, headers and body.
//
//   test::FakeServer server;
//   server.route("GET", "/wendlow/api/v1/me", test::Reply::json(R"({"email":"a@b.c"})"));
//   WLClient client(server.apiBase(), "token");

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "WendlowKit/Coding/Url.h"

namespace wendlow::test {

/// One part of a multipart/form-data body, as the server parsed it.
struct FormPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string path;                                 // raw, percent-encoded as sent
  std::string query;                                // raw, without "?"; empty when none
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;                                 // empty for a multipart/form-data body: see `parts`
  std::vector<FormPart> parts;                      // the parts of a multipart/form-data body, in order
  std::string remoteAddress;
  int remotePort = 0;

  bool hasHeader(const std::string& name) const;
  /// The first value of a header (name in any case), or nothing.
  std::optional<std::string> header(const std::string& name) const;
  /// The first form part of that name, or nothing.
  std::optional<FormPart> part(const std::string& name) const;
};

/// The path a document upload for `tripId` (already percent-encoded) takes on the fake server.
inline std::string documentsPath(const std::string& tripId) { return "/wendlow/api/trip/" + tripId + "/documents"; }

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  /// Waits this long before answering (cut short when the server stops).
  std::chrono::milliseconds delay{0};
  /// Announces the whole body's length, sends only its first half, then closes the connection.
  bool dropMidBody = false;
  /// When set, the body goes out in six pieces with this pause before each one.
  std::chrono::milliseconds trickleInterval{0};
  /// When set, the body is ignored: 1 KiB pieces go out `streamPause` apart until this much time has
  /// passed since the first one, then the reply ends.
  std::chrono::milliseconds streamFor{0};
  std::chrono::milliseconds streamPause{5};

  static Reply json(std::string body, int status = 200);
  static Reply text(std::string body, int status, std::string contentType = "text/html");
  static Reply error(int status, std::string message);  // {"error": message}
  static Reply redirect(std::string location, int status = 302);
};

class FakeServer {
 public:
  struct Options {
    bool tls = false;
    std::string certFile;  // PEM, TLS only
    std::string keyFile;   // PEM, TLS only
    /// The longest wait for the next bytes of a request being read. A body that comes through a TLS
    /// front over a slow link arrives a TLS record at a time (16 KB take 8 s at 2 KiB a second).
    std::chrono::seconds readTimeout{5};
  };
  using Handler = std::function<Reply(const RecordedRequest&)>;

  FakeServer();
  /// `port` 0 picks a free port; the address is always 127.0.0.1.
  explicit FakeServer(Options options, int port = 0);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  /// "http://127.0.0.1:<port>" (https with TLS).
  std::string origin() const;
  /// The app API base on this server: origin + "/wendlow/api/v1".
  Url apiBase() const;

  void route(const std::string& method, const std::string& path, Handler handler);
  void route(const std::string& method, const std::string& path, Reply reply);
  /// Answers `method path` with `reply` only once the returned function is called (or after ten
  /// seconds), so that a test can look at a busy state without racing the reply.
  std::function<void()> holdReply(const std::string& method, const std::string& path, Reply reply);
  /// Answers requests that match no route (default: 404 {"error":"not found"}).
  void setFallback(Handler handler);
  /// Added before every reply (on top of a reply's own delay).
  void setLatency(std::chrono::milliseconds latency);

  std::vector<RecordedRequest> requests() const;
  std::size_t requestCount() const;
  /// The last recorded request; fails the test when there is none.
  RecordedRequest lastRequest() const;
  void clearRequests();
  /// Distinct TCP connections seen so far (by client address and port).
  std::size_t connectionCount() const;

 private:
  Reply dispatch(const RecordedRequest& request);
  void waitInterruptibly(std::chrono::milliseconds delay);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool tls_ = false;

  mutable std::mutex mutex_;
  std::condition_variable stopCv_;
  bool stopping_ = false;
  std::vector<std::pair<std::pair<std::string, std::string>, Handler>> routes_;
  Handler fallback_;
  std::chrono::milliseconds latency_{0};
  std::vector<RecordedRequest> requests_;
  std::set<std::pair<std::string, int>> connections_;
};

/// A throwaway CA and a server certificate for 127.0.0.1 signed by it, written as PEM files into
/// a fresh directory that is removed with the value.
class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;
  const std::string& caFile() const { return caFile_; }
  const std::string& certFile() const { return certFile_; }
  const std::string& keyFile() const { return keyFile_; }

 private:
  std::string dir_, caFile_, certFile_, keyFile_;
};

}  // namespace wendlow::test
