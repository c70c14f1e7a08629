// What the window pays when the server's texts are long, on the offscreen platform; each case
// reports CPU time per frame it measures:
// - opening a trip: the trip pane (header, days and item cards) made, laid out and painted for a
//   trip whose name, and whose items' titles and notes, are `range(0)` bytes of words; and for a
//   trip of 40 items whose title, note and confirmation each hold 4 KB;
// - the sidebar's row for such a trip (the list's model and its painting);
// - a server's long sentence arriving where it is shown: a 2 MB refusal (or reply) in the Ask AI
//   thread, and a 2 MB refusal on the sign-in form, from the change to the painted frame.
//
//   build/ci/bench/AppLongTextBench

#include "WendlowKit/Coding/Json.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "LaunchScene.h"
#include "VUZavoVid/SystemAppearance.h"
#include "Wendlow/Assistant/AssistConversation.h"
#include "Wendlow/AssistantChat/MacAssistantDetail.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Theme/StoreDefaults.h"
#include "Wendlow/Window/MacSidebarList.h"
#include "Wendlow/Window/MacSignInView.h"
#include "Wendlow/Window/MacTripDetailView.h"

namespace {

using namespace wendlow;

/// `bytes` of words, as a person (or a faulty server) might paste them.
std::string words(std::size_t bytes) {
  static const std::string phrase = "Harbour walk past the old customs house and the tram stop, ";
  std::string out;
  out.reserve(bytes + phrase.size());
  while (out.size() < bytes) out += phrase;
  out.resize(bytes);
  return out;
}

TripSummary summaryOf(std::size_t bytes) {
  TripSummary s;
  s.uuid = "long-" + std::to_string(bytes);
  s.name = words(bytes);
  s.location = "Lisbon";
  s.start = "2026-03-05";
  s.end = "2026-03-09";
  s.travelers = {"Ann", "Bo"};
  return s;
}

Trip tripOf(const TripSummary& summary, std::size_t bytes) {
  Trip t;
  t.uuid = summary.uuid;
  t.name = summary.name;
  for (int i = 0; i < 4; ++i) {
    TripItem item;
    item.kind = i == 0 ? "flight" : "activity";
    item.objUuid = "i" + std::to_string(i);
    item.seq = 1;
    item.dayISO = "2026-03-0" + std::to_string(5 + i % 2);
    item.title = words(bytes);
    item.sub = words(bytes / 2);
    t.items.push_back(std::move(item));
  }
  return t;
}

/// A trip of `count` items, each with a title, a note and a confirmation of `bytes` bytes (range(1)).
Trip manyItemsOf(const TripSummary& summary, int count, std::size_t bytes) {
  Trip t;
  t.uuid = summary.uuid;
  t.name = summary.name;
  for (int i = 0; i < count; ++i) {
    TripItem item;
    item.kind = i % 3 == 0 ? "flight" : "activity";
    item.objUuid = "i" + std::to_string(i);
    item.seq = 1;
    item.dayISO = "2026-03-0" + std::to_string(5 + i % 5);
    item.title = words(bytes);
    item.sub = words(bytes);
    item.confirmation = words(bytes);
    t.items.push_back(std::move(item));
  }
  return t;
}

/// A refusal as a server words it: sentences, `bytes` long.
std::string refusal(std::size_t bytes) {
  static const std::string sentence = "We could not finish that request because the trip changed meanwhile. ";
  std::string out;
  out.reserve(bytes + sentence.size());
  while (out.size() < bytes) out += sentence;
  out.resize(bytes);
  return out;
}

struct Scene {
  std::filesystem::path root;
  std::unique_ptr<AppModel> model;

