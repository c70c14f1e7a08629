// The refresh's fan-out: seven parallel GETs against a loopback server that answers each request
// with its captured reply (tests/data) after 50 ms, against one GET. Parallel requests should cost about one round
// trip, and two rounds should open no more connections than requests were in flight.

#include <benchmark/benchmark.h>

#include <array>
#include <future>
#include <vector>

#include "WendlowKit/API/WLClient.h"
#include "support/FakeServer.h"
#include "support/Fixtures.h"

namespace {

using namespace std::chrono_literals;
using wendlow::ApiPath;
using wendlow::WLClient;
using wendlow::test::FakeServer;
using wendlow::test::Reply;

// The seven paths one refresh fans out to; BM_OneGet times only the first, "me/trips".
const std::array<ApiPath, 7> kRefreshPaths{ApiPath("me/trips"),      ApiPath("me/today"),      ApiPath("me"),
                                           ApiPath("me/workspace"),  ApiPath("me/view-prefs"), ApiPath("api/today"),
                                           ApiPath("api/todo/badge")};

std::unique_ptr<FakeServer> makeServer() {
  auto server = std::make_unique<FakeServer>();
  const std::string base = "/wendlow/api/v1/";
  // Paths under "api/" are served at "/wendlow/api/…" rather than under "v1/", matching get(),
  // which sends them through apiURL instead of url.
  for (const auto& [path, reply] : {std::pair{base + "me/trips", "me-trips.json"},
                                    {base + "me/today", "me-today.json"},
                                    {base + "me", "me.json"},
                                    {base + "me/workspace", "me-workspace.json"},
                                    {base + "me/view-prefs", "me-view-prefs.json"},
                                    {std::string("/wendlow/api/today"), "today-hub.json"},
                                    {std::string("/wendlow/api/todo/badge"), "todo-badge.json"}})
    server->route("GET", path, Reply::json(wendlow::test::fixture(reply)));
  // Any request with no route is answered with ok.json instead of being left unrouted.
  server->setFallback(
      [](const wendlow::test::RecordedRequest&) { return Reply::json(wendlow::test::fixture("ok.json")); });
  // Every reply is held 50 ms, so one GET costs about 50 ms, and seven that truly overlap should
  // cost about the same.
  server->setLatency(50ms);
  return server;
}

void get(const WLClient& client, const ApiPath& path) {
  // A path beginning "api/" goes to apiURL with no path text; any other goes to url(path) and also
  // passes its text.
  bool root = path.startsWith("api/");
  benchmark::DoNotOptimize(client.send(root ? client.apiURL(path) : client.url(path), "GET", std::nullopt,
                                       root ? std::nullopt : std::optional<std::string>(path.text()), {}, 30));
}

void fanOut(const WLClient& client) {
  std::vector<std::future<void>> running;
  // The lambda takes path and client by reference: path lives in kRefreshPaths, and fanOut waits
  // for every task before client can go out of scope.
  for (const auto& path : kRefreshPaths) running.push_back(std::async(std::launch::async, [&] { get(client, path); }));
  // The round's time is that of the slowest request, and get() rethrows anything a task threw.
  for (auto& f : running) f.get();
}

void BM_OneGet(benchmark::State& state) {
  auto server = makeServer();
  WLClient client(server->apiBase(), std::string("bench-token"));
  for (auto _ : state) get(client, kRefreshPaths[0]);
  state.counters["connections"] = static_cast<double>(server->connectionCount());
}

void BM_SevenParallelGets(benchmark::State& state) {
  auto server = makeServer();
  WLClient client(server->apiBase(), std::string("bench-token"));
  // Two untimed rounds first: with connections reused, the count after them should be no more than
  // seven.
  fanOut(client);
  fanOut(client);
  state.counters["connections_after_two_rounds"] = static_cast<double>(server->connectionCount());
  for (auto _ : state) fanOut(client);
  // This count and the request count include the two warm-up rounds.
  state.counters["connections"] = static_cast<double>(server->connectionCount());
  state.counters["requests"] = static_cast<double>(server->requestCount());
}

// Real time, because the cost is waiting on the server rather than CPU; 20 iterations in each of 5
// repetitions.
BENCHMARK(BM_OneGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5);
BENCHMARK(BM_SevenParallelGets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
