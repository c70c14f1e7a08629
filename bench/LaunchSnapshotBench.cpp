// Reading the launch snapshot of the 300-trip sample account: the typed decode that launch performs,
// against Boost.JSON's raw parse of the same bytes.

#include <benchmark/benchmark.h>

#include <string>

#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "support/SampleAccount.h"

namespace {

// The snapshot file the app would write for the sample account: its trips answer, its profile and
// every trip cached in full.
std::string sampleSnapshot() {
  auto account = wendlow::testing::makeSampleAccount();
  wendlow::LaunchSnapshot s;
  s.account = "acct-sample";
  s.savedAt = std::chrono::system_clock::now();
  s.trips = wendlow::decodeJson<wendlow::TripsResponse>(account.tripsText);
  s.me = wendlow::decodeJson<wendlow::Me>(account.meText);
  s.todoBadge = 3;
  s.details.emplace();
  s.detailsSavedAt.emplace();
  for (const std::string& text : account.tripTexts) {
    auto trip = wendlow::decodeJson<wendlow::Trip>(text);
    (*s.detailsSavedAt)[trip.uuid] = s.savedAt;
    (*s.details)[trip.uuid] = std::move(trip);
  }
  return wendlow::encodeJson(s);
}

const std::string& snapshotBytes() {
  static const std::string bytes = sampleSnapshot();
  return bytes;
}

void BM_SnapshotDecode(benchmark::State& state) {
  const std::string& bytes = snapshotBytes();
  for (auto _ : state) {
    auto snapshot = wendlow::LaunchSnapshot::decode(bytes);
    if (!snapshot || snapshot->details->size() != 300) state.SkipWithError("the sample did not decode");
    benchmark::DoNotOptimize(snapshot);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_RawJsonParse(benchmark::State& state) {
  const std::string& bytes = snapshotBytes();
  for (auto _ : state) {
    boost::json::value v = boost::json::parse(bytes);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

BENCHMARK(BM_SnapshotDecode)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RawJsonParse)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
