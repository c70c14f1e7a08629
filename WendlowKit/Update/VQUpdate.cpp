/*
 * Runs the self-updater. It checks the feed, downloads a newer build and verifies it into staging,
 * then decides whether to install now, hold, defer or ask, and starts a detached shell script that
 * swaps the installed copy and relaunches the app. Checks, held retries and most installs run on
 * one serial update queue, while UI hooks reach the main thread through postToMain. A single
 * process-wide State, guarded by its mutex except for a few atomics and queue-only fields, records
 * the check in flight, the staged build and whether a swap has started. Settings in the defaults
 * store carry the just-updated marker and the failure counts across the relaunch; start() reads
 * them at the next launch.
 */
#include "WendlowKit/Update/VQUpdate.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>

#include "WendlowKit/API/Transport.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/LogText.h"
#include "WendlowKit/Platform/SerialQueue.h"
#include "WendlowKit/Update/AppInfo.h"
#include "WendlowKit/Update/UpdateArchive.h"
#include "WendlowKit/Update/UpdateRules.h"
#include "WendlowKit/Update/UpdateSignature.h"
#include "WendlowKit/Update/UpdateStaging.h"

extern char** environ;

namespace fs = std::filesystem;

namespace wendlow {

// Process-wide settings and hooks that the host app assigns before start(); resetForTesting puts
// most of them back to these values but leaves home, caches, logFilePath, swapScriptBody and
// copyWaitSeconds as they are.
std::string VQUpdate::appKey;
std::string VQUpdate::feedBase = "https://updates.halvorn.app";
bool VQUpdate::allowLoopbackHttp = false;
// Holds nothing by default; until setMustNotInstallNow or setHoldsNoLiveWork is called, automatic
// installs log a one-time warning in installDecision.
std::function<bool()> VQUpdate::mustNotInstallNow = [] { return false; };
std::function<bool()> VQUpdate::shouldDeferInstall = [] { return false; };
std::function<void(const std::string&, const std::string&)> VQUpdate::noticePresenter;
std::function<bool(const std::string&, const std::string&, const std::string&, const std::string&)>
    VQUpdate::confirmPresenter;
std::function<void(const std::string&)> VQUpdate::onStatus = [](const std::string&) {};
std::function<void(const std::string&)> VQUpdate::onUpdateReady = [](const std::string&) {};
std::function<void(const std::string&)> VQUpdate::onNewerBuildInstalled = [](const std::string&) {};
std::function<void(const std::string&)> VQUpdate::onJustUpdated = [](const std::string&) {};
// Runs the block inline on the calling thread, so without a host hook the UI callbacks fire on the
// update queue.
std::function<void(std::function<void()>)> VQUpdate::postToMain = [](std::function<void()> f) { f(); };
std::function<void()> VQUpdate::requestQuit = [] {};
// Empty means there is no installed copy, and start, check and every install path then refuse.
std::optional<fs::path> VQUpdate::bundlePath;
fs::path VQUpdate::home;
fs::path VQUpdate::caches;
fs::path VQUpdate::logFilePath;
std::string VQUpdate::fallbackVersion = "0";
std::int64_t VQUpdate::fallbackBuild = 0;
std::string VQUpdate::swapScriptBody;
std::vector<std::pair<std::string, std::string>> VQUpdate::relaunchEnvironment;
// Clamped to 1..3600 again when it is written into the script.
int VQUpdate::copyWaitSeconds = 60;
std::function<void(const std::string&, const std::string&)> VQUpdate::spawnForTesting;
// How long askToInstall blocks the update queue waiting for an answer before treating it as Later.
std::chrono::milliseconds VQUpdate::promptWait = std::chrono::seconds(300);
// The delay before installHeldUpdate tries again after a hold or a deferral.
std::chrono::milliseconds VQUpdate::heldRetryDelay = std::chrono::seconds(300);
// The minimum gap between background checks started by requestCheck.
std::chrono::milliseconds VQUpdate::requestedCheckInterval = std::chrono::seconds(60);
// The size cap passed to AtomicFile::append with each log line.
std::uint64_t VQUpdate::logLimitBytes = 256 * 1024;

namespace {

// The number of launches on which the same version and build failed to take before automatic
// checks stop retrying it; start counts them and runCheck reads the count.
constexpr int kAttemptLimit = 3;
constexpr const char* kMiddle = " \u00b7 ";
constexpr const char* kEllipsis = "\u2026";

// Shared by the main thread, the update queue and other callers; fields are read and written under
// lock, except the atomics and heldInstallFailures.
struct State {
  std::mutex lock;  // the state lock
  bool checkInFlight = false;
  // Set just before a swap script starts and cleared only if spawning it fails. While it is set,
  // checks are refused, markReady does nothing and a second swap only asks to quit again.
  bool swapScheduled = false;
  // Emptied while an install uses it and put back if that install fails, so two installers cannot
  // swap the same build.
  std::optional<fs::path> stagedApp;
  std::optional<std::string> readyVersion, readyNotes, readyNotesURL;
  bool readyCritical = false;
  // Keeps at most one delayed installHeldUpdate queued.
  bool heldRetryScheduled = false;
  // Checks asked for from outside the app: when the last one started, and how many were let go since.
  std::optional<std::chrono::steady_clock::time_point> lastRequestedCheck;
  int coalescedRequests = 0;
  // Touched only on the update queue.
  int heldInstallFailures = 0;
  // Atomics, because setMustNotInstallNow may run outside the lock while installDecision reads
  // these on the queue.
  std::atomic<bool> liveWorkHookDeclared{false};
  std::atomic<bool> liveWorkWarningShown{false};
  // The first answer of runningVersionAndBuild, cached for the life of the process.
  std::optional<std::pair<std::string, std::int64_t>> running;
  // Chosen lazily by VQUpdate::defaults and kept from then on.
  DefaultsStore* defaults = nullptr;
};

State& state() {
  static State s;
  return s;
}

// Serial, so checks, held retries and queued installs run one after another and never overlap.
SerialQueue& updateQueue() {
  static SerialQueue q("vq.update");
  return q;
}
// A separate queue, so appending to the log file never waits behind a check or a download.
SerialQueue& logQueue() {
  static SerialQueue q("vq.update.log");
  return q;
}

// Control characters are escaped before syslog, and the text is passed through "%s", so it is
// never read as a format.
void systemLog(const std::string& text) {
  ::openlog("wendlow", LOG_PID, LOG_USER);
  ::syslog(LOG_USER | LOG_NOTICE, "%s", escapeLogControls(text).c_str());
}

std::string localStamp(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &tm);
  return buffer;
}

// A 12-hour clock: 00:05 gives 12:05am and 13:07 gives 1:07pm.
std::string shortTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char clock[16];
  std::snprintf(clock, sizeof clock, "%d:%02d%s", hour, tm.tm_min, tm.tm_hour < 12 ? "am" : "pm");
  return clock;
}

// Wall-clock seconds, stored in defaults so that a later launch can work out how long the swap
// took.
double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// network chooses the user message in runCheck: true gives the connection text and false the
// install text.
struct UpdateError : std::runtime_error {
  bool network;
  UpdateError(const std::string& what, bool net) : std::runtime_error(what), network(net) {}
};

