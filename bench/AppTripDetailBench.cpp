// What a person moving through their trips waits for, in one process on the offscreen platform: the
// app's main window with the 300-trip sample account's launch snapshot in place (every trip has 40
// items and a cached detail, so nothing is fetched), its real views and palette. Each operation runs
// through layout and the paint of what it shows:
//   - switching the detail from one trip to the next (the sidebar selection moving on);
//   - laying the shown trip out and painting it at a new window width;
//   - scrolling the shown trip by one page;
//   - switching lanes, My Travel → Today → Dreams and round again;
//   - visiting 140 trips one after another, for the process's peak memory (run it alone for that
//     figure: --benchmark_filter=Visit): the peak of the whole process, and apart from it the peak
//     while visiting, counted from the resident size after the launch.
// Reports CPU time per operation, and the heap allocations per operation (every operator new of the
// process is counted).
//
//   build/dev/bench/AppTripDetailBench

#include "WendlowKit/Coding/Json.h"

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "LaunchScene.h"
#include "VUZavoVid/SystemAppearance.h"
#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Theme/StoreDefaults.h"
#include "Wendlow/Window/MacMainView.h"
#include "Wendlow/Window/MacRootView.h"

// ---- Counting every heap allocation of the process

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace wendlow;

/// A "Vm…:" figure of /proc/self/status, in KiB.
long statusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
  return 0;
}
long peakKiB() { return statusKiB("VmHWM:"); }
long residentKiB() { return statusKiB("VmRSS:"); }
/// Starts the process's peak resident size again from what it holds now.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

/// The app as at launch, with the sample account's snapshot, one main window shown at its default size.
struct App {
  wendlow::bench::LaunchScene scene{"wl-trip-detail-bench"};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<MacScenes> scenes;
  MacMainWindow* window = nullptr;
  MacMainView* main = nullptr;

  App() {
    static StoreDefaults standardDefaults(DefaultsStore::standard());
    setStandardDefaultsReader(&standardDefaults);
    vuzavovid::VQSystemAppearance::instance();
    AppServices services = AppServices::standard();
    services.sessions = std::make_shared<wendlow::bench::OneSession>();
    services.apiBase = *Url::parse("http://127.0.0.1:9/wendlow/api/v1");  // never reached: details are cached
    model = std::make_unique<AppModel>(std::move(services));
    scenes = std::make_unique<MacScenes>(*model);
    window = scenes->openMainWindow();
    // The snapshot is read off the GUI thread: wait for its trips and cached details.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((model->trips().empty() || model->tripDetails().empty()) && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    settle();
    main = window->root().mainView();
  }

  /// Runs what is queued: layouts, posted events, deferred deletions, the zero timers.
  static void settle() {
    for (int i = 0; i < 2; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }
  /// Lays out and paints the detail pane as it stands.
  void paintDetail() const {
    settle();
    QPixmap frame = main->detail()->grab();
    benchmark::DoNotOptimize(frame);
  }
  /// The upcoming trips that have a cached detail of 40 items.
  std::vector<std::string> travelTrips() const {
    std::vector<std::string> ids;
    for (const TripSummary& trip : model->trips()) {
      auto it = model->tripDetails().find(trip.uuid);
      if (it != model->tripDetails().end() && it->second.items.size() >= 40) ids.push_back(trip.uuid);
    }
    return ids;
  }
  bool showsTrip() const { return main->detail() && main->detail()->objectName() == "tripDetail"; }
  QScrollBar* detailScrollBar() const {
    auto* area = main->detail()->findChild<QAbstractScrollArea*>();
    return area ? area->verticalScrollBar() : nullptr;
  }
};

App& app() {
  static App* shared = new App;  // lives to the end of the process: Qt tears down after main
  return *shared;
}

/// The allocations and CPU time per operation as counters.
struct Counted {
  benchmark::State& state;
  long start = allocations.load();
  explicit Counted(benchmark::State& s) : state(s) {}
  ~Counted() {
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocations.load() - start), benchmark::Counter::kAvgIterations);
  }
};

