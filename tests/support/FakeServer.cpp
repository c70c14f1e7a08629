#include "support/FakeServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <thread>

namespace wendlow::test {

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Recorded header names are lower-cased when they are stored, so a lookup lowers the name to match
// in any case.
bool RecordedRequest::hasHeader(const std::string& name) const { return headers.count(lower(name)) > 0; }

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  auto it = headers.find(lower(name));
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

// Linear scan over the parts; returns a copy of the first part whose name matches exactly.
std::optional<FormPart> RecordedRequest::part(const std::string& name) const {
  for (const FormPart& p : parts)
    if (p.name == name) return p;
  return std::nullopt;
}

Reply Reply::json(std::string body, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply Reply::text(std::string body, int status, std::string contentType) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// Only double quotes and backslashes are escaped: a"b becomes {"error":"a\"b"}. Other characters
// pass through as they are.
Reply Reply::error(int status, std::string message) {
  std::string escaped;
  for (char c : message) {
    if (c == '"' || c == '\\') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return json("{\"error\":\"" + escaped + "\"}", status);
}

// The body stays empty. Because the status is not 204, the handler still sets that empty content
// with the default JSON content type.
Reply Reply::redirect(std::string location, int status) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// Keeps httplib types out of the header.
struct FakeServer::Impl {
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
};

FakeServer::FakeServer() : FakeServer(Options{}) {}

FakeServer::FakeServer(Options options, int port) : impl_(std::make_unique<Impl>()), tls_(options.tls) {
  if (options.tls) {
    impl_->server = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
  } else {
    impl_->server = std::make_unique<httplib::Server>();
  }
  httplib::Server& s = *impl_->server;
  // SSLServer reports itself as invalid when the PEM files cannot be loaded, so a bad certificate
  // path fails here rather than at the first request.
  if (!s.is_valid()) throw std::runtime_error("fake server: could not set up (certificate?)");
  // An open keep-alive connection holds a worker, so this pool of 48 bounds how many connections
  // are served at once.
  s.new_task_queue = [] { return new httplib::ThreadPool(48); };
  s.set_keep_alive_max_count(10000);
  s.set_tcp_nodelay(true);
  s.set_keep_alive_timeout(5);
  s.set_read_timeout(options.readTimeout);
  // Runs on pool threads, possibly several at once. The raw target is split at the first '?':
  // "/a%20b?x=1" gives the path "/a%20b" and the query "x=1".
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.method = req.method;
    std::string target = req.target;
    auto q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) r.query = target.substr(q + 1);
    for (const auto& [k, v] : req.headers) {
      std::string name = lower(k);
      // httplib adds these for its own bookkeeping; they were never on the wire.
      if (name == "remote_addr" || name == "remote_port" || name == "local_addr" || name == "local_port") continue;
      r.headers.emplace(name, v);
    }
    r.body = req.body;
    // httplib parses a multipart body into its files and keeps no body text; the map is ordered by
    // name, so the parts come back in the order their names sort.
    for (const auto& [name, file] : req.files)
      r.parts.push_back({file.name, file.filename, file.content_type, file.content});
    r.remoteAddress = req.remote_addr;
    r.remotePort = req.remote_port;
    {
      // The request is recorded before dispatch, so a handler that blocks (holdReply) is already
      // visible to requests(). The set counts a reused keep-alive connection, with its same
      // address and port, only once.
      std::lock_guard lk(mutex_);
      requests_.push_back(r);
      connections_.emplace(r.remoteAddress, r.remotePort);
    }
    // Dispatch runs outside the lock because handlers may call route() or requests(), which lock
    // the same non-recursive mutex.
    Reply reply = dispatch(r);
    std::chrono::milliseconds latency;
    {
      std::lock_guard lk(mutex_);
      latency = latency_;
    }
    // For example, a latency of 100 ms plus a reply delay of 50 ms waits 150 ms, or less if the
    // server stops.
    waitInterruptibly(latency + reply.delay);
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    if (reply.dropMidBody) {
      auto body = std::make_shared<std::string>(reply.body);
      // The full length is announced. The first call (offset 0) writes half, for example 5 of 10
      // bytes. The next call returns false and the connection ends early.
      res.set_content_provider(body->size(), reply.contentType, [body](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write(body->data(), body->size() / 2);
          return true;
        }
        return false;  // closes the connection short of the announced length
      });
    } else if (reply.streamFor.count() > 0) {
      // The deadline is fixed when the reply is set up. Each call writes 1 KiB and sleeps
      // streamPause, until a call at or after the deadline ends the chunked body.
      auto until = std::chrono::steady_clock::now() + reply.streamFor;
      auto pause = reply.streamPause;
      res.set_chunked_content_provider(reply.contentType, [this, until, pause](size_t, httplib::DataSink& sink) {
        if (std::chrono::steady_clock::now() >= until) {
          sink.done();
          return true;
        }
        static const std::string piece(1024, 'z');
        sink.write(piece.data(), piece.size());
        waitInterruptibly(pause);
        return true;
      });
    } else if (reply.trickleInterval.count() > 0) {
      auto body = std::make_shared<std::string>(reply.body);
      auto interval = reply.trickleInterval;
      res.set_content_provider(body->size(), reply.contentType,
                               [this, body, interval](size_t offset, size_t, httplib::DataSink& sink) {
                                 waitInterruptibly(interval);
                                 // The piece size is the size divided by six, rounded up, and at
                                 // least 1. A 12-byte body goes out as six 2-byte writes, each
                                 // after a pause of the interval. The last piece is clipped to
                                 // what remains after the offset.
                                 std::size_t piece = std::max<std::size_t>(1, (body->size() + 5) / 6);
                                 std::size_t n = std::min(piece, body->size() - offset);
                                 sink.write(body->data() + offset, n);
                                 return true;
                               });
    } else if (!reply.body.empty() || reply.status != 204) {
      res.set_content(reply.body, reply.contentType.c_str());
    }
  };
  // Every method and path reaches the same handler, and routing is left to dispatch().
  s.Get(".*", handle);
  s.Post(".*", handle);
  s.Put(".*", handle);
  s.Delete(".*", handle);
  s.Patch(".*", handle);
  s.Options(".*", handle);
  if (port == 0) {
    // bind_to_any_port returns -1 on failure, which the check below turns into an exception.
    port_ = s.bind_to_any_port("127.0.0.1");
  } else if (s.bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0) throw std::runtime_error("fake server: could not bind 127.0.0.1");
  // s refers into impl_, which outlives the thread because the destructor joins it first.
  impl_->thread = std::thread([&s] { s.listen_after_bind(); });
  // stop() does nothing until the loop runs; wait for it so that a destructor never misses it.
  while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {

// The server keeps each keep-alive connection open (and its worker thread waiting) until the
// client lets go; clients here pool their connections. Shutting down the accepted sockets of
// this server's port lets its workers end at once.
void shutDownAcceptedSockets(int port) {
  std::error_code ec;
  // Walks this process's open descriptors under Linux's /proc. The error code makes an unreadable
  // folder yield no entries instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (...) {
      continue;
    }
    sockaddr_storage local{}, peer{};
    socklen_t localLen = sizeof local, peerLen = sizeof peer;
    // getsockname fails on descriptors that are not sockets.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;  // the listener
    if (local.ss_family != AF_INET) continue;
    // Only sockets whose local port is the server's are shut. Client sockets in the same process
    // have that port as their peer and are left alone. shutdown, unlike close, leaves the
    // descriptor for httplib to close.
    if (ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != port) continue;
    ::shutdown(fd, SHUT_RDWR);
  }
}

}  // namespace

// Setting stopping_ first wakes workers sleeping in waitInterruptibly. Stopping the listener and
// shutting the accepted sockets then frees workers that are waiting on keep-alive reads, so the
// join can return.
FakeServer::~FakeServer() {
  {
    std::lock_guard lk(mutex_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  impl_->server->stop();
  shutDownAcceptedSockets(port_);
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

Url FakeServer::apiBase() const { return *Url::parse(origin() + "/wendlow/api/v1"); }

// An existing (method, path) entry keeps its place and only swaps its handler. Order matters to
// dispatch when prefix routes overlap.
void FakeServer::route(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lk(mutex_);
  for (auto& [key, h] : routes_) {
    if (key.first == method && key.second == path) {
      h = std::move(handler);
      return;
    }
  }
  routes_.push_back({{method, path}, std::move(handler)});
}

void FakeServer::route(const std::string& method, const std::string& path, Reply reply) {
  // Every request gets its own copy of the same reply.
  route(method, path, [reply](const RecordedRequest&) { return reply; });
}

void FakeServer::setFallback(Handler handler) {
  std::lock_guard lk(mutex_);
  fallback_ = std::move(handler);
}

void FakeServer::setLatency(std::chrono::milliseconds latency) {
  std::lock_guard lk(mutex_);
  latency_ = latency;
}

// An exact path match wins and stops the scan. Otherwise the earliest registered prefix route that
// matches is kept, so "/a*" added before "/a/b*" answers "/a/b/c". The handler is copied out under
// the lock and called after it is released.
Reply FakeServer::dispatch(const RecordedRequest& request) {
  Handler chosen;
  {
    std::lock_guard lk(mutex_);
    std::size_t bestPrefix = 0;
    for (const auto& [key, h] : routes_) {
      if (key.first != request.method) continue;
      const std::string& p = key.second;
      if (!p.empty() && p.back() == '*') {
        std::string prefix = p.substr(0, p.size() - 1);
        if (request.path.rfind(prefix, 0) == 0 && prefix.size() >= bestPrefix && !chosen) {
          chosen = h;
          bestPrefix = prefix.size();
        }
      } else if (p == request.path) {
        chosen = h;
        break;
      }
    }
    if (!chosen) chosen = fallback_;
  }
  // No route and no fallback give 404 with {"error":"not found"}.
  if (!chosen) return Reply::error(404, "not found");
  return chosen(request);
}

void FakeServer::waitInterruptibly(std::chrono::milliseconds delay) {
  // A zero or negative delay returns without taking the lock. The predicate makes a wait that
  // starts after shutdown return at once, and it covers spurious wakeups.
  if (delay.count() <= 0) return;
  std::unique_lock lk(mutex_);
  stopCv_.wait_for(lk, delay, [this] { return stopping_; });
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lk(mutex_);
  // Returns a snapshot copy, so later requests do not change a vector the caller holds.
  return requests_;
}

std::size_t FakeServer::requestCount() const {
  std::lock_guard lk(mutex_);
  return requests_.size();
}

RecordedRequest FakeServer::lastRequest() const {
  std::lock_guard lk(mutex_);
  if (requests_.empty()) throw std::runtime_error("fake server: no request was recorded");
  return requests_.back();
}

void FakeServer::clearRequests() {
  std::lock_guard lk(mutex_);
  // Only the recorded requests are cleared; connectionCount() keeps counting connections already
  // seen.
  requests_.clear();
}

std::size_t FakeServer::connectionCount() const {
  std::lock_guard lk(mutex_);
  return connections_.size();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Deleters that let unique_ptr free OpenSSL keys and certificates.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};

std::unique_ptr<EVP_PKEY, PkeyFree> newKey() {
  // Generates a P-256 elliptic-curve key.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("test certificates: key generation failed");
  return std::unique_ptr<EVP_PKEY, PkeyFree>(key);
}

std::unique_ptr<X509, X509Free> newCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                                        bool ca, long serial) {
  std::unique_ptr<X509, X509Free> cert(X509_new());
  // Version value 2 is X.509 v3, which the extensions below need. The validity runs from one hour
  // before now to seven days after.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // Without an issuer, the certificate names itself as issuer and is signed with its own key
  // below, which makes it self-signed.
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context's issuer is the certificate itself when self-signed, so the identifier extensions
  // resolve against the right certificate.
  X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  auto add = [&](int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("test certificates: extension failed");
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  };
  if (ca) {
    add(NID_basic_constraints, "critical,CA:TRUE");
    add(NID_key_usage, "critical,keyCertSign,cRLSign");
    add(NID_subject_key_identifier, "hash");
  } else {
    add(NID_basic_constraints, "critical,CA:FALSE");
    // Also valid for the name "localhost", which is not a loopback address to the transport: a test
    // can tell a hop that used the test authority from one that did not.
    add(NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add(NID_ext_key_usage, "serverAuth");
    // "keyid" copies the issuer's subject key identifier, which the CA certificate gets from the
    // hash extension above.
    add(NID_authority_key_identifier, "keyid");
  }
  if (!X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()))
    throw std::runtime_error("test certificates: signing failed");
  return cert;
}

// A non-null cert is written as a certificate, otherwise the key is written unencrypted. The file
// is closed before any failure is thrown.
void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("test certificates: cannot write a file");
  bool ok =
      cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  if (!ok) throw std::runtime_error("test certificates: PEM write failed");
}

}  // namespace