// Without a presenter, the notice only reaches the log.
void showNotice(const std::string& title, const std::string& message) {
  VQUpdate::postToMain([title, message] {
    if (VQUpdate::noticePresenter)
      VQUpdate::noticePresenter(title, message);
    else
      VQUpdate::log("notice: " + title + kMiddle + message);
  });
}

void callOnMain(const std::function<void(const std::string&)>& hook, std::string text) {
  // The hook is copied now, so reassigning the static later does not change a call that is already
  // posted.
  auto copy = hook;
  VQUpdate::postToMain([copy, text] { copy(text); });
}

// feedBase, then "/", the appKey and "/appcast.json".
std::string feedAddress() { return VQUpdate::feedBase + "/" + VQUpdate::appKey + "/appcast.json"; }

// Added to each fetch's time-out to give its hard deadline; downloadAndVerify subtracts it first,
// so the archive's total stays at archiveDeadlineSeconds.
constexpr double kFetchGraceSeconds = 2;

/// A GET with a hard deadline: the request's idle time-out plus 2 seconds, however the bytes trickle.
/// With a sink, the body goes there as it arrives and the answer's text is empty.
std::optional<std::string> fetch(const std::string& url, double timeoutSeconds, std::size_t maxBytes,
                                 std::function<bool(std::string_view)> sink = nullptr) {
  HttpRequest request;
  request.url = url;
  request.timeoutSeconds = timeoutSeconds;
  request.maxBodyBytes = maxBytes;
  request.bodySink = std::move(sink);
  request.headers.push_back({"Cache-Control", "no-cache"});
  // Example: a 20 s time-out gives a 22 s deadline, and a time-out below 1 s counts as 1 s.
  auto deadline = std::chrono::duration<double>(std::max(timeoutSeconds, 1.0) + kFetchGraceSeconds);
  std::stop_source stop;
  std::mutex m;
  std::condition_variable cv;
  bool done = false, timedOut = false;
  // The watchdog cancels through the stop token when the request has not finished by the deadline.
  // It captures locals by reference, so it must be joined before fetch returns.
  std::thread watchdog([&] {
    std::unique_lock l(m);
    if (!cv.wait_for(l, deadline, [&] { return done; })) {
      timedOut = true;
      stop.request_stop();
    }
  });
  std::optional<std::string> body;
  try {
    HttpResponse response = Transport::shared().perform(request, stop.get_token());
    // Any status other than 200, and any exception from the transport, leaves body empty, which
    // reads as a failure.
    if (response.status == 200) body = std::move(response.body);
  } catch (const std::exception&) {
  }
  {
    // done is set under the mutex before notifying, so the watchdog's predicate cannot miss it.
    std::lock_guard l(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  // A request that timed out counts as failed even if a body arrived; only the last path component
  // of the address is logged.
  if (timedOut) {
    auto parsed = Url::parse(url);
    std::string last = parsed ? parsed->lastPathComponent() : "a request";
    VQUpdate::log("gave up on " + last + " after " +
                  std::to_string(static_cast<int>(std::chrono::duration<double>(deadline).count())) +
                  " s; the request was cancelled");
    return std::nullopt;
  }
  return body;
}

std::optional<Appcast> fetchAppcast() {
  // A 20 s time-out and a 1 MiB cap for the feed document; a refused feed is logged and reads as
  // unreachable.
  auto bytes = fetch(feedAddress(), 20, 1024 * 1024);
  if (!bytes) return std::nullopt;
  std::string why;
  auto entry = Appcast::parse(*bytes, VQUpdate::allowLoopbackHttp, &why);
  if (!entry) VQUpdate::log("feed refused: " + why);
  return entry;
}

std::string published(const Appcast& e) {
  // Empty when the feed gives no date; today's time shows as, for instance, ", published 2:05pm",
  // and another day puts the month abbreviation and day first.
  if (!e.published) return "";
  std::time_t t = std::chrono::system_clock::to_time_t(*e.published);
  std::time_t now = std::time(nullptr);
  std::tm tm{}, today{};
  ::localtime_r(&t, &tm);
  ::localtime_r(&now, &today);
  // "h:mma", or "MMM d, h:mma" on another day, in English whatever the locale.
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int hour = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char clock[16];
  std::snprintf(clock, sizeof clock, "%d:%02d%s", hour, tm.tm_min, tm.tm_hour < 12 ? "am" : "pm");
  bool sameDay = tm.tm_year == today.tm_year && tm.tm_yday == today.tm_yday;
  if (sameDay) return std::string(", published ") + clock;
  // tm_mon % 12 keeps the index inside the month table.
  return std::string(", published ") + months[tm.tm_mon % 12] + " " + std::to_string(tm.tm_mday) + ", " + clock;
}

// Empties stagedApp under the lock, so of two installers only one gets the build; the version is
// empty when none was recorded.
std::optional<std::pair<fs::path, std::string>> takeStagedUpdate() {
  auto& s = state();
  std::lock_guard l(s.lock);
  if (!s.stagedApp) return std::nullopt;
  auto taken = std::make_pair(*s.stagedApp, s.readyVersion.value_or(""));
  s.stagedApp.reset();
  return taken;
}

// Puts the build of a failed install back, unless another build was marked ready meanwhile.
void restoreStagedUpdate(const fs::path& staged) {
  auto& s = state();
  std::lock_guard l(s.lock);
  if (!s.stagedApp) s.stagedApp = staged;
}

// Read and cleared by start() at the next launch to tell whether the swap took; without a build,
// only the version is compared there.
void recordJustUpdated(const std::string& version, std::optional<std::int64_t> build) {
  auto& d = VQUpdate::defaults();
  d.setString("VQUpdateJustUpdatedTo", version);
  if (build)
    d.setInteger("VQUpdateJustUpdatedBuild", *build);
  else
    d.remove("VQUpdateJustUpdatedBuild");
  d.set("VQUpdateJustUpdatedAt", nowSeconds());
}

/// Starts `script` with /bin/sh in a new session, descriptors 0-2 on /dev/null and every other
/// descriptor closed, with a minimal environment of its own that also carries `relaunchEnvironment`
/// (the argument vector is readable by every local user; the environment only by this one).
void spawnSwapShim(const std::string& script, const std::string& relaunchEnvironment) {
  // Tests receive the script and the environment text instead of a real process.
  if (VQUpdate::spawnForTesting) {
    VQUpdate::spawnForTesting(script, relaunchEnvironment);
    return;
  }
  std::string home = "HOME=" + VQUpdate::home.string();
  std::string path = "PATH=/usr/bin:/bin";
  std::string lang = "LC_ALL=C";
  std::string relaunch = std::string(VQUpdate::relaunchEnvironmentVariable) + "=" + relaunchEnvironment;
  // The child gets only these four variables; the app's own environment is not inherited.
  char* env[] = {home.data(), path.data(), lang.data(), relaunch.data(), nullptr};
  std::string sh = "/bin/sh", dashC = "-c", body = script;
  char* argv[] = {sh.data(), dashC.data(), body.data(), nullptr};
  // Its own session, descriptors 0-2 on /dev/null and every other descriptor closed.
  auto spawn = [&](bool detached, pid_t& pid) {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attr) != 0) return -1;
    if (posix_spawn_file_actions_init(&actions) != 0) {
      posix_spawnattr_destroy(&attr);
      return -1;
    }
    // The detached form adds a new session (setsid) and closes every descriptor from 3 up; the
    // fallback keeps only the /dev/null redirections.
    bool setup = !detached || posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID) == 0;
    setup = setup && posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0;
    setup = setup && posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0;
    setup = setup && posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
    setup = setup && (!detached || posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0);
    // -1 marks a failed setup; otherwise the result is posix_spawn's own error number.
    int rc = setup ? posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, env) : -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
  };
  pid_t pid = 0;
  // The detached form is tried first so that the shell survives the app quitting its session; an
  // ordinary child is started only if that fails.
  int rc = spawn(true, pid);
  if (rc == 0) {
    VQUpdate::log("swap shim started in its own session (pid " + std::to_string(pid) + ")");
    return;
  }
  VQUpdate::log(std::string("swap shim NOT in its own session: posix_spawn ") + (rc < 0 ? "setup failed" : "refused") +
                " rc=" + std::to_string(rc) + "; started as an ordinary child");
  rc = spawn(false, pid);
  // Thrown so that swap can clear swapScheduled and the caller can restore the staged build.
  if (rc != 0) throw UpdateError("the swap script could not be started", false);
}

