// The traveler's first look, whole process against whole process: from the start of the process to
// the first painted frame of the main window showing trip rows, with the 300-trip sample account's
// launch snapshot in place and no network, against an empty Qt Widgets program (QApplication and an
// empty QMainWindow) to its first painted frame. Both run offscreen. Reports the time to the frame
// and the peak memory of each, then their ratios; and the CPU time each spent up to its frame, which
// moves much less than the time when other programs load the machine.
//
//   build/dev/bench/AppFirstFrameBench

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LaunchScene.h"

extern char** environ;

namespace {

using namespace wendlow;

// The sample account's snapshot in place, and a home and runtime folder of its own for the app.
struct Scene : wendlow::bench::LaunchScene {
  Scene() : LaunchScene("wl-first-frame-bench") {
    std::filesystem::create_directories(root / "run");
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VQ_UPDATE_OFF", "1", 1);
  }
};

struct Run {
  double seconds = 0;  // start of the process to its first painted frame
  long peakKiB = 0;    // the process's peak resident memory
  long cpuMicros = 0;  // the CPU time the process spent up to that frame
};

// Starts `program`, waits for its "painted" line and its exit.
bool runOnce(const char* program, Run& run) {
  int out[2];
  if (::pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return false;
  }
  char buffer[64] = {};
  ssize_t got = ::read(out[0], buffer, sizeof buffer - 1);
  auto painted = std::chrono::steady_clock::now();
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.seconds = std::chrono::duration<double>(painted - start).count();
  // The child's own high-water mark at its frame: rusage would also count the memory of this
  // process, which the child's exec inherits as its starting peak.
  long peak = 0, cpu = 0;
  if (got > 0) std::sscanf(buffer, "painted %ld %ld", &peak, &cpu);
  run.peakKiB = peak;
  run.cpuMicros = cpu;
  return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The median of one measure over runs.
template <class Measure>
double median(const std::vector<Run>& rs, Measure measure) {
  std::vector<double> v;
  for (const Run& r : rs) v.push_back(measure(r));
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
double milliseconds(const Run& r) { return r.seconds * 1000.0; }
double mebibytes(const Run& r) { return static_cast<double>(r.peakKiB) / 1024.0; }
double cpuMilliseconds(const Run& r) { return static_cast<double>(r.cpuMicros) / 1000.0; }

std::map<std::string, std::vector<Run>>& runs() {
  static std::map<std::string, std::vector<Run>> all;
  return all;
}

void BM_FirstFrame(benchmark::State& state, const char* name, const char* program) {
  static Scene scene;
  for (auto _ : state) {
    Run run;
    if (!runOnce(program, run)) {
      state.SkipWithError("the program did not report a painted frame");
      return;
    }
    state.SetIterationTime(run.seconds);
    runs()[name].push_back(run);
  }
  long peak = 0;
  for (const Run& r : runs()[name]) peak = std::max(peak, r.peakKiB);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["cpu_ms"] = median(runs()[name], cpuMilliseconds);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_FirstFrame/empty_qt_program", BM_FirstFrame, "empty", EMPTY_FIRST_FRAME)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RegisterBenchmark("BM_FirstFrame/app_300_trips", BM_FirstFrame, "app", APP_FIRST_FRAME)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->Iterations(5);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  auto& all = runs();
  if (all.count("empty") && all.count("app")) {
    const auto &empty = all["empty"], &app = all["app"];
    double emptyMs = median(empty, milliseconds), appMs = median(app, milliseconds);
    double emptyMiB = median(empty, mebibytes), appMiB = median(app, mebibytes);
    double emptyCpu = median(empty, cpuMilliseconds), appCpu = median(app, cpuMilliseconds);
    std::printf(
        "first frame, median of %zu runs each: empty %.1f ms / %.1f MiB / %.1f ms CPU, app %.1f ms / %.1f MiB / "
        "%.1f ms CPU\n",
        app.size(), emptyMs, emptyMiB, emptyCpu, appMs, appMiB, appCpu);
    std::printf("ratios (app / empty): time %.2fx, peak memory %.2fx (target: at most 2x each); CPU time %.2fx\n",
                appMs / emptyMs, appMiB / emptyMiB, appCpu / emptyCpu);
  }
  return 0;
}
