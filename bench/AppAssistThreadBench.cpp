// What the Ask AI lane pays, on the offscreen platform:
//   - for one more message: the lane 840 by 720 over a thread of 30 messages, which with range(1) 1 holds
//     three answers that are each a 4,000-byte word and a 2 MB reply (with 0, only short sentences). Each
//     iteration adds one message, a question (range(0) 0) or an answer that is itself a 4,000-byte word (1),
//     and runs the layout and the paint of the frame that shows it;
//   - for entering the lane: the main window 1120 by 720, from My Travel into Ask AI over a thread of
//     15 short questions and answers (range(0) 0), the same with four of the answers 4,000 bytes of prose (1),
//     162 short messages (2) or the heavy thread above (3); each iteration enters the lane and runs the layout
//     and the paint of the lane as it shows.
// Reports CPU time per message added and per entry; run it on one core:
//
//   taskset -c 2 build/dev/bench/AppAssistThreadBench

#include "WendlowKit/Coding/Json.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>

#include <memory>
#include <string>
#include <vector>

#include "LaunchScene.h"
#include "VUZavoVid/SystemAppearance.h"
#include "Wendlow/Assistant/AssistConversation.h"
#include "Wendlow/AssistantChat/MacAssistantDetail.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Theme/StoreDefaults.h"
#include "Wendlow/Window/MacMainView.h"

namespace {

using namespace wendlow;

std::string sentences(std::size_t bytes) {
  static const std::string sentence = "The ferry leaves the quay at nine and is back by six in the evening. ";
  std::string out;
  out.reserve(bytes + sentence.size());
  while (out.size() < bytes) out += sentence;
  out.resize(bytes);
  return out;
}

std::string longWord() { return "See https://w.example/" + std::string(4'000, 'q'); }

enum class Thread { shortTalk, prose, manyShort, heavy };

std::vector<AssistThreadMessage> thread(Thread kind) {
  std::vector<AssistThreadMessage> out;
  const int pairs = kind == Thread::manyShort ? 81 : 15;
  for (int i = 0; i < pairs; ++i) {
    out.emplace_back("user", "What is on the plan for day " + std::to_string(i + 1) + "?");
    std::string answer = sentences(140);
    if (kind == Thread::heavy && (i == 2 || i == 6 || i == 10)) answer = longWord();
    if (kind == Thread::heavy && i == 13) answer = sentences(2'000'000);
    if (kind == Thread::prose && i % 4 == 1) answer = sentences(4'000);
    out.emplace_back("assistant", std::move(answer));
  }
  return out;
}

std::vector<AssistThreadMessage> thread(bool heavy) { return thread(heavy ? Thread::heavy : Thread::shortTalk); }

struct Lane {
  bench::LaunchScene scene{"wl-assist-thread-bench"};
  std::unique_ptr<AppModel> model;

  Lane() {
    static StoreDefaults standardDefaults(DefaultsStore::standard());
    setStandardDefaultsReader(&standardDefaults);
    vuzavovid::VQSystemAppearance::instance();
    AppServices services = AppServices::standard();
    services.sessions = std::make_shared<bench::OneSession>();
    services.apiBase = *Url::parse("http://127.0.0.1:9/wendlow/api/v1");  // never reached: nothing is asked
    model = std::make_unique<AppModel>(std::move(services));
  }
};

Lane& lane() {
  static Lane* shared = new Lane;  // lives to the end of the process: Qt tears down after main
  return *shared;
}

void settle() {
  for (int i = 0; i < 2; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

void BM_AddMessage(benchmark::State& state) {
  AssistConversation& conversation = lane().model->assistantConversation();
  const std::vector<AssistThreadMessage> base = thread(state.range(1) != 0);
  conversation.setThread(base);
  MacAssistantDetail view(*lane().model, QString());
  view.resize(840, 720);
  view.show();
  settle();
  for (auto _ : state) {
    state.PauseTiming();
    conversation.setThread(base);
    settle();
    std::vector<AssistThreadMessage> longer = base;
    if (state.range(0) == 0)
      longer.emplace_back("user", "And what about the day after?");
    else
      longer.emplace_back("assistant", longWord());
    state.ResumeTiming();
    conversation.setThread(std::move(longer));
    settle();
    QPixmap frame = view.grab();
    benchmark::DoNotOptimize(frame);
  }
  conversation.setThread({});
}

void BM_EnterLane(benchmark::State& state) {
  AssistConversation& conversation = lane().model->assistantConversation();
  MacMainView view(*lane().model);
  view.resize(1120, 720);
  view.show();
  view.setPoint("ask", std::nullopt);
  settle();
  // Once the lane has bound the conversation to the account, which empties the thread of none.
  conversation.setThread(thread(static_cast<Thread>(state.range(0))));
  settle();
  for (auto _ : state) {
    state.PauseTiming();
    view.setPoint("travel", std::nullopt);
    settle();
    state.ResumeTiming();
    view.setPoint("ask", std::nullopt);
    settle();
    QPixmap frame = view.detail()->grab();
    benchmark::DoNotOptimize(frame);
  }
  if (view.detail()->objectName() != "assistantDetail") state.SkipWithError("the lane does not show");
  conversation.setThread({});
}

BENCHMARK(BM_EnterLane)
    ->ArgNames({"thread"})
    ->Arg(static_cast<int>(Thread::shortTalk))
    ->Arg(static_cast<int>(Thread::prose))
    ->Arg(static_cast<int>(Thread::manyShort))
    ->Arg(static_cast<int>(Thread::heavy))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

BENCHMARK(BM_AddMessage)
    ->ArgNames({"answer", "heavy"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace
