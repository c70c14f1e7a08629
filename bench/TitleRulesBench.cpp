// The title rules on hostile titles: blanks then ")" for the room count (the input that made the
// pattern anchored at the end cost the square of the length), dashes and blanks for the "to book"
// note, and the check-in label and flight line patterns on long runs of blanks. Each at 20 KB, and
// the room-count pattern itself at 2 KB for comparison.
//   build/<preset>/bench/TitleRulesBench

#include <benchmark/benchmark.h>

#include <string>

#include "WendlowKit/Coding/EnrichText.h"
#include "WendlowKit/Enrichment/Enrich.h"
#include "WendlowKit/Model/TripItem.h"

namespace {

using namespace wendlow;

std::string blanksThenParen(std::size_t n) { return std::string(n, ' ') + ")"; }

void RoomCountScan(benchmark::State& state) {
  const std::string title = blanksThenParen(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TripItem::strippingRoomCount(title));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(title.size()));
}
BENCHMARK(RoomCountScan)->Arg(2000)->Arg(5000)->Arg(20000)->Arg(80000);

void RoomCountPattern(benchmark::State& state) {
  const std::string title = blanksThenParen(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(enrichtext::removeMatches(R"(\s*\(\s*\d+\s+[Rr]ooms?\s*\)\s*$)", title, false));
}
BENCHMARK(RoomCountPattern)->Arg(2000)->Unit(benchmark::kMillisecond);

void ToDoNoteScan(benchmark::State& state) {
  std::string title;
  for (int i = 0; i < 10000; ++i) title += " -";
  title += " TO";
  for (auto _ : state) benchmark::DoNotOptimize(enrichtext::beforeToDoNote(title));
}
BENCHMARK(ToDoNoteScan);

void CheckInLabel(benchmark::State& state) {
  const std::string title = "check" + std::string(20000, ' ') + "x";
  for (auto _ : state) benchmark::DoNotOptimize(Enrich::stayTitle(title));
}
BENCHMARK(CheckInLabel);

void FlightLine(benchmark::State& state) {
  TripItem item;
  item.kind = "flight";
  item.title = "UA 1" + std::string(20000, ' ') + "\xC2\xB7" + std::string(20000, ' ') + "SFO";
  for (auto _ : state) benchmark::DoNotOptimize(Enrich::flightRoute(item));
}
BENCHMARK(FlightLine);

void LeaveByLine(benchmark::State& state) {
  std::string line;
  for (int i = 0; i < 2222; ++i) line += "leave by ";
  line += std::string(20000, '1');
  for (auto _ : state)
    benchmark::DoNotOptimize(enrichtext::firstMatch(R"((?i)leave by ~?\s*([0-9:]+\s*[ap]m))", line, false));
}
BENCHMARK(LeaveByLine);

}  // namespace

BENCHMARK_MAIN();
