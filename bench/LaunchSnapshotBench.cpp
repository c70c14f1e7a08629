// Reading the launch snapshot of a 300-trip account: the typed decode that launch performs, against
// Boost.JSON's raw parse of the same bytes.

#include <benchmark/benchmark.h>

#include <string>

#include "WendlowKit/Core/LaunchSnapshot.h"

namespace {

std::string item(int trip, int seq) {
  std::string id = std::to_string(trip) + "-" + std::to_string(seq);
  return R"({"kind":")" + std::string(seq % 3 == 0 ? "flight" : "activity") + R"(","objUuid":"obj-)" + id +
         R"(","seq":)" + std::to_string(seq) + R"(,"title":"UA 12)" + std::to_string(seq) +
         R"( SFO to JFK","sub":"Terminal 3","startEpoch":1767250000000,"startLocalTime":"6:20 PM",)"
         R"("endLocalTime":"9:40 PM","dayISO":"2026-04-0)" +
         std::to_string(1 + seq % 9) +
         R"(","location":"San Francisco","confirmation":"ABC123","travelers":["Pat","Kim"],)"
         R"("details":[["Seat","12A"],["Gate","B7"]],"notes":""})";
}

std::string summary(int trip) {
  return R"({"uuid":"trip-)" + std::to_string(trip) + R"(","name":"Trip )" + std::to_string(trip) +
         R"(","start":"2026-04-01","end":"2026-04-09","location":"Lisbon","imageUrl":"","isPast":false,)"
         R"("travelers":["Pat","Kim"]})";
}

// The snapshot of an account with 300 upcoming trips, each cached in full with 12 items.
std::string sampleSnapshot() {
  std::string trips, details, savedAt;
  for (int t = 0; t < 300; ++t) {
    if (t) {
      trips += ",";
      details += ",";
      savedAt += ",";
    }
    trips += summary(t);
    std::string items;
    for (int s = 0; s < 12; ++s) items += (s ? "," : "") + item(t, s);
    details += R"("trip-)" + std::to_string(t) + R"(":{"uuid":"trip-)" + std::to_string(t) +
               R"(","name":"Trip","start":"2026-04-01","end":"2026-04-09","items":[)" + items + "]}";
    savedAt += R"("trip-)" + std::to_string(t) + R"(":"2026-03-05T12:00:00Z")";
  }
  return R"({"account":"acct-1","savedAt":"2026-03-05T12:00:00Z","todoBadge":3,"trips":{"trips":[)" + trips +
         R"(],"past":[]},"details":{)" + details + R"(},"detailsSavedAt":{)" + savedAt + "}}";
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
