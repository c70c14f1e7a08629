#include "support/Http2Front.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "WendlowKit/API/Transport.h"
#include "support/FakeServer.h"
#include "support/Loopback.h"

extern char** environ;

namespace wendlow::test {

namespace {

// How long the front may take to answer its first request.
constexpr auto kStartBound = std::chrono::seconds(20);

// The certificate every front of the process serves, made on first use, and how many fronts are up.
const TestCertificates& certificates() {
  static const TestCertificates shared;
  return shared;
}
std::mutex liveMutex;
int live = 0;

}  // namespace

const std::string& Http2Front::caFile() { return certificates().caFile(); }

std::string Http2Front::program() {
  std::vector<std::string> folders;
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    for (std::size_t start = 0; start <= all.size();) {
      const std::size_t end = std::min(all.find(':', start), all.size());
      if (end > start) folders.push_back(all.substr(start, end - start));
      start = end + 1;
    }
  }
  folders.push_back("/usr/sbin");
  for (const std::string& folder : folders) {
    const std::string candidate = folder + "/nghttpx";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

Http2Front::Http2Front(int upstreamPort, Limits limits) {
  const std::string nghttpx = program();
  if (nghttpx.empty()) {
    whyNot_ = "nghttpx is not installed (Debian package nghttp2-proxy; scripts/install-deps installs it)";
    return;
  }
  {
    std::lock_guard lk(liveMutex);
    if (live++ == 0) Transport::shared().setLoopbackCAFile(caFile());
  }

  // The front takes over a socket that already listens (nghttpx's hand-over of listeners between its
  // generations), so its port is known and nobody else can take it meanwhile.
  const LoopbackListener listener = listenOnLoopback();
  port_ = listener.port;
  const std::string port = std::to_string(port_);
  std::vector<std::string> args = {
      nghttpx,
      "--conf=/dev/null",
      "--single-process",
      "--workers=1",
      "--no-ocsp",
      "--log-level=ERROR",
      "--frontend=127.0.0.1," + port,
      "--backend=127.0.0.1," + std::to_string(upstreamPort),
  };
  if (limits == Limits::raised)
    args.insert(args.end(), {
                                // Slow links make long requests: only the client's own time-outs may end them.
                                "--frontend-http2-read-timeout=10m",
                                "--frontend-read-timeout=10m",
                                "--frontend-write-timeout=10m",
                                "--stream-read-timeout=0",
                                "--stream-write-timeout=0",
                                "--backend-read-timeout=10m",
                                "--frontend-http2-settings-timeout=10m",
                                "--backend-write-timeout=10m",
                            });
  args.push_back(certificates().keyFile());
  args.push_back(certificates().certFile());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("NGHTTPX_ACCEPT_1=tcp," + std::to_string(listener.fd));
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // What it says goes to a file of its own, told when it does not start.
  char said[] = "/tmp/wendlow-nghttpx.XXXXXX";
  const int saidFd = ::mkstemp(said);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between the fork and the exec.
    ::fcntl(listener.fd, F_SETFD, 0);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    const int out = saidFd >= 0 ? saidFd : devNull;
    if (out >= 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(listener.fd);
  std::string output;
  auto readSaid = [&] {
    if (saidFd < 0) return;
    char buffer[4096];
    for (ssize_t n; (n = ::pread(saidFd, buffer, sizeof buffer, static_cast<off_t>(output.size()))) > 0;)
      output.append(buffer, static_cast<std::size_t>(n));
  };
  struct Remove {
    int fd;
    const char* path;
    ~Remove() {
      if (fd < 0) return;
      ::close(fd);
      ::unlink(path);
    }
  } removeSaid{saidFd, said};
  if (pid < 0) {
    whyNot_ = "could not start nghttpx";
    return;
  }
  pid_ = pid;

  // Ready once a request through it is answered (by the server behind it: any status will do).
  const auto giveUp = std::chrono::steady_clock::now() + kStartBound;
  for (;;) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      readSaid();
      whyNot_ = "nghttpx ended before it answered: " + output;
      return;
    }
    try {
      HttpRequest probe{origin() + "/"};
      probe.timeoutSeconds = 5;
      Transport::shared().perform(probe);
      ready_ = true;
      return;
    } catch (const TransportError&) {
    }
    if (std::chrono::steady_clock::now() > giveUp) {
      readSaid();
      whyNot_ = "nghttpx did not answer within its bound: " + output;
      return;  // the destructor ends it
    }
  }
}

Http2Front::~Http2Front() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (port_ == 0) return;  // never counted: nghttpx is missing
  std::lock_guard lk(liveMutex);
  if (--live == 0) Transport::shared().setLoopbackCAFile("");
}

std::string Http2Front::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

}  // namespace wendlow::test
