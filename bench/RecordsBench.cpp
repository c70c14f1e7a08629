// Parsing, decoding and encoding a whole account of records, against Boost.JSON alone.
//   Parse        Boost.JSON parse of every reply
//   Decode       parse + decode into records
//   Encode       records back to JSON text
//   Serialize    Boost.JSON serialising the parsed documents

#include <benchmark/benchmark.h>

#include <vector>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/Trip.h"
#include "support/SampleAccount.h"

namespace wendlow {
namespace {

const testing::SampleAccount& account() {
  static const testing::SampleAccount a = testing::makeSampleAccount();
  return a;
}

void setBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(account().totalBytes()));
}

void parseOne(const std::string& text) {
  json::monotonic_resource mr;
  json::value v = parseJson(text, &mr);
  benchmark::DoNotOptimize(v);
}

void Parse(benchmark::State& state) {
  const auto& a = account();
  for (auto _ : state) {
    for (const std::string& t : a.tripTexts) parseOne(t);
    parseOne(a.tripsText);
    parseOne(a.meText);
  }
  setBytes(state);
}

struct Records {
  std::vector<Trip> trips;
};

Records decodeAll() {
  const auto& a = account();
  Records r;
  r.trips.reserve(a.tripTexts.size());
  for (const std::string& t : a.tripTexts) r.trips.push_back(decodeJson<Trip>(t));
  return r;
}

void Decode(benchmark::State& state) {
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
  }
  setBytes(state);
}

void Serialize(benchmark::State& state) {
  const auto& a = account();
  std::vector<json::value> documents;
  for (const std::string& t : a.tripTexts) documents.push_back(parseJson(t));
  for (auto _ : state) {
    for (const json::value& v : documents) {
      std::string text = json::serialize(v);
      benchmark::DoNotOptimize(text);
    }
  }
  setBytes(state);
}

BENCHMARK(Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(Serialize)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace wendlow

BENCHMARK_MAIN();