void BM_TripSwitch(benchmark::State& state) {
  App& a = app();
  const std::vector<std::string> ids = a.travelTrips();
  if (ids.size() < 2) return state.SkipWithError("the sample lists fewer than two 40-item trips");
  a.main->setPoint("travel", ids[0]);
  a.paintDetail();
  std::size_t next = 1;
  Counted counted(state);
  for (auto _ : state) {
    a.main->setPoint("travel", ids[next]);
    a.paintDetail();
    next = (next + 1) % ids.size();
  }
  if (!a.showsTrip()) state.SkipWithError("the detail does not show a trip");
}

void BM_RelayoutAtNewWidth(benchmark::State& state) {
  App& a = app();
  const std::vector<std::string> ids = a.travelTrips();
  if (ids.empty()) return state.SkipWithError("no 40-item trip");
  a.main->setPoint("travel", ids[0]);
  a.paintDetail();
  const int height = a.window->height();
  bool wide = false;
  Counted counted(state);
  for (auto _ : state) {
    wide = !wide;
    a.window->resize(wide ? 1320 : 1120, height);
    a.paintDetail();
  }
  a.window->resize(MacScenes::defaultMainSize);
  a.paintDetail();
}

void BM_ScrollOnePage(benchmark::State& state) {
  App& a = app();
  const std::vector<std::string> ids = a.travelTrips();
  if (ids.empty()) return state.SkipWithError("no 40-item trip");
  a.main->setPoint("travel", ids[0]);
  a.paintDetail();
  QScrollBar* bar = a.detailScrollBar();
  if (!bar || bar->maximum() <= 0) return state.SkipWithError("the detail does not scroll");
  Counted counted(state);
  for (auto _ : state) {
    const int to = bar->value() + bar->pageStep();
    bar->setValue(to > bar->maximum() ? 0 : to);
    a.paintDetail();
  }
}

void BM_LaneSwitch(benchmark::State& state) {
  App& a = app();
  const char* lanes[] = {"travel", "today", "dreams"};
  std::size_t next = 0;
  a.model->setActiveTab(lanes[next]);
  App::settle();
  Counted counted(state);
  for (auto _ : state) {
    next = (next + 1) % 3;
    a.model->setActiveTab(lanes[next]);
    App::settle();
    QPixmap frame = a.window->grab();
    benchmark::DoNotOptimize(frame);
  }
  a.model->setActiveTab("travel");
  App::settle();
}

void BM_Visit140Trips(benchmark::State& state) {
  App& a = app();
  const std::vector<std::string> ids = a.travelTrips();
  if (ids.empty()) return state.SkipWithError("no 40-item trip");
  a.model->setActiveTab("travel");
  // The launch (and the benchmark's own writing of the snapshot before it) sets a peak of its own:
  // the visits are measured from the process as it stands after it.
  const long launchPeak = peakKiB();
  const long before = residentKiB();
  resetPeak();
  for (auto _ : state) {
    for (int i = 0; i < 140; ++i) {
      a.main->setPoint("travel", ids[static_cast<std::size_t>(i) % ids.size()]);
      a.paintDetail();
    }
  }
  const long visitsPeak = peakKiB();
  state.counters["distinct_trips"] = static_cast<double>(std::min<std::size_t>(140, ids.size()));
  state.counters["launch_peak_rss_MiB"] = static_cast<double>(launchPeak) / 1024.0;
  state.counters["rss_before_MiB"] = static_cast<double>(before) / 1024.0;
  state.counters["visits_peak_rss_MiB"] = static_cast<double>(visitsPeak) / 1024.0;
  state.counters["peak_rss_MiB"] = static_cast<double>(std::max(launchPeak, visitsPeak)) / 1024.0;
}

BENCHMARK(BM_TripSwitch)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RelayoutAtNewWidth)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LaneSwitch)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Visit140Trips)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
