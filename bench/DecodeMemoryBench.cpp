// Peak heap memory while decoding a 50 MB "me/trips" reply, against the heap the decoded records
// hold afterwards. Every allocation of this program goes through the counting operators below, so
// the figures include the parser's own memory (documents, arenas, stacks) and nothing of the
// process's code or stack.
//   peak_MB     highest heap in use during the decode, above what was in use before it
//   records_MB  heap the records hold once the decode has returned
//   peak_ratio  peak_MB / records_MB (target: at most 1.2)

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <simdjson.h>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/TripList.h"
#include "support/SampleAccount.h"

namespace {

std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> highWater{0};

void* counted(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  std::size_t now = inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t high = highWater.load(std::memory_order_relaxed);
  while (now > high && !highWater.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
  return p;
}

void* countedAligned(std::size_t size, std::align_val_t align) {
  void* p = std::aligned_alloc(static_cast<std::size_t>(align),
                               (size + static_cast<std::size_t>(align) - 1) & ~(static_cast<std::size_t>(align) - 1));
  if (!p) throw std::bad_alloc();
  std::size_t now = inUse.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  std::size_t high = highWater.load(std::memory_order_relaxed);
  while (now > high && !highWater.compare_exchange_weak(high, now, std::memory_order_relaxed)) {
  }
  return p;
}

void released(void* p) {
  if (!p) return;
  inUse.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* p) noexcept { released(p); }
void operator delete[](void* p) noexcept { released(p); }
void operator delete(void* p, std::size_t) noexcept { released(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { released(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { released(p); }
void* operator new(std::size_t size, std::align_val_t align) { return countedAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return countedAligned(size, align); }
void operator delete(void* p, std::align_val_t) noexcept { released(p); }
void operator delete[](void* p, std::align_val_t) noexcept { released(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { released(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { released(p); }
void operator delete[](void* p, std::size_t) noexcept { released(p); }

namespace {

using namespace wendlow;

// A trips reply of at least 50 MB: the sample account's trips, repeated under fresh ids.
const std::string& bigTripsReply() {
  static const std::string text = [] {
    testing::SampleAccountOptions options;
    options.itemsPerTrip = 1;
    const TripsResponse sample = decodeJson<TripsResponse>(testing::makeSampleAccount(options).tripsText);
    TripsResponse big = sample;
    std::string sized = encodeJson(big);
    for (int round = 0; sized.size() < 50'000'000; ++round) {
      for (const TripSummary& t : sample.trips) {
        big.trips.push_back(t);
        big.trips.back().uuid += "-" + std::to_string(round);
      }
      for (const TripSummary& t : sample.past) {
        big.past.push_back(t);
        big.past.back().uuid += "-" + std::to_string(round);
      }
      if (round % 16 == 15) sized = encodeJson(big);
    }
    return encodeJson(big);
  }();
  return text;
}

template <class Decode>
void tripsReplyPeak(benchmark::State& state, Decode decode) {
  const std::string& text = bigTripsReply();
  double peak = 0, records = 0;
  std::size_t count = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = inUse.load();
    highWater.store(before);
    state.ResumeTiming();
    auto reply = std::make_unique<TripsResponse>(decode(text));
    state.PauseTiming();
    peak = static_cast<double>(highWater.load() - before);
    records = static_cast<double>(inUse.load() - before);
    count = reply->trips.size() + reply->past.size();
    reply.reset();
    state.ResumeTiming();
  }
  state.counters["reply_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["records_MB"] = records / 1e6;
  state.counters["peak_ratio"] = records > 0 ? peak / records : 0;
  state.SetLabel(std::to_string(count) + " trips");
}

// The decode the app performs: one pass over the text straight into records.
void BM_TripsReplyPeak(benchmark::State& state) { tripsReplyPeak(state, decodeJson<TripsResponse>); }

// The coding layer's document path: a Boost.JSON document in an arena, walked into records. Its
// records must encode to the same text.
TripsResponse viaDocument(std::string_view text) {
  json::monotonic_resource arena;
  return decodeValue<TripsResponse>(parseJson(text, &arena));
}

void BM_TripsReplyViaDocumentPeak(benchmark::State& state) {
  if (encodeJson(viaDocument(bigTripsReply())) != encodeJson(decodeJson<TripsResponse>(bigTripsReply()))) {
    state.SkipWithError("the two paths disagree");
    return;
  }
  tripsReplyPeak(state, viaDocument);
}

// simdjson's document of the same reply: the time and memory floor of a full validating parse.
void BM_TripsReplySimdjsonDom(benchmark::State& state) {
  const std::string& text = bigTripsReply();
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = inUse.load();
    highWater.store(before);
    state.ResumeTiming();
    {
      simdjson::dom::parser parser;
      simdjson::dom::element doc;
      if (parser.parse(text).get(doc)) state.SkipWithError("simdjson refused the reply");
      benchmark::DoNotOptimize(doc);
    }
    peak = static_cast<double>(highWater.load() - before);
  }
  state.counters["peak_MB"] = peak / 1e6;
}

// The same reply parsed into a Boost.JSON document only: the memory of the document alone.
void BM_TripsReplyDocument(benchmark::State& state) {
  const std::string& text = bigTripsReply();
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::size_t before = inUse.load();
    highWater.store(before);
    state.ResumeTiming();
    {
      json::monotonic_resource arena;
      json::value v = parseJson(text, &arena);
      benchmark::DoNotOptimize(v);
    }
    peak = static_cast<double>(highWater.load() - before);
  }
  state.counters["reply_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
}

}  // namespace

BENCHMARK(BM_TripsReplyPeak)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TripsReplyViaDocumentPeak)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TripsReplySimdjsonDom)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TripsReplyDocument)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
