/*
 * Tests the network reachability flag in two ways. The shared instance must settle on some known
 * value soon after watching starts. With root, a watcher running inside a private network
 * namespace must report each default-route change made with the `ip` tool. The second test runs on
 * one thread that unshares its namespace; Reports carries the watcher callback's latest value to
 * the waiting test under a mutex and condition variable, and after each routing change a fresh
 * probe must agree with the report.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "WendlowKit/Platform/NetworkPath.h"
#include "WendlowKit/Platform/NetworkPathSource.h"

// Declared so posix_spawnp can hand the test's own environment, PATH included, to the spawned
// `ip`.
extern char** environ;

namespace wendlow {
namespace {

using namespace std::chrono_literals;

/// Runs `ip` with the given arguments (no shell); true on exit status 0.
bool ip(std::vector<std::string> args) {
  // argv[0] is the program name by convention; args is taken by value, so the caller's vector is
  // left as it was.
  args.insert(args.begin(), "ip");
  std::vector<char*> argv;
  // data() on a non-const string gives the writable char* that the argv array needs; the strings
  // live in args until the function returns, so the pointers stay valid through the spawn.
  for (auto& a : args) argv.push_back(a.data());
  // exec-style argument arrays must end with a null pointer.
  argv.push_back(nullptr);
  pid_t pid = 0;
  // A nonzero result means no child was started, for example when `ip` is not on PATH.
  if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // Blocks for this child only; an error return counts as failure.
  if (waitpid(pid, &status, 0) != pid) return false;
  // A child ended by a signal fails here, since WIFEXITED is then false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Collects the watcher's reports and waits for a wanted one.
class Reports {
 public:
  // Only the latest value is kept, so waitFor sees the current state and never an older report.
  void report(bool satisfied) {
    std::lock_guard lk(m_);
    last_ = satisfied;
    cv_.notify_all();
  }
  // True as soon as the latest report equals wanted, at once if it already does; false after five
  // seconds.
  bool waitFor(bool wanted) {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, 5s, [&] { return last_ == wanted; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  // Empty until the first report; an empty optional never equals a bool, so waitFor keeps waiting
  // until something arrives.
  std::optional<bool> last_;
};

TEST(NetworkPath, TheSharedFlagGetsAnAnswerOnceWatched) {
  // shared() must hand back the same object on every call, checked here by address.
  NetworkPath& path = NetworkPath::shared();
  EXPECT_EQ(&path, &NetworkPath::shared());
  path.startWatching();
  path.startWatching();  // the second call starts no second watcher
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!path.satisfied() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(path.satisfied().has_value()) << "the watcher reports once it has read the routing table";
}

TEST(NetworkPath, DefaultRouteInANetworkNamespaceFlipsTheFlag) {
  // Unsharing the network namespace needs privileges, so non-root runs skip instead of failing.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a network namespace";
  // Written by the inner thread and read only after join, which orders the accesses without a
  // lock.
  std::string skipReason, failure;
  // Network namespaces belong to threads: this thread, the `ip` children it spawns and the
  // watcher thread it starts all live in the new namespace; the rest of the process does not.
  std::thread inside([&] {
    // A refused unshare is a limit of the environment, so it leads to a skip rather than a
    // failure.
    if (unshare(CLONE_NEWNET) != 0) {
      skipReason = "network namespaces are not permitted here (unshare failed)";
      return;
    }
    // Before any setup, the new namespace has no default route, so a one-off reading must come out
    // false.
    if (NetworkPathSource::probe() != false) {
      failure = "a fresh namespace has no default route";
      return;
    }
    Reports reports;
    // The source is built after unshare, so it watches the new namespace; its callback passes each
    // value into Reports.
    NetworkPathSource source([&](bool satisfied) { reports.report(satisfied); });
    // The first report must match the false reading taken just above.
    if (!reports.waitFor(false)) {
      failure = "no first report";
      return;
    }
    if (!ip({"link", "add", "wlv0", "type", "veth", "peer", "name", "wlv1"}) || !ip({"link", "set", "wlv1", "up"}) ||
        !ip({"link", "set", "wlv0", "up"}) || !ip({"addr", "add", "10.77.0.1/24", "dev", "wlv0"})) {
      skipReason = "could not set up a veth pair with ip";
      return;
    }
    // One routing change and the state the watcher should report after it: an IPv4 default route,
    // its removal, an IPv6 default route, and then taking the link down, which the test expects to
    // withdraw that route.
    struct Step {
      std::vector<std::string> command;
      bool expected;
    } steps[] = {
        {{"route", "add", "default", "via", "10.77.0.2", "dev", "wlv0"}, true},
        {{"route", "del", "default"}, false},
        {{"-6", "route", "add", "default", "dev", "wlv0"}, true},
        {{"link", "set", "wlv0", "down"}, false},
    };
    for (const auto& step : steps) {
      if (!ip(step.command)) {
        failure = "ip " + step.command[0] + " failed";
        return;
      }
      if (!reports.waitFor(step.expected)) {
        failure = "no report of " + std::string(step.expected ? "satisfied" : "unsatisfied") + " after ip " +
                  step.command[0] + " " + step.command[1];
        return;
      }
      // The pushed report and a fresh reading must agree at every step.
      if (NetworkPathSource::probe() != step.expected) {
        failure = "a fresh reading disagrees with the report";
        return;
      }
    }
  });
  // Joined before skipReason and failure are read.
  inside.join();
  if (!skipReason.empty()) GTEST_SKIP() << skipReason;
  // Comparing with the empty string prints the recorded failure text when a step went wrong.
  EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace wendlow