/// Whether `name` can stand in a shell assignment: letters, digits and "_", not starting with a digit.
bool isShellName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

void quitToInstall();

}  // namespace

// Builds the shell text carried in the one relaunch variable. Each kept variable is exported as
// vq_eN with its value quoted, and vq_env gathers "-i NAME=${vq_eN} ..." for env -S in the
// relaunch command. Example: ("DISPLAY", ":0") gives export vq_e1=':0' and vq_env='-i
// DISPLAY=${vq_e1} VQ_BACKGROUND_LAUNCH=1'.
std::string VQUpdate::relaunchEnvironmentText(bool inFront) {
  // One variable of the swap script's environment, which the kernel takes up to 128 KiB long: the
  // lines keep to a budget; what does not fit is left out and logged.
  constexpr std::size_t budget = 64 * 1024;
  std::string env;
  std::string options = "-i";
  int dropped = 0;
  int kept = 0;
  for (const auto& [name, value] : relaunchEnvironment) {
    // A name that is not a shell name is skipped without counting as dropped.
    if (!isShellName(name)) continue;
    // Numbered by the variables kept, so the vq_eN names stay consecutive even when some are
    // dropped.
    const std::string local = "vq_e" + std::to_string(kept + 1);
    std::string line = "export " + local + "=" + UpdateRules::shellQuote(value) + "\n";
    std::string option = " " + name + "=${" + local + "}";
    // Both texts count against the budget; a variable that does not fit is dropped, but a later,
    // shorter one may still fit.
    if (env.size() + line.size() + options.size() + option.size() > budget) {
      ++dropped;
      continue;
    }
    ++kept;
    env += line;
    options += option;
  }
  if (dropped)
    log(std::to_string(dropped) +
        " variables of the environment did not fit the relaunch's environment; the relaunched app starts without them");
  // The launch-mode marker is added after the budget checks, so it is always present.
  options += inFront ? " VQ_FOREGROUND_LAUNCH=1" : " VQ_BACKGROUND_LAUNCH=1";
  env += "vq_env=" + UpdateRules::shellQuote(options) + "\n";
  return env;
}