  Scene() {
    root = std::filesystem::temp_directory_path() / ("wl-long-text-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    static StoreDefaults standardDefaults(DefaultsStore::standard());
    setStandardDefaultsReader(&standardDefaults);
    vuzavovid::VQSystemAppearance::instance();
    AppServices services = AppServices::standard();
    services.sessions = std::make_shared<wendlow::bench::OneSession>();
    services.apiBase = *Url::parse("http://127.0.0.1:9/wendlow/api/v1");  // never reached: the detail is cached
    model = std::make_unique<AppModel>(std::move(services));
  }
  ~Scene() {
    model.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Scene& scene() {
  static Scene* shared = new Scene;  // lives to the end of the process: Qt tears down after main
  return *shared;
}

void settle() {
  for (int i = 0; i < 2; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// Opens the trip's pane on its cached detail and paints it, once per iteration.
void openTripFrames(benchmark::State& state, AppModel& model, const TripSummary& summary) {
  for (auto _ : state) {
    MacTripDetailView view(summary, std::nullopt, model);
    view.resize(900, 700);
    view.show();
    settle();
    QPixmap frame = view.grab();
    benchmark::DoNotOptimize(frame);
  }
}

void BM_OpenTrip(benchmark::State& state) {
  Scene& s = scene();
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const TripSummary summary = summaryOf(bytes);
  s.model->setTripDetails({{summary.uuid, tripOf(summary, bytes)}});
  openTripFrames(state, *s.model, summary);
}

void BM_SidebarRow(benchmark::State& state) {
  Scene& s = scene();
  const auto bytes = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    s.model->setTrips({});
    MacSidebarList list(*s.model);
    list.resize(300, 600);
    list.show();
    settle();
    state.ResumeTiming();
    s.model->setTrips({summaryOf(bytes)});
    settle();
    QPixmap frame = list.grab();
    benchmark::DoNotOptimize(frame);
  }
}

void BM_OpenTripOfManyItems(benchmark::State& state) {
  Scene& s = scene();
  TripSummary summary = summaryOf(40);
  summary.uuid = "many-items";
  const auto bytes = static_cast<std::size_t>(state.range(1));
  s.model->setTripDetails({{summary.uuid, manyItemsOf(summary, static_cast<int>(state.range(0)), bytes)}});
  openTripFrames(state, *s.model, summary);
}

// A question answered with a refusal (range(1) 1) or a reply (0) of range(0) bytes: the thread's
// change to the painted frame.
void BM_AssistantLongAnswer(benchmark::State& state) {
  Scene& s = scene();
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const bool failed = state.range(1) != 0;
  AssistConversation& conversation = s.model->assistantConversation();
  const AssistThreadMessage question("user", "Can you move the ferry to Thursday?");
  for (auto _ : state) {
    state.PauseTiming();
    conversation.setThread({question, AssistThreadMessage("assistant", "", {}, {}, true)});
    MacAssistantDetail view(*s.model, QString());
    view.resize(840, 720);
    view.show();
    settle();
    AssistThreadMessage answer("assistant", refusal(bytes), {}, {}, false, failed);
    state.ResumeTiming();
    conversation.setThread({question, std::move(answer)});
    settle();
    QPixmap frame = view.grab();
    benchmark::DoNotOptimize(frame);
  }
  conversation.setThread({});
}

// A refusal of range(0) bytes told on the sign-in form (as a magic link's is): the change to the
// painted frame.
void BM_SignInRefusal(benchmark::State& state) {
  Scene& s = scene();
  const std::string sentence = refusal(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    s.model->setLoadError(std::nullopt);
    MacSignInView view(*s.model);
    view.resize(1120, 720);
    view.show();
    settle();
    state.ResumeTiming();
    s.model->setLoadError(sentence);
    settle();
    QPixmap frame = view.grab();
    benchmark::DoNotOptimize(frame);
  }
  s.model->setLoadError(std::nullopt);
}

BENCHMARK(BM_OpenTrip)->Arg(2'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SidebarRow)->Arg(2'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
// Each beside the same with short texts, the cost of the frame itself.
BENCHMARK(BM_OpenTripOfManyItems)->Args({40, 40})->Args({40, 4096})->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_AssistantLongAnswer)
    ->Args({100, 1})
    ->Args({2'000'000, 1})
    ->Args({2'000'000, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_SignInRefusal)->Arg(100)->Arg(2'000'000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
