// Parsing, decoding and encoding a whole account of records, against Boost.JSON alone. Every
// benchmark covers the same documents: 300 trips of 40 items, the trip list, today, the account
// and the workspace.
//   Parse        (a) Boost.JSON parse of every reply
//   Decode       (b) parse + decode into records (DecodeWithTeardown: and free them)
//   Encode       (c) records back to JSON text
//   Serialize    (d) Boost.JSON serialising the parsed documents

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"
#include "WendlowKit/Model/Workspace.h"
#include "support/SampleAccount.h"

namespace wendlow {
namespace {

const testing::SampleAccount& account() {
  static const testing::SampleAccount a = testing::makeSampleAccount();
  return a;
}

std::vector<const std::string*> documents() {
  const auto& a = account();
  std::vector<const std::string*> out;
  for (const std::string& t : a.tripTexts) out.push_back(&t);
  out.push_back(&a.tripsText);
  out.push_back(&a.meText);
  out.push_back(&a.workspaceText);
  out.push_back(&a.todayText);
  return out;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(account().totalBytes()));
  state.counters["MB"] = static_cast<double>(account().totalBytes()) / 1e6;
}

struct Records {
  std::vector<Trip> trips;
  TripsResponse list;
  Me me;
  WorkspaceResponse workspace;
  TodayResponse today;
};

Records decodeAll() {
  const auto& a = account();
  Records r;
  r.trips.reserve(a.tripTexts.size());
  for (const std::string& t : a.tripTexts) r.trips.push_back(decodeJson<Trip>(t));
  r.list = decodeJson<TripsResponse>(a.tripsText);
  r.me = decodeJson<Me>(a.meText);
  r.workspace = decodeJson<WorkspaceResponse>(a.workspaceText);
  r.today = decodeJson<TodayResponse>(a.todayText);
  return r;
}

void Parse(benchmark::State& state) {
  const auto docs = documents();
  for (auto _ : state) {
    for (const std::string* t : docs) {
      json::monotonic_resource mr;
      json::value v = parseJson(*t, &mr);
      benchmark::DoNotOptimize(v);
    }
  }
  setBytes(state);
}

// The records of one pass are freed outside the timed region: the parse above frees its
// documents at once with its monotonic memory, so timing the teardown of the records here would
// compare unlike work. DecodeWithTeardown keeps it in.
void Decode(benchmark::State& state) {
  for (auto _ : state) {
    auto r = std::make_unique<Records>(decodeAll());
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    r.reset();
    state.ResumeTiming();
  }
  setBytes(state);
}

void DecodeWithTeardown(benchmark::State& state) {
  for (auto _ : state) {
    Records r = decodeAll();
    benchmark::DoNotOptimize(r);
  }
  setBytes(state);
}

void Encode(benchmark::State& state) {
  const Records records = decodeAll();
  for (auto _ : state) {
    for (const Trip& t : records.trips) {
      std::string text = encodeJson(t);
      benchmark::DoNotOptimize(text);
    }
    std::string list = encodeJson(records.list), me = encodeJson(records.me), workspace = encodeJson(records.workspace);
    benchmark::DoNotOptimize(list);
    benchmark::DoNotOptimize(me);
    benchmark::DoNotOptimize(workspace);
  }
  setBytes(state);
}

void Serialize(benchmark::State& state) {
  std::vector<json::value> parsed;
  for (const std::string* t : documents()) parsed.push_back(parseJson(*t));
  for (auto _ : state) {
    for (const json::value& v : parsed) {
      std::string text = json::serialize(v);
      benchmark::DoNotOptimize(text);
    }
  }
  setBytes(state);
}

BENCHMARK(Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeWithTeardown)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(Serialize)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wendlow

BENCHMARK_MAIN();
