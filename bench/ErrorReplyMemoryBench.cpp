// Memory of 20 refreshes whose seven requests the server all answers with an error (500), once with
// a short JSON body and once with an 8 MB one. Only the start of an error body is read, so both runs
// should hold about the same memory (target: within 10 MB). Each run is a fresh process of its own,
// forked before it has any thread, and the server runs in a third one, so that no run's figure holds
// the server's memory or the other run's.
//   short_MB, big_MB  the run's peak resident memory (VmHWM) above what it held before its first request
//   difference_MB     big_MB - short_MB

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/API/WLError.h"
#include "support/FakeServer.h"

namespace {

using wendlow::ApiPath;
using wendlow::WLClient;
using wendlow::test::FakeServer;
using wendlow::test::Reply;

constexpr int kRefreshes = 20;
constexpr std::size_t kBigBody = 8u << 20;

const std::array<ApiPath, 7> kRefreshPaths{ApiPath("me/trips"),      ApiPath("me/today"),      ApiPath("me"),
                                           ApiPath("me/workspace"),  ApiPath("me/view-prefs"), ApiPath("api/today"),
                                           ApiPath("api/todo/badge")};

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

bool writeAll(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

// The server: "/short/…" answers 500 with {"error":"…"}, "/big/…" with 8 MB of HTML. Runs until `hold`
// reaches end of file; its port goes out through `tell`.
[[noreturn]] void serve(int tell, int hold) {
  {
    FakeServer server;
    const std::string big = "<html><body>" + std::string(kBigBody - 26, 'x') + "</body></html>";
    server.setFallback([big](const wendlow::test::RecordedRequest& request) {
      if (request.path.rfind("/big/", 0) == 0) return Reply::text(big, 500);
      return Reply::error(500, "Something went wrong on our side.");
    });
    const int port = server.port();
    if (!writeAll(tell, &port, sizeof port)) ::_exit(1);
    char byte = 0;
    while (::read(hold, &byte, 1) > 0) {
    }
  }
  ::_exit(0);
}

// One run: 20 refreshes of seven parallel requests against `base`; the peak memory growth in kB.
[[noreturn]] void refresh(const std::string& origin, const std::string& prefix, int tell) {
  const long before = statusKiB("VmRSS");
  WLClient client(*wendlow::Url::parse(origin + prefix + "/wendlow/api/v1"), std::string("bench-token"));
  int errors = 0;
  for (int i = 0; i < kRefreshes; ++i) {
    std::vector<std::future<bool>> running;
    for (const auto& path : kRefreshPaths)
      running.push_back(std::async(std::launch::async, [&client, &path] {
        const bool root = path.startsWith("api/");
        try {
          benchmark::DoNotOptimize(client.send(root ? client.apiURL(path) : client.url(path), "GET", std::nullopt,
                                               root ? std::nullopt : std::optional<std::string>(path.text()), {}, 30));
        } catch (const wendlow::WLError& e) {
          return e.kind() == wendlow::WLError::Kind::server;
        } catch (...) {
        }
        return false;
      }));
    for (auto& f : running) errors += f.get() ? 1 : 0;
  }
  const long grown = statusKiB("VmHWM") - before;
  const long result[2] = {grown, errors};
  ::_exit(writeAll(tell, result, sizeof result) ? 0 : 1);
}

// Forks one run; its growth in kB, or -1 when it failed.
long measure(const std::string& origin, const std::string& prefix) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    refresh(origin, prefix, out[1]);
  }
  ::close(out[1]);
  long result[2] = {-1, 0};
  const bool read = pid > 0 && ::read(out[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
  ::close(out[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  if (!read || result[1] != kRefreshes * static_cast<long>(kRefreshPaths.size())) return -1;
  return result[0];
}

void BM_TwentyRefreshesOfErrors(benchmark::State& state) {
  int portPipe[2], holdPipe[2];
  if (::pipe(portPipe) != 0 || ::pipe(holdPipe) != 0) {
    state.SkipWithError("no pipe");
    return;
  }
  const pid_t server = ::fork();
  if (server == 0) {
    ::close(portPipe[0]);
    ::close(holdPipe[1]);
    serve(portPipe[1], holdPipe[0]);
  }
  ::close(portPipe[1]);
  ::close(holdPipe[0]);
  int port = 0;
  const bool started = server > 0 && ::read(portPipe[0], &port, sizeof port) == static_cast<ssize_t>(sizeof port);
  ::close(portPipe[0]);
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  long shortKiB = -1, bigKiB = -1;
  for (auto _ : state) {
    if (!started) break;
    shortKiB = measure(origin, "/short");
    bigKiB = measure(origin, "/big");
  }
  ::close(holdPipe[1]);
  if (server > 0) ::waitpid(server, nullptr, 0);
  if (shortKiB < 0 || bigKiB < 0) {
    state.SkipWithError("a run failed (every request should end in the server's error)");
    return;
  }
  state.counters["short_MB"] = static_cast<double>(shortKiB) / 1024;
  state.counters["big_MB"] = static_cast<double>(bigKiB) / 1024;
  state.counters["difference_MB"] = static_cast<double>(bigKiB - shortKiB) / 1024;
}

BENCHMARK(BM_TwentyRefreshesOfErrors)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