namespace {

// Posted to the main thread, where requestQuit ends the app so that a script waiting on this
// process can go on.
void quitToInstall() {
  VQUpdate::postToMain([] {
    VQUpdate::log("quit requested so the staged update can install");
    VQUpdate::requestQuit();
  });
}

/// Starts the swap script for `staged`; throws when it cannot start.
void swap(const fs::path& staged, bool relaunch, bool inFront, const std::optional<std::string>& version) {
  // The checks run in this order: an installed copy exists, its location is installable, and the
  // staged path is not a preview; only then is swapScheduled claimed.
  if (!VQUpdate::bundlePath) throw UpdateError("not running from an installed copy", false);
  const fs::path& bundle = *VQUpdate::bundlePath;
  if (!VQUpdate::isInstallableLocation(bundle, VQUpdate::home)) {
    VQUpdate::log("refused to install: " + bundle.string() +
                  " is not an installable location, so an update would swap over a copy that is not the installed "
                  "app");
    throw UpdateError("this copy is not in /opt or ~/.local/opt, so updates install only into a copy that is", false);
  }
  // A staged path of /dev/null is refused outright.
  if (staged == "/dev/null") throw UpdateError("a preview update cannot be installed", false);
  {
    auto& s = state();
    std::lock_guard l(s.lock);
    // A second swapper in the same process would race the first; asking to quit again lets the
    // first one finish.
    if (s.swapScheduled) {
      VQUpdate::log(
          "a swap is already staged for this process; re-asking to quit rather than spawning a second swapper");
      if (relaunch) quitToInstall();
      return;
    }
    s.swapScheduled = true;
  }
  std::string script = VQUpdate::swapScript(staged, relaunch, inFront);
  std::string line = "swap shell spawned: waits for pid " + std::to_string(::getpid()) + ", then " + bundle.string() +
                     " <- " + staged.string();
  // Example: running /opt/Foo-1 with a staged folder named Foo-2 installs as /opt/Foo-2, matching
  // TGT in swapScript.
  if (staged.filename() != bundle.filename())
    line += " (renamed to " + (bundle.parent_path() / staged.filename()).string() + ")";
  line += relaunch ? (inFront ? ", relaunch in front" : ", relaunch in background") : ", no relaunch";
  VQUpdate::log(line);
  try {
    spawnSwapShim(script, VQUpdate::relaunchEnvironmentText(inFront));
  } catch (...) {
    std::lock_guard l(state().lock);
    state().swapScheduled = false;
    throw;
  }
  // Recorded only after the script has started; the build comes from the staged app-info and is
  // left out when unreadable.
  if (version) {
    auto info = AppInfo::read(staged);
    recordJustUpdated(*version, info ? info->buildNumber() : std::nullopt);
  }
  // Without a relaunch (an install on quit) the app is ending anyway, so no quit is requested.
  if (relaunch) quitToInstall();
}

void scheduleHeldInstallRetry();

// Runs on the update queue after heldRetryDelay and tries again to install a build that was held
// or deferred, rescheduling itself while the holds last.
void installHeldUpdate() {
  auto& s = state();
  {
    std::lock_guard l(s.lock);
    // Cleared first, so that a retry scheduled during this run really gets queued.
    s.heldRetryScheduled = false;
  }
  auto& d = VQUpdate::defaults();
  // Only an explicit false turns auto-install off; a missing setting counts as on.
  bool autoInstallOff = d.boolean("VQUpdateAutoInstall") == std::optional<bool>(false);
  bool eligible = VQUpdate::hasStagedUpdate() && !autoInstallOff;
  if (VQUpdate::mustNotInstallNow()) {
    // Retries stop once nothing is staged or auto-install is off.
    if (eligible) scheduleHeldInstallRetry();
    return;
  }
  // With silent mode off (the default), the activity hook may defer the install; with silent mode
  // on, only live work holds it.
  bool silentOff = !d.boolean("VQUpdateSilentWhenActive").value_or(false);
  if (!eligible) return;
  if (silentOff && VQUpdate::shouldDeferInstall()) {
    scheduleHeldInstallRetry();
    return;
  }
  if (!VQUpdate::bundlePath || !VQUpdate::isInstallableLocation(*VQUpdate::bundlePath, VQUpdate::home)) {
    VQUpdate::log("held install refused: " + (VQUpdate::bundlePath ? VQUpdate::bundlePath->string() : "?") +
                  " is not an installable location");
    return;
  }
  // Taken before the final checks so that installPending cannot take the same build; the hooks are
  // asked again because time has passed.
  auto taken = takeStagedUpdate();
  if (!taken) return;
  if (VQUpdate::mustNotInstallNow() || (silentOff && VQUpdate::shouldDeferInstall())) {
    restoreStagedUpdate(taken->first);
    scheduleHeldInstallRetry();
    return;
  }
  VQUpdate::setStatus("installing v" + taken->second + kEllipsis + " (no longer in use)");
  try {
    swap(taken->first, true, false, taken->second);
    s.heldInstallFailures = 0;
  } catch (const std::exception& e) {
    systemLog(std::string("[VQUpdate] held install failed: ") + e.what());
    restoreStagedUpdate(taken->first);
    // After three failed starts in a row, no more retries are queued, and the build stays staged
    // for the next check or quit; a success resets the count.
    if (++s.heldInstallFailures >= 3)
      VQUpdate::setStatus("v" + taken->second +
                          " could not start installing; it installs at the next check or on quit");
    else
      scheduleHeldInstallRetry();
  }
}

// Queues installHeldUpdate after heldRetryDelay, unless one is already queued.
void scheduleHeldInstallRetry() {
  {
    std::lock_guard l(state().lock);
    if (state().heldRetryScheduled) return;
    state().heldRetryScheduled = true;
  }
  updateQueue().asyncAfter(VQUpdate::heldRetryDelay, installHeldUpdate);
}

/// The answer box of the install prompt.
struct PromptBox {
  std::mutex m;
  std::condition_variable cv;
  bool answered = false, install = false, timedOut = false;
};

/// Asks "Install and Relaunch" / "Later" on the main thread and waits up to `promptWait`. An
/// answer that comes later still counts: "Install and Relaunch" then installs the build it was
/// asked about, which by then waits as the staged build.
bool askToInstall(const Appcast& e) {
  auto box = std::make_shared<PromptBox>();
  std::string title = "A new version is available";
  std::string message =
      "v" + e.version + " (" + std::to_string(e.build) + ") is ready. Install it now? The app will relaunch.";
  VQUpdate::postToMain([box, title, message] {
    bool answer = false;
    if (VQUpdate::confirmPresenter)
      answer = VQUpdate::confirmPresenter(title, message, "Install and Relaunch", "Later");
    // late is read under the lock, so exactly one side acts: either the waiter sees answered, or
    // the block sees timedOut and installs on its own.
    bool late = false;
    {
      std::lock_guard l(box->m);
      box->answered = true;
      box->install = answer;
      late = box->timedOut;
    }
    box->cv.notify_all();
    // A late yes goes through installPending, which takes the build marked ready before the
    // prompt.
    if (late && answer) VQUpdate::installPending();
  });
  std::unique_lock l(box->m);
  // wait_for returns holding box->m, so setting timedOut cannot interleave with the block's
  // update.
  if (!box->cv.wait_for(l, VQUpdate::promptWait, [&] { return box->answered; })) {
    box->timedOut = true;
    return false;
  }
  return box->install;
}

// Chooses among ready only, holding for live work, deferring for activity, asking, and installing
// now, in that order; every path except installing now leaves the build marked ready.
void installDecision(const Appcast& e, const fs::path& staged, bool interactive) {
  auto& d = VQUpdate::defaults();
  auto& s = state();
  const std::string& v = e.version;
  bool silent = VQUpdate::silentWhenActive();
  // Only an explicit false stops automatic installs, and interactive checks ignore it.
  if (!interactive && d.boolean("VQUpdateAutoInstall") == std::optional<bool>(false)) {
    VQUpdate::markReady(staged, e);
    VQUpdate::setStatus("v" + v + " ready to install");
    callOnMain(VQUpdate::onUpdateReady, v);
    return;
  }
  // exchange makes the warning appear only once per process.
  if (!interactive && !s.liveWorkHookDeclared && !s.liveWorkWarningShown.exchange(true)) {
    systemLog("[VQUpdate] live-work hook UNDECLARED for " + VQUpdate::appKey +
              ": this install relaunches the app with no hold. Assign VQUpdate.mustNotInstallNow, or set "
              "VQUpdate.holdsNoLiveWork = true if it holds none.");
  }
  // Asks only for a check the person started, and never in silent mode.
  bool ask = interactive && !silent;
  // Live work holds the installs the person did not ask for; one they ask for in the prompt goes ahead
  // (an upload in flight is theirs to interrupt).
  if (!ask && VQUpdate::mustNotInstallNow()) {
    VQUpdate::markReady(staged, e);
    VQUpdate::setStatus("v" + v + " ready. Holding while this computer is in use");
    systemLog("[VQUpdate] holding v" + v + ": installing now would end live work");
    // In silent mode, the ready hook is not called while the install is held.
    if (!silent) callOnMain(VQUpdate::onUpdateReady, v);
    scheduleHeldInstallRetry();
    return;
  }
  // With silent mode off, the host's activity hook can defer an automatic install.
  if (!interactive && !d.boolean("VQUpdateSilentWhenActive").value_or(false) && VQUpdate::shouldDeferInstall()) {
    VQUpdate::markReady(staged, e);
    VQUpdate::setStatus("v" + v + " ready. Installs on its own when you're not using the app");
    callOnMain(VQUpdate::onUpdateReady, v);
    scheduleHeldInstallRetry();
    return;
  }
  if (ask) {
    // Ready first, so that a late "Install and Relaunch" finds the build it was asked about.
    VQUpdate::markReady(staged, e);
    if (!askToInstall(e)) {
      VQUpdate::setStatus("v" + v + " ready to install");
      callOnMain(VQUpdate::onUpdateReady, v);
      return;
    }
    // Taken so that a retry or an install on quit cannot swap it again; if another path already
    // took it, that path installs instead.
    if (!takeStagedUpdate()) return;
  }
  VQUpdate::setStatus("installing v" + v + kEllipsis);
  // inFront follows ask, so a build the person accepted relaunches in front.
  swap(staged, true, ask, v);
}

// One check on the update queue. It fetches the feed, compares it with the running and installed
// builds, applies the retry and download settings, then downloads, verifies and hands over to
// installDecision.
void runCheck(bool interactive) {
  auto& d = VQUpdate::defaults();
  // Stamped before the fetch, so a failed check still counts as a check.
  d.set("VQUpdateLastCheck", nowSeconds());
  std::string t = shortTime();
  auto entry = fetchAppcast();
  if (!entry) {
    VQUpdate::setStatus("checked " + t + kMiddle + "feed unreachable");
    if (interactive)
      showNotice("Couldn't reach the update feed", "No update was applied. " + VQUpdate::feedBase +
                                                       " may be unreachable from this network; the app keeps "
                                                       "working as-is.");
    return;
  }
  const Appcast& e = *entry;
  auto [rv, rb] = VQUpdate::runningVersionAndBuild();
  VQUpdate::log("feed says v" + e.version + " (" + std::to_string(e.build) + "); running v" + rv + " (" +
                std::to_string(rb) + ") at " + (VQUpdate::bundlePath ? VQUpdate::bundlePath->string() : "?"));
  // When the feed is not newer, a running build ahead of the feed's build is reported separately
  // from a plain up-to-date result.
  if (!UpdateRules::isNewer(e.version, e.build, rv, rb)) {
    std::string p = published(e);
    if (rb > e.build) {
      VQUpdate::setStatus("checked " + t + kMiddle + "build " + std::to_string(rb) +
                          " is newer than the published build " + std::to_string(e.build));
      if (interactive)
        showNotice("This computer is ahead of the update feed",
                   "This computer runs build " + std::to_string(rb) + ". The newest published build is " +
                       std::to_string(e.build) + p + ", so other computers will not see build " + std::to_string(rb) +
                       " until it is published.");
    } else {
      VQUpdate::setStatus("checked " + t + kMiddle + "up to date" + kMiddle + "build " + std::to_string(rb) +
                          " is the newest published" + p);
      if (interactive)
        showNotice("You're up to date",
                   "Build " + std::to_string(rb) + " (v" + rv + ") is the newest published build" + p + ".");
    }
    return;
  }
  // Newer than the running build but not newer than the copy on disk: an earlier swap already
  // installed it, so the app only needs a relaunch.
  if (auto disk = VQUpdate::installedVersionAndBuild();
      disk && !UpdateRules::isNewer(e.version, e.build, disk->first, disk->second)) {
    std::string db = std::to_string(disk->second);
    VQUpdate::log("feed v" + e.version + " (" + std::to_string(e.build) + ") is not newer than the build on disk v" +
                  disk->first + " (" + db + "); leaving it");
    VQUpdate::setStatus("checked " + t + kMiddle + "a newer build is installed (v" + disk->first +
                        "); relaunch to use it");
    callOnMain(VQUpdate::onNewerBuildInstalled, disk->first + " (" + db + ")");
    return;
  }
  // Automatic checks skip a release whose swap failed kAttemptLimit times, matched by version and
  // build; an interactive check still tries.
  if (!interactive && d.string("VQUpdateSwapFailVersion") == e.version &&
      d.integer("VQUpdateSwapFailBuild") == e.build &&
      d.integer("VQUpdateSwapFailCount").value_or(0) >= kAttemptLimit) {
    VQUpdate::setStatus("checked " + t + kMiddle + "v" + e.version +
                        " could not be installed. Automatic retries are paused");
    return;
  }
  // An explicit false on auto-download only announces the release.
  if (!interactive && d.boolean("VQUpdateAutoDownload") == std::optional<bool>(false)) {
    VQUpdate::setStatus("checked " + t + kMiddle + "v" + e.version + " available");
    callOnMain(VQUpdate::onUpdateReady, e.version);
    return;
  }
  VQUpdate::setStatus("downloading v" + e.version + kEllipsis);
  try {
    fs::path staged = VQUpdate::downloadAndVerify(e);
    installDecision(e, staged, interactive);
  } catch (const std::exception& error) {
    VQUpdate::log("update to v" + e.version + " failed: " + error.what());
    // Only an UpdateError marked network gives the connection message; any other exception gives
    // the install message.
    auto* u = dynamic_cast<const UpdateError*>(&error);
    std::string m = VQUpdate::userMessage(u && u->network);
    VQUpdate::setStatus("checked " + t + kMiddle + "v" + e.version + " failed: " + m);
    if (interactive) showNotice("Update failed", m);
  }
}

}  // namespace

