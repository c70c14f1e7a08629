/*
 * Tracks uploads in flight in one mutex-guarded registry, keyed by a rising token, with each
 * entry's start on the boot-time clock. holdReason turns the entries' ages into a wording through
 * describe, which counts only ages from 0 to 1800 seconds, so a leaked entry or a clock that ran
 * backward does not hold. The uptime source and log sink can be swapped for tests. The self-check
 * runs describe over fixed ages, then checks the wiring through VQUpdate's hook with real begin
 * and end calls.
 */
#include "Wendlow/Core/MacLiveWorkPolicy.h"

#include <syslog.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>

#include "WendlowKit/Update/VQUpdate.h"

namespace wendlow {
namespace {

// open maps each unfinished upload's token to its start in seconds of uptime; lastToken only
// grows, so a token is not reused within a process.
struct Registry {
  std::mutex mutex;
  std::int64_t lastToken = 0;
  std::map<std::int64_t, double> open;
  // An empty uptime or log function means the boot-time clock or syslog is used.
  std::function<double()> uptime;
  std::function<void(const std::string&)> log;
};

Registry& registry() {
  static Registry r;
  return r;
}

// CLOCK_BOOTTIME keeps counting through suspend, so an upload's age includes time the machine
// slept.
double systemUptime() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The caller must hold the registry mutex, since this reads r.uptime.
double uptimeLocked(Registry& r) { return r.uptime ? r.uptime() : systemUptime(); }

void systemLog(const std::string& line) {
  // The sink is copied under the lock and called after the lock is released, so a sink that takes
  // the registry lock itself cannot deadlock on the non-recursive mutex.
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard lock(registry().mutex);
    sink = registry().log;
  }
  if (sink)
    sink(line);
  else
    ::syslog(LOG_USER | LOG_NOTICE, "%s", line.c_str());
}

}  // namespace

std::int64_t MacLiveWorkPolicy::beginUpload() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Pre-increment makes the first token 1.
  std::int64_t token = ++r.lastToken;
  r.open[token] = uptimeLocked(r);
  return token;
}

void MacLiveWorkPolicy::endUpload(std::int64_t token) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // Erasing a token that is not in the map does nothing, so ending an unknown or already-ended
  // upload is harmless.
  r.open.erase(token);
}

std::optional<std::string> MacLiveWorkPolicy::describe(const std::vector<double>& ages) {
  // NaN, negative ages and ages over 1800 s are not counted, while exactly 1800 still counts. For
  // example, ages {99999, 5} count one and give the singular wording.
  auto live = std::count_if(ages.begin(), ages.end(),
                            [](double a) { return !std::isnan(a) && a >= 0 && a <= liveWindowSeconds; });
  if (live == 0) return std::nullopt;
  if (live == 1) return "a document upload is in progress";
  // For example, two live ages give "2 document uploads are in progress".
  return std::to_string(live) + " document uploads are in progress";
}

std::optional<std::string> MacLiveWorkPolicy::holdReason() {
  std::vector<double> ages;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Ages are taken under the lock. describe and the log run after it is released, because
    // systemLog takes the same mutex.
    double now = uptimeLocked(r);
    for (const auto& [token, start] : r.open) ages.push_back(now - start);
  }
  auto wording = describe(ages);
  // Each call that holds writes one line to the system log.
  if (wording) systemLog("[VQUpdate] live work: " + *wording);
  return wording;
}

bool MacLiveWorkPolicy::shouldHold() { return holdReason().has_value(); }

int MacLiveWorkPolicy::selfTest(std::ostream& out) {
  std::vector<std::string> failures;
  struct Case {
    const char* name;
    std::vector<double> ages;
    bool hold;
  } cases[] = {
      {"one upload started 3 s ago", {3}, true},
      {"two uploads in flight", {1, 20}, true},
      {"a leaked counter beside a live upload", {99999, 5}, true},
      {"nothing in flight", {}, false},
      {"an upload counter leaked an hour ago", {3600}, false},
      {"a clock that ran backward is not live work", {-2}, false},
  };
  for (const auto& c : cases) {
    auto got = describe(c.ages);
    if (got.has_value() != c.hold)
      failures.push_back(std::string("MacLiveWorkPolicy: ") + c.name + " wanted " + (c.hold ? "hold" : "install") +
                         ", got " + got.value_or("install"));
  }
  // Routes the hold check through VQUpdate's hook, so the checks below exercise the updater's own
  // entry point rather than shouldHold directly.
  VQUpdate::setMustNotInstallNow([] { return MacLiveWorkPolicy::shouldHold(); });
  const auto& hook = VQUpdate::mustNotInstallNow;
  // Expects the registry to be empty here; an upload still registered in this process would make
  // this check fail.
  if (holdReason()) failures.push_back("wiring: nothing in flight, but the updater was told to hold");
  std::int64_t first = beginUpload();
  if (!hook()) failures.push_back("wiring: an upload in flight, but the updater was told to install");
  endUpload(first);
  if (hook()) failures.push_back("wiring: the upload finished, but the updater still holds");
  // The second pair stands for an upload that threw: its end is still called, and the hook must
  // release afterwards.
  std::int64_t failing = beginUpload();
  if (!hook()) failures.push_back("wiring: a failing upload in flight, but the updater was told to install");
  endUpload(failing);
  if (hook()) failures.push_back("wiring: the upload threw, but the updater still holds (counter leaked)");

  if (failures.empty()) {
    out << "live-work selftest OK (3 hold decoys, 3 install controls, wiring through VQUpdate.mustNotInstallNow "
           "incl. a thrown upload)\n";
    return 0;
  }
  for (const auto& f : failures) out << "FAIL " << f << "\n";
  out << "live-work selftest FAILED (" << failures.size() << ")\n";
  return 1;
}

void MacLiveWorkPolicy::runSelfTest(const std::vector<std::string>& arguments) {
  // Without the switch this returns and the launch goes on; with it the process ends here with the
  // check's status.
  if (std::find(arguments.begin(), arguments.end(), "--live-work-selftest") == arguments.end()) return;
  int status = selfTest(std::cout);
  std::cout.flush();
  std::exit(status);
}

// Takes the same lock as the readers, so swapping the source does not race with beginUpload or
// holdReason.
void MacLiveWorkPolicy::setUptimeForTesting(std::function<double()> uptime) {
  std::lock_guard lock(registry().mutex);
  registry().uptime = std::move(uptime);
}

void MacLiveWorkPolicy::setSystemLogForTesting(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(registry().mutex);
  registry().log = std::move(sink);
}

}  // namespace wendlow
