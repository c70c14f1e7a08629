#pragma once
// The feedback server and the account server's struggle address on one loopback FakeServer, with
// scripted answers: each route answers from its queue of replies first, then with its default.
//
//   test::FakeFeedbackServer hub;                 // http; FakeFeedbackServer(true) for https
//   hub.script("/screenshot", {Reply::error(500, "x"), Reply::error(502, "y")});
//   Feedback::setOrigin(hub.origin());

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FakeServer.h"

namespace wendlow::test {

class FakeFeedbackServer {
 public:
  explicit FakeFeedbackServer(bool tls = false);

  /// The server's origin as a Url ("http(s)://127.0.0.1:<port>").
  Url origin() const;
  FakeServer& server() { return *server_; }

  /// Queues replies for a path ("/report", "/screenshot", "/rewards", "/diagnostics", "/api/app/struggle").
  void script(const std::string& path, std::vector<Reply> replies);
  /// The answer once the queue is empty.
  void setDefault(const std::string& path, Reply reply);
  /// Recorded requests to one path, in order.
  std::vector<RecordedRequest> requestsTo(const std::string& path) const;

  const TestCertificates* certificates() const { return certs_.get(); }

 private:
  Reply answer(const std::string& path);
  std::unique_ptr<TestCertificates> certs_;
  std::unique_ptr<FakeServer> server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<Reply>> queued_;
  std::map<std::string, Reply> defaults_;
};

}  // namespace wendlow::test
