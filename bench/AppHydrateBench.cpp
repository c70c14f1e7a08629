// Launch with the 300-trip sample account: building the app model reads the launch snapshot and
// hydrates it (decode, roll-over of ended trips, the sidebar lists; the cached details follow later), against
// Boost.JSON's raw parse of the same file read from disk.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LaunchScene.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/DiagLog.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/VezuZevurRows.h"

namespace {

using namespace wendlow;

bench::LaunchScene& scene() {
  static bench::LaunchScene s("wl-hydrate-bench");
  return s;
}

// The sample account signed in, with defaults kept in memory only.
AppServices signedInServices() {
  static DefaultsStore defaults(std::nullopt);
  AppServices services;
  services.sessions = std::make_shared<bench::OneSession>();
  services.defaults = &defaults;
  return services;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void BM_ModelHydrate(benchmark::State& state) {
  scene();
  AppServices services = signedInServices();
  for (auto _ : state) {
    auto model = std::make_unique<AppModel>(services);
    // The cached details are restored after the first frame, off the GUI thread: not measured here.
    if (model->trips().size() + model->pastTrips().size() != 300 || !model->cachedDetailsPending())
      state.SkipWithError("the snapshot was not applied");
    benchmark::DoNotOptimize(model->trips().data());
    // Launch never frees the model; tearing it down is not part of the measurement.
    state.PauseTiming();
    model.reset();
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(std::filesystem::file_size(*LaunchCache::url()) / 1024) + " KiB");
}

// The quick-launcher rows that launch writes right after hydrating: built from the hydrated model.
void BM_RowsText(benchmark::State& state) {
  scene();
  AppServices services = signedInServices();
  AppModel model(services);
  model.restoreCachedDetails();
  for (int i = 0; i < 1000 && model.tripDetails().size() != 300; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const icu::Locale enUS("en_US");
  std::size_t count = 0;
  for (auto _ : state) {
    auto rows = VezuZevurRows::rows(model.trips(), model.tripDetails(), model.today(), model.now(), enUS);
    count = rows.size();
    benchmark::DoNotOptimize(VezuZevurRows::text(rows, model.now(), enUS));
  }
  state.SetLabel(std::to_string(count) + " rows");
}

// The quickest raw parse Boost.JSON offers: one arena for the whole document, freed at once.
void BM_RawFileParse(benchmark::State& state) {
  scene();
  for (auto _ : state) {
    boost::json::monotonic_resource arena;
    boost::json::value v = boost::json::parse(readFile(*LaunchCache::url()), &arena);
    benchmark::DoNotOptimize(v);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  DiagLog::observeForTesting([](const std::string&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_ModelHydrate", BM_ModelHydrate)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RowsText", BM_RowsText)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RawFileParse", BM_RawFileParse)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
