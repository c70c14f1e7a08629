// Reading the launch snapshot of the 300-trip sample account: the typed decode that launch performs,
// against the quickest parses of the same bytes each reference library offers.
//   SnapshotDecode       typed decode into records (what launch does), records freed untimed
//   SnapshotDecodeViaDocument  the same records through a Boost.JSON document walked by decodeValue
//                        (the coding layer's document path), records freed untimed
//   SnapshotCopy         a copy of the decoded records: the allocation and copying any decode into
//                        these records does, with no parsing at all
//   BoostArenaParse      Boost.JSON document in one monotonic arena, freed at once
//   SimdjsonDomParse     simdjson's document, parser reused, input padded once outside the loop
//   BoostHandlerScan     Boost.JSON's basic_parser with handlers that keep nothing: the floor of a
//                        single-pass typed decode on that parser
//   SimdjsonOnDemandScan simdjson On-Demand visiting every value once: the floor of a single-pass
//                        typed decode on that API
// The reference parsers are in launch-snapshot/ReferenceParsers.cpp: they need none of the records,
// and the records none of their headers.
// Repetitions come from the command line (--benchmark_repetitions=9 --benchmark_report_aggregates_only).

#include <benchmark/benchmark.h>

#include <string>

#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "launch-snapshot/SnapshotBytes.h"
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

}  // namespace

const std::string& launchbench::snapshotBytes() {
  static const std::string bytes = sampleSnapshot();
  return bytes;
}

void launchbench::setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * snapshotBytes().size()));
  state.counters["MB"] = static_cast<double>(snapshotBytes().size()) / 1e6;
}

namespace {

using launchbench::setBytes;
using launchbench::snapshotBytes;

// The records are freed outside the timed region, as the parsers' documents are freed (or their
// parser reused) outside theirs: launch keeps the records. WithTeardown times the freeing too.
void BM_SnapshotDecode(benchmark::State& state) {
  const std::string& bytes = snapshotBytes();
  for (auto _ : state) {
    auto snapshot = wendlow::LaunchSnapshot::decode(bytes);
    if (!snapshot || snapshot->details->size() != 300) state.SkipWithError("the sample did not decode");
    benchmark::DoNotOptimize(snapshot);
    state.PauseTiming();
    snapshot.reset();
    state.ResumeTiming();
  }
  setBytes(state);
}

void BM_SnapshotDecodeViaDocument(benchmark::State& state) {
  const std::string& bytes = snapshotBytes();
  for (auto _ : state) {
    std::optional<wendlow::LaunchSnapshot> snapshot;
    {
      boost::json::monotonic_resource arena;
      snapshot = wendlow::decodeValue<wendlow::LaunchSnapshot>(wendlow::parseJson(bytes, &arena));
    }
    if (!snapshot || snapshot->details->size() != 300) state.SkipWithError("the sample did not decode");
    benchmark::DoNotOptimize(snapshot);
    state.PauseTiming();
    snapshot.reset();
    state.ResumeTiming();
  }
  setBytes(state);
}

void BM_SnapshotCopy(benchmark::State& state) {
  const auto decoded = wendlow::LaunchSnapshot::decode(snapshotBytes());
  if (!decoded) {
    state.SkipWithError("the sample did not decode");
    return;
  }
  for (auto _ : state) {
    auto snapshot = std::make_optional(*decoded);
    benchmark::DoNotOptimize(snapshot);
    state.PauseTiming();
    snapshot.reset();
    state.ResumeTiming();
  }
  setBytes(state);
}

void BM_SnapshotDecodeWithTeardown(benchmark::State& state) {
  const std::string& bytes = snapshotBytes();
  for (auto _ : state) {
    auto snapshot = wendlow::LaunchSnapshot::decode(bytes);
    if (!snapshot || snapshot->details->size() != 300) state.SkipWithError("the sample did not decode");
    benchmark::DoNotOptimize(snapshot);
  }
  setBytes(state);
}

}  // namespace

BENCHMARK(BM_SnapshotDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotDecodeViaDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotDecodeWithTeardown)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