// Assigning the hook also counts as declaring it, which silences the warning in installDecision.
void VQUpdate::setMustNotInstallNow(std::function<bool()> hook) {
  mustNotInstallNow = std::move(hook);
  state().liveWorkHookDeclared = true;
}

bool VQUpdate::liveWorkHookDeclared() { return state().liveWorkHookDeclared; }

// false leaves the declared state as it is.
void VQUpdate::setHoldsNoLiveWork(bool value) {
  if (value) state().liveWorkHookDeclared = true;
}

// Resolved once under the lock: the standard store, or the suite named by
// DROVE_SHOT_DEFAULTS_SUITE when that name passes isPlainSuiteName and the suite opens.
DefaultsStore& VQUpdate::defaults() {
  auto& s = state();
  std::lock_guard l(s.lock);
  if (!s.defaults) {
    s.defaults = &DefaultsStore::standard();
    const char* suite = std::getenv("DROVE_SHOT_DEFAULTS_SUITE");
    if (suite && *suite) {
      DefaultsStore* named = UpdateRules::isPlainSuiteName(suite) ? DefaultsStore::suite(suite) : nullptr;
      if (named)
        s.defaults = named;
      else
        systemLog("[VQUpdate] DROVE_SHOT_DEFAULTS_SUITE is not a plain suite name; using the standard settings");
    }
  }
  return *s.defaults;
}

// A missing setting reads as on.
bool VQUpdate::readsOn(const char* key) { return defaults().boolean(key).value_or(true); }

// Check and download count as on unless explicitly false, and so does install, so a fresh install
// reads as enabled.
bool VQUpdate::automaticUpdatesEnabled() {
  auto& d = defaults();
  if (d.boolean("VQUpdateAutoCheck") == std::optional<bool>(false)) return false;
  if (d.boolean("VQUpdateAutoDownload") == std::optional<bool>(false)) return false;
  return d.boolean("VQUpdateAutoInstall").value_or(true);
}

void VQUpdate::setAutomaticUpdates(bool on) {
  auto& d = defaults();
  d.setBool("VQUpdateAutoCheck", on);
  d.setBool("VQUpdateAutoDownload", on);
  d.setBool("VQUpdateAutoInstall", on);
}

// Silent mode needs its own setting explicitly true and auto-install not explicitly false.
bool VQUpdate::silentWhenActive() {
  auto& d = defaults();
  if (!d.boolean("VQUpdateSilentWhenActive").value_or(false)) return false;
  return d.boolean("VQUpdateAutoInstall").value_or(true);
}

void VQUpdate::log(const std::string& text) {
  systemLog("[VQUpdate] " + text);
  // Lines are stamped in local time and escaped like the syslog copy.
  std::string line = localStamp("%Y-%m-%d %H:%M:%S") + " app: " + escapeLogControls(text) + "\n";
  fs::path file = logFilePath;
  if (file.empty()) return;
  // Appended on the log queue with the size cap; a failed append is ignored.
  logQueue().async([file, line, limit = logLimitBytes] { (void)AtomicFile::append(file, line, limit); });
}

void VQUpdate::setStatus(const std::string& text) {
  // Every status is logged first, then passed to onStatus on the main thread.
  log(text);
  callOnMain(onStatus, text);
}

