// A local stand-in for the feedback server on a loopback port (plain http), for end-to-end runs:
//
//   build/ci/tools/wendlow-fake-feedback-server
//   WL_FEEDBACK_ORIGIN=http://127.0.0.1:<port> WENDLOW_FEEDBACK_HUB_CONF=<file> build/ci/Wendlow/wendlow
//
// It prints "fake-feedback-server: serving on <origin>" and then one line per request on standard
// output: the method, the path and, for a report, its JSON body; for a snapshot, its size and type.

#include <csignal>
#include <iostream>
#include <thread>

#include "support/FakeFeedbackServer.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
}  // namespace

int main() {
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  wendlow::test::FakeFeedbackServer hub;
  std::cout << "fake-feedback-server: serving on " << hub.origin().text() << std::endl;
  std::size_t seen = 0;
  while (!stopRequested) {
    auto requests = hub.server().requests();
    for (; seen < requests.size(); ++seen) {
      const auto& r = requests[seen];
      std::cout << r.method << " " << r.path;
      if (r.path == "/report") std::cout << " " << r.body;
      if (r.path == "/screenshot")
        std::cout << " " << r.body.size() << " bytes " << r.header("content-type").value_or("-");
      std::cout << std::endl;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}
