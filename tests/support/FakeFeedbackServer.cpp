/*
 * Serves the feedback and struggle routes on one FakeServer, plain or over TLS with fresh test
 * certificates. Each route's handler calls answer(), which hands out the path's queued replies
 * first and then its default, under one mutex that script() and setDefault() share.
 */
#include "FakeFeedbackServer.h"

namespace wendlow::test {

FakeFeedbackServer::FakeFeedbackServer(bool tls) {
  if (tls) {
    certs_ = std::make_unique<TestCertificates>();
    server_ = std::make_unique<FakeServer>(FakeServer::Options{true, certs_->certFile(), certs_->keyFile()});
  } else {
    server_ = std::make_unique<FakeServer>();
  }
  // The defaults are set before routes are registered, so every path has a reply from the first
  // request on.
  defaults_["/report"] = Reply::json(R"({"code":"WL-7K2Q"})", 201);
  defaults_["/screenshot"] = Reply::json(R"({"id":"shot-1"})", 201);
  defaults_["/rewards"] = Reply::json(
      R"({"base_usd":15,"max_usd":60,"source":"server","copy":{"settings_line":"s","sheet_line":"Sheet line from the server.","confirm_bug":"Bug confirmed lands at","confirm_idea":"Idea built lands at"}})");
  defaults_["/diagnostics"] = Reply::json(R"({"code":"FB-1"})");
  defaults_["/api/app/struggle"] = Reply::json(R"({"ok":true})");
  for (const auto& [path, reply] : defaults_) {
    std::string p = path;
    // "/rewards" is the only GET route; every other default path is routed as POST. The path is
    // copied into the lambda because the structured binding ends with each loop pass.
    server_->route(p == "/rewards" ? "GET" : "POST", p, [this, p](const RecordedRequest&) { return answer(p); });
  }
}

Url FakeFeedbackServer::origin() const { return *Url::parse(server_->origin()); }

void FakeFeedbackServer::script(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  for (auto& r : replies) queued_[path].push_back(std::move(r));
}

void FakeFeedbackServer::setDefault(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  defaults_[path] = std::move(reply);
}

// A scripted reply is used once and popped, so script("/x", {a, b}) answers a, then b, then the
// default on every later call.
Reply FakeFeedbackServer::answer(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto& queue = queued_[path];
  if (!queue.empty()) {
    Reply r = std::move(queue.front());
    queue.pop_front();
    return r;
  }
  return defaults_[path];
}

std::vector<RecordedRequest> FakeFeedbackServer::requestsTo(const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (auto& r : server_->requests())
    if (r.path == path) out.push_back(r);
  return out;
}

}  // namespace wendlow::test