// Example: /opt/Foo holding the app-info file, with no app-info in any folder above, gives parent
// /opt and text "/opt/", which matches.
bool VQUpdate::isInstallableLocation(const fs::path& bundle, const fs::path& homeDir) {
  if (!bundle.is_absolute()) return false;
  fs::path normal = bundle.lexically_normal();
  // A trailing slash leaves an empty filename; stepping up makes /opt/Foo/ behave like /opt/Foo.
  if (normal.filename().empty()) normal = normal.parent_path();
  std::error_code ec;
  if (!fs::is_regular_file(normal / AppInfo::fileName, ec)) return false;
  // weakly_canonical resolves links in the parent, so the prefix test sees the real location.
  fs::path parent = fs::weakly_canonical(normal.parent_path(), ec);
  if (ec) return false;
  // Inside another installed copy: some folder above holds an app-info file of its own.
  for (fs::path p = parent; !p.empty() && p != p.root_path(); p = p.parent_path())
    if (fs::exists(p / AppInfo::fileName, ec)) return false;
  // The added slash keeps /optional/Foo from matching /opt.
  std::string text = parent.string() + "/";
  std::string opt = "/opt/";
  std::string homeOpt = fs::weakly_canonical(homeDir, ec).string() + "/.local/opt/";
  // An empty homeDir turns off the ~/.local/opt branch.
  return text.rfind(opt, 0) == 0 || (!homeDir.empty() && text.rfind(homeOpt, 0) == 0);
}

// The first answer is cached, so after the copy on disk changes this still reports the build the
// process started with; installedVersionAndBuild reads the disk instead.
std::pair<std::string, std::int64_t> VQUpdate::runningVersionAndBuild() {
  auto& s = state();
  {
    std::lock_guard l(s.lock);
    if (s.running) return *s.running;
  }
  std::pair<std::string, std::int64_t> running{fallbackVersion, fallbackBuild};
  if (bundlePath) {
    if (auto info = AppInfo::read(*bundlePath)) {
      // An empty version reads as "0", and an unreadable build compares as 0.
      running.first = info->version.empty() ? "0" : info->version;
      auto build = info->buildNumber();
      if (!build) log("warning: the build is '" + info->build + "' (not an integer); comparing as build 0");
      running.second = build.value_or(0);
    }
  }
  std::lock_guard l(s.lock);
  s.running = running;
  return running;
}

// Read fresh on every call, so it sees a build that a swap has put on disk.
std::optional<std::pair<std::string, std::int64_t>> VQUpdate::installedVersionAndBuild() {
  if (!bundlePath) return std::nullopt;
  auto info = AppInfo::read(*bundlePath);
  if (!info || info->version.empty()) return std::nullopt;
  return std::make_pair(info->version, info->buildNumber().value_or(0));
}

std::string VQUpdate::appName() {
  if (bundlePath)
    if (auto info = AppInfo::read(*bundlePath); info && !info->name.empty()) return info->name;
  return "the app";
}

std::string VQUpdate::userMessage(bool network) {
  if (network) return "Could not reach the update server. Check your connection and try again.";
  return "The update could not be installed. Try again in a moment; " + appName() + " keeps working as it is.";
}

// Ignored once a swap is scheduled, so a late check cannot replace the build that is installing.
void VQUpdate::markReady(const fs::path& staged, const Appcast& e) {
  auto& s = state();
  std::lock_guard l(s.lock);
  if (s.swapScheduled) return;
  s.stagedApp = staged;
  s.readyVersion = e.version;
  s.readyNotes = e.notes;
  s.readyNotesURL = e.notesURL;
  s.readyCritical = e.critical;
}

bool VQUpdate::hasStagedUpdate() {
  std::lock_guard l(state().lock);
  return state().stagedApp.has_value();
}

VQUpdate::ReadySnapshot VQUpdate::readySnapshot() {
  auto& s = state();
  std::lock_guard l(s.lock);
  return {s.readyVersion, s.readyNotes, s.readyNotesURL, s.readyCritical, s.stagedApp.has_value()};
}

// The order matters: the digest and the signature are checked on the exact bytes before the
// archive is opened, and the id, version and executable are checked after unpacking. The download
// file is deleted when download leaves scope, whether the function returns or throws.
fs::path VQUpdate::downloadAndVerify(const Appcast& e) {
  std::string why;
  auto root = UpdateStaging::root(caches, &why);
  if (!root) throw UpdateError(why, false);
  // The archive goes to a private file as it arrives, digested on the way, never whole in memory.
  auto download = UpdateStaging::DownloadFile::create(*root, &why);
  if (!download) throw UpdateError(why, false);
  UpdateSignature::Sha256 digest;
  bool writeFailed = false;
  auto body =
      fetch(e.url, archiveDeadlineSeconds - kFetchGraceSeconds, 1024ull * 1024 * 1024, [&](std::string_view chunk) {
        digest.update(chunk);
        // A failed disk write makes the sink answer false; writeFailed tells this apart from a
        // network failure.
        if (download->append(chunk)) return true;
        writeFailed = true;
        return false;
      });
  if (writeFailed) throw UpdateError("cannot write the download to the staging folder", false);
  // An empty download counts as a network failure.
  if (!body || download->size() == 0) throw UpdateError("download failed", true);
  auto parsed = Url::parse(e.url);
  log("downloaded " + std::to_string(download->size()) + " bytes from " + (parsed ? parsed->lastPathComponent() : "?"));
  std::string h = digest.finishHex();
  // An exact comparison with the lower-case hex digest.
  if (h != e.sha256)
    throw UpdateError("sha256 mismatch (got " + h.substr(0, 12) + kEllipsis + ", manifest " + e.sha256.substr(0, 12) +
                          kEllipsis + ")",
                      false);
  log("sha256 matches the manifest");
  // Read back whole, not mapped: a disk that errs, or a file cut meanwhile, is an error here rather
  // than a signal that ends the app.
  auto readBack = AtomicFile::readFile(download->path());
  // The size check catches a file that was shortened after it was written.
  if (readBack.status != AtomicFile::ReadStatus::ok || readBack.bytes.size() != download->size())
    throw UpdateError("cannot read the download back from the staging folder" +
                          (readBack.why.empty() ? std::string() : " (" + readBack.why + ")"),
                      false);
  std::string_view bytes = readBack.bytes;
  if (!UpdateSignature::verifyWithTrustedKeys(bytes, e.signature))
    throw UpdateError("signature invalid (not signed by a release key of this app)", false);
  log("signature verified by a release key");
  // Only a signed archive is looked into.
  auto survey = UpdateArchive::check(bytes);
  if (!survey.ok) throw UpdateError("archive refused: " + survey.error, false);
  auto folder = UpdateStaging::fresh(*root, appKey, e.version, e.build, &why);
  if (!folder) throw UpdateError(why, false);
  // Every failure after the folder exists removes that folder before throwing.
  auto fail = [&folder](const std::string& text) {
    UpdateStaging::removeTree(*folder);
    return UpdateError(text, false);
  };
  auto unpacked = UpdateArchive::extract(bytes, *folder);
  if (!unpacked.ok) throw fail("unzip failed: " + unpacked.error);
  log("unzipped into " + folder->string());
  auto staged = UpdateStaging::stagedApp(*folder);
  if (!staged) throw fail("no app in the archive");
  auto info = AppInfo::read(*staged);
  auto runningInfo = bundlePath ? AppInfo::read(*bundlePath) : std::nullopt;
  std::string stagedId = info && !info->id.empty() ? info->id : "no id";
  std::string runningId = runningInfo && !runningInfo->id.empty() ? runningInfo->id : "this app";
  // Both ids must be present and equal; a missing running app-info also refuses.
  if (!info || info->id.empty() || !runningInfo || info->id != runningInfo->id)
    throw fail("different app in the feed (" + stagedId + " is not " + runningId + "); keeping this one");
  // buildNumber is optional, so an unreadable build never equals the feed's build.
  if (info->version != e.version || info->buildNumber() != std::optional<std::int64_t>(e.build))
    throw fail("the archive holds v" + info->version + " (" + info->build + "), not the feed's v" + e.version + " (" +
               std::to_string(e.build) + ")");
  if (!info->hasPlainExecutable()) throw fail("the archive's app-info names no plain executable");
  struct stat st {};
  fs::path exe = *staged / info->executable;
  // lstat refuses a link as the executable; the file must be regular and carry the owner execute
  // bit.
  if (::lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR))
    throw fail("the archive's app has no main executable");
  log("verified (sha256, Ed25519 release signature, app id " + info->id + ") and staged at " + staged->string());
  return *staged;
}