TestCertificates::TestCertificates() {
  std::string pattern = (std::filesystem::temp_directory_path() / "wl-certs.XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place with a unique directory name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("test certificates: mkdtemp failed");
  dir_ = pattern;
  caFile_ = dir_ + "/ca.pem";
  certFile_ = dir_ + "/server.pem";
  keyFile_ = dir_ + "/server-key.pem";
  auto caKey = newKey();
  auto caCert = newCert(caKey.get(), "Wendlow Test CA", nullptr, nullptr, true, 1);
  auto serverKey = newKey();
  // The server certificate gets serial 2 and is signed with the CA key. The CA gets serial 1 and
  // signs itself.
  auto serverCert = newCert(serverKey.get(), "127.0.0.1", caCert.get(), caKey.get(), false, 2);
  writePem(caFile_, caCert.get(), nullptr);
  writePem(certFile_, serverCert.get(), nullptr);
  writePem(keyFile_, nullptr, serverKey.get());
}

TestCertificates::~TestCertificates() {
  std::error_code ec;
  // Errors are caught in ec, so removal failures never throw from the destructor.
  std::filesystem::remove_all(dir_, ec);
}

// The returned function must be called at most once, because a second set_value throws
// std::future_error. Once it is called the future stays ready, so later requests are answered at
// once. If the function is destroyed uncalled, the promise breaks and waits also end at once.
// Otherwise each request waits up to ten seconds.
std::function<void()> FakeServer::holdReply(const std::string& method, const std::string& path, Reply reply) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  route(method, path, [released, reply](const RecordedRequest&) {
    released.wait_for(std::chrono::seconds(10));
    return reply;
  });
  return [release] { release->set_value(); };
}

}  // namespace wendlow::test
