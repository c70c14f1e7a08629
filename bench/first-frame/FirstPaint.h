#pragma once
// Reports the first painted frame of a widget: after the first paint for which `ready` holds, the
// frame is flushed, "painted <peak KiB> <CPU µs>" goes to standard output and the application quits.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <time.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace FirstPaint {

// The process's peak resident memory so far, in KiB ("VmHWM"); 0 when unknown.
inline long peakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The CPU time of every thread of the process so far, in microseconds: unlike the time to the frame,
// it hardly moves with the load that other programs put on the machine.
inline long cpuMicros() {
  timespec t{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<long>(t.tv_sec) * 1000000L + t.tv_nsec / 1000L;
}

class Watcher final : public QObject {
 public:
  Watcher(QWidget* widget, std::function<bool()> ready) : QObject(widget), ready_(std::move(ready)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_ && ready_()) {
      done_ = true;
      // Runs once the paint in progress has finished and the frame has gone to the window.
      QTimer::singleShot(0, [] {
        std::printf("painted %ld %ld\n", peakKiB(), cpuMicros());
        std::fflush(stdout);
        QApplication::quit();
      });
    }
    return false;
  }

 private:
  std::function<bool()> ready_;
  bool done_ = false;
};

inline void watch(QWidget* widget, std::function<bool()> ready) {
  widget->installEventFilter(new Watcher(widget, std::move(ready)));
}

}  // namespace FirstPaint