// Puts shell assignments in front of swapScriptBody, with each path single-quoted. It requires
// bundlePath to be set, which swap checks first. Example: the current copy /opt/Foo gives INC
// /opt/.Foo.incoming and LOCK <caches>/VQUpdate/_opt_Foo.swaplock.
std::string VQUpdate::swapScript(const fs::path& staged, bool relaunch, bool /*inFront: in the environment text*/,
                                 long pid) {
  using UpdateRules::shellQuote;
  const fs::path& cur = *bundlePath;
  fs::path tgt = staged.filename() != cur.filename() ? cur.parent_path() / staged.filename() : cur;
  fs::path lockDir = caches / "VQUpdate";
  std::string lockName = cur.string();
  for (char& c : lockName)
    if (c == '/') c = '_';
  auto info = AppInfo::read(cur);
  std::string script;
  // A negative pid stands for this process.
  script += "PID=" + std::to_string(pid < 0 ? static_cast<long>(::getpid()) : pid) + "\n";
  script += "CUR=" + shellQuote(cur.string()) + "\n";
  script += "TGT=" + shellQuote(tgt.string()) + "\n";
  script += "NEW=" + shellQuote(staged.string()) + "\n";
  script += "STAGE=" + shellQuote(staged.parent_path().string()) + "\n";
  script += "INC=" + shellQuote((cur.parent_path() / ("." + cur.filename().string() + ".incoming")).string()) + "\n";
  script += "LOG=" + shellQuote(logFilePath.string()) + "\n";
  script += "LOCKDIR=" + shellQuote(lockDir.string()) + "\n";
  script += "LOCK=" + shellQuote((lockDir / (lockName + ".swaplock")).string()) + "\n";
  script += "BID=" + shellQuote(info ? info->id : "") + "\n";
  // 1 when relaunching, empty otherwise.
  script += std::string("RELAUNCH=") + (relaunch ? "1" : "") + "\n";
  script += "COPY_WAIT=" + std::to_string(std::clamp(copyWaitSeconds, 1, 3600)) + "\n";
  script += swapScriptBody;
  return script;
}

// Refuses without an appKey, with VQ_UPDATE_OFF=1, or outside an installable location; otherwise
// settles any pending just-updated marker. Example: a marker for v2.1 build 50 that does not match
// the running build counts attempt 1, then 2, then 3, and at 3 automatic retries for that build
// stop.
bool VQUpdate::start() {
  if (appKey.empty()) {
    systemLog("[VQUpdate] appKey not set; updater disabled");
    return false;
  }
  const char* off = std::getenv("VQ_UPDATE_OFF");
  if (off && std::string_view(off) == "1") {
    systemLog("[VQUpdate] VQ_UPDATE_OFF=1: updater off for this process");
    return false;
  }
  if (!bundlePath || !isInstallableLocation(*bundlePath, home)) {
    log("running from " + (bundlePath ? bundlePath->string() : std::string("a build tree")) +
        ", which is not an installable location (outside /opt and ~/.local/opt, or inside another install): updater "
        "off, so the feed cannot replace this copy");
    return false;
  }
  auto& d = defaults();
  if (auto expected = d.string("VQUpdateJustUpdatedTo")) {
    // The marker is removed at once, so each swap is judged on one launch only.
    d.remove("VQUpdateJustUpdatedTo");
    auto expectedBuild = d.integer("VQUpdateJustUpdatedBuild");
    d.remove("VQUpdateJustUpdatedBuild");
    double at = d.number("VQUpdateJustUpdatedAt").value_or(0);
    d.remove("VQUpdateJustUpdatedAt");
    auto [rv, rb] = runningVersionAndBuild();
    // Version and build both: an update that changes only the build took only when the build did.
    bool took = rv == *expected && (!expectedBuild || *expectedBuild == rb);
    if (took) {
      d.remove("VQUpdateSwapFailVersion");
      d.remove("VQUpdateSwapFailBuild");
      d.remove("VQUpdateSwapFailCount");
      char duration[96];
      if (at > 0)
        std::snprintf(duration, sizeof duration, "%.1f s (swap start to this launch)", nowSeconds() - at);
      else
        std::snprintf(duration, sizeof duration, "(swap start not recorded)");
      log("running v" + *expected + " after a swap; update took " + duration);
      callOnMain(onJustUpdated, *expected);
    } else {
      // -1 stands for a marker that has no build.
      std::int64_t buildKey = expectedBuild.value_or(-1);
      // Attempts add up only for the same version and build; another release starts again at 1.
      bool same = d.string("VQUpdateSwapFailVersion") == *expected && d.integer("VQUpdateSwapFailBuild") == buildKey;
      std::int64_t attempt = same ? d.integer("VQUpdateSwapFailCount").value_or(0) + 1 : 1;
      d.setString("VQUpdateSwapFailVersion", *expected);
      d.setInteger("VQUpdateSwapFailBuild", buildKey);
      d.setInteger("VQUpdateSwapFailCount", attempt);
      log("swap to v" + *expected + " did not take (attempt " + std::to_string(attempt) + " of " +
          std::to_string(kAttemptLimit) + "); still running v" + rv);
      if (attempt >= kAttemptLimit)
        setStatus("v" + *expected + " could not be installed after " + std::to_string(attempt) +
                  " attempts. Automatic retries are paused");
    }
  }
  return true;
}

// Checks the key and the location, then refuses while a swap is scheduled or another check is
// running; the flag is set under the lock and cleared on the queue after runCheck.
void VQUpdate::check(bool interactive) {
  std::string flag = interactive ? "true" : "false";
  if (appKey.empty()) {
    log("check requested but appKey is empty; updater disabled");
    return;
  }
  if (!bundlePath || !isInstallableLocation(*bundlePath, home)) {
    std::string where = bundlePath ? bundlePath->string() : std::string("a build tree");
    log("check refused: " + where + " is not an installable location");
    if (interactive)
      showNotice("Updates install into /opt or ~/.local/opt",
                 "This copy runs from " + where +
                     ". Updates install only into a copy in /opt or ~/.local/opt, so open that copy to update.");
    return;
  }
  auto& s = state();
  {
    std::unique_lock l(s.lock);
    if (s.swapScheduled) {
      l.unlock();
      log("check requested (interactive=" + flag + ") after a swap was already scheduled; not started");
      setStatus("an update is already installing");
      return;
    }
    if (s.checkInFlight) {
      l.unlock();
      log("check requested (interactive=" + flag + ") while a check is already in flight; not started");
      if (interactive)
        showNotice("Already checking for updates",
                   "A check started a moment ago is still running. If it finds a newer build, it will offer to "
                   "install it.");
      return;
    }
    s.checkInFlight = true;
  }
  log("check started (interactive=" + flag + ", feed " + feedBase + "/" + appKey + ")");
  updateQueue().async([interactive] {
    runCheck(interactive);
    std::lock_guard l(state().lock);
    state().checkInFlight = false;
  });
}

// Rate-limits requests from outside the app. Example with the 60 s interval: a request at 0 s
// runs, one at 30 s is let go, and one at 70 s runs and logs that 1 was let go.
void VQUpdate::requestCheck() {
  auto& s = state();
  int coalesced = 0;
  {
    std::lock_guard l(s.lock);
    auto now = std::chrono::steady_clock::now();
    if (s.checkInFlight || (s.lastRequestedCheck && now - *s.lastRequestedCheck < requestedCheckInterval)) {
      ++s.coalescedRequests;
      return;
    }
    // Stamped even when the auto-check setting is off and no check follows.
    s.lastRequestedCheck = now;
    coalesced = std::exchange(s.coalescedRequests, 0);
  }
  log("background check requested by the session bus" +
      (coalesced ? " (" + std::to_string(coalesced) + " earlier requests let go: a check ran or had just run)"
                 : std::string()));
  if (readsOn("VQUpdateAutoCheck")) check(false);
}

// With nothing staged, this runs an interactive check instead. Otherwise it takes the build now
// and swaps it on the queue, relaunching in front; a failed start puts the build back.
void VQUpdate::installPending() {
  if (!hasStagedUpdate()) {
    check(true);
    return;
  }
  if (!bundlePath || !isInstallableLocation(*bundlePath, home)) {
    log("pending install refused: " + (bundlePath ? bundlePath->string() : "?") + " is not an installable location");
    return;
  }
  // The person asked for it: neither live work nor their activity holds it.
  auto taken = takeStagedUpdate();
  if (!taken) return;
  updateQueue().async([taken] {
    try {
      swap(taken->first, true, true, taken->second);
    } catch (const std::exception& e) {
      systemLog(std::string("[VQUpdate] pending install failed: ") + e.what());
      restoreStagedUpdate(taken->first);
    }
  });
}

// Runs synchronously on the caller's thread during quit and swaps without a relaunch; the hooks
// are not asked.
void VQUpdate::installPendingOnQuit() {
  if (!hasStagedUpdate()) return;
  if (!bundlePath || !isInstallableLocation(*bundlePath, home)) {
    log("pending install refused: " + (bundlePath ? bundlePath->string() : "?") + " is not an installable location");
    return;
  }
  // The app is ending anyway; live work does not hold this install.
  auto taken = takeStagedUpdate();
  if (!taken) return;
  try {
    swap(taken->first, false, false, taken->second);
  } catch (const std::exception& e) {
    systemLog(std::string("[VQUpdate] on-quit install failed: ") + e.what());
    restoreStagedUpdate(taken->first);
  }
}

// Restarts into the copy already on disk, without a swap. The command reads the relaunch text from
// its variable and unsets it. It waits up to 100 × 0.2 s = 20 s for this process to end, evals the
// text to set vq_e* and vq_env, then execs the app through env -S and setsid. The marker is
// recorded so that start() can judge the result.
void VQUpdate::relaunchIntoInstalledBuild(bool inFront) {
  if (!bundlePath || !isInstallableLocation(*bundlePath, home)) return;
  auto disk = installedVersionAndBuild();
  auto info = AppInfo::read(*bundlePath);
  if (!disk || !info || !info->hasPlainExecutable()) return;
  // Callers decide on holds: the automatic relaunch asks live work first, a person's request does not.
  // The variables ride in the shell's environment, as for the swap script, and only the app gets them.
  std::string command = "R=${" + std::string(relaunchEnvironmentVariable) + "-}; unset " +
                        std::string(relaunchEnvironmentVariable) + "; i=0; while /bin/kill -0 " +
                        std::to_string(::getpid()) +
                        " 2>/dev/null && [ $i -lt 100 ]; do /bin/sleep 0.2; i=$((i+1)); done; eval \"$R\"; exec "
                        "/usr/bin/env -S \"${vq_env:--i}\" /usr/bin/setsid " +
                        UpdateRules::shellQuote((*bundlePath / info->executable).string());
  try {
    spawnSwapShim(command, relaunchEnvironmentText(inFront));
  } catch (const std::exception& e) {
    log(std::string("relaunch into the installed build did not start: ") + e.what());
    return;
  }
  log("relaunching into the installed v" + disk->first + " (" + std::to_string(disk->second) + "), " +
      (inFront ? "in front" : "in the background"));
  recordJustUpdated(disk->first, disk->second);
  quitToInstall();
}

// Returns once the items queued ahead of it on both queues have run.
void VQUpdate::drainForTesting() {
  updateQueue().sync([] {});
  logQueue().sync([] {});
}

// Returns the shared state and most static settings to their defaults; a held retry that is
// already queued stays queued.
void VQUpdate::resetForTesting() {
  auto& s = state();
  {
    std::lock_guard l(s.lock);
    s.checkInFlight = s.swapScheduled = s.readyCritical = s.heldRetryScheduled = false;
    s.stagedApp.reset();
    s.readyVersion.reset();
    s.readyNotes.reset();
    s.readyNotesURL.reset();
    s.running.reset();
    s.defaults = nullptr;
    s.heldInstallFailures = 0;
    s.lastRequestedCheck.reset();
    s.coalescedRequests = 0;
  }
  s.liveWorkHookDeclared = false;
  s.liveWorkWarningShown = false;
  appKey.clear();
  feedBase = "https://updates.halvorn.app";
  allowLoopbackHttp = false;
  mustNotInstallNow = [] { return false; };
  shouldDeferInstall = [] { return false; };
  noticePresenter = nullptr;
  confirmPresenter = nullptr;
  onStatus = onUpdateReady = onNewerBuildInstalled = onJustUpdated = [](const std::string&) {};
  postToMain = [](std::function<void()> f) { f(); };
  requestQuit = [] {};
  bundlePath.reset();
  fallbackVersion = "0";
  fallbackBuild = 0;
  spawnForTesting = nullptr;
  promptWait = std::chrono::seconds(300);
  heldRetryDelay = std::chrono::seconds(300);
  requestedCheckInterval = std::chrono::seconds(60);
  logLimitBytes = 256 * 1024;
  relaunchEnvironment.clear();
}

}  // namespace wendlow
