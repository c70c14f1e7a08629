#pragma once
// The self-updater: it reads the update feed, downloads a newer build, proves that it is the
// published one (digest and Ed25519 signature over the archive, checked before anything reads
// inside it), unpacks it under the updater's own rules into a private staging folder, checks that
// it is this app at the feed's version and build, and installs it through a detached swap script
// once the app has quit. All of it is static: one updater per process.
//
// The app configures it (app key, hooks, the running copy's paths) and then calls start(). Hooks
// that carry notifications are chained, never replaced: keep the one you find and call it first.
// Everything here runs on the serial queue "vq.update" or the caller's thread; hooks named "on…",
// the presenters and quitToInstall run through `postToMain`.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WendlowKit/Update/Appcast.h"

namespace wendlow {

class DefaultsStore;

struct VQUpdate {
  // --- configuration, set before start() ---
  static std::string appKey;    // "wendlow-mac"; empty turns the updater off
  static std::string feedBase;  // https origin and path of the feed; a loopback override in tests
  static bool allowLoopbackHttp;
  static std::function<bool()> mustNotInstallNow;  // assign through setMustNotInstallNow()
  static void setMustNotInstallNow(std::function<bool()> hook);
  static void setHoldsNoLiveWork(bool value);
  /// True once the live-work hold was assigned (or the app declared it holds none).
  static bool liveWorkHookDeclared();
  static std::function<bool()> shouldDeferInstall;
  static std::function<void(const std::string& title, const std::string& message)> noticePresenter;
  static std::function<bool(const std::string& title, const std::string& message, const std::string& confirm,
                            const std::string& cancel)>
      confirmPresenter;
  static std::function<void(const std::string&)> onStatus;
  static std::function<void(const std::string&)> onUpdateReady;
  static std::function<void(const std::string&)> onNewerBuildInstalled;
  static std::function<void(const std::string&)> onJustUpdated;
  /// Runs work on the app's main thread (default: at once, on the caller's thread).
  static std::function<void(std::function<void()>)> postToMain;
  /// Asks the app to quit so that a spawned swap script can replace it (runs on the main thread).
  static std::function<void()> requestQuit;

  /// The running copy: its install prefix (none when it does not run from one), the home folder,
  /// the cache folder that holds staging and locks, and the updater log.
  static std::optional<std::filesystem::path> bundlePath;
  static std::filesystem::path home;
  static std::filesystem::path caches;
  static std::filesystem::path logFilePath;
  /// Version and build when the running copy has no app-info file (a build tree).
  static std::string fallbackVersion;
  static std::int64_t fallbackBuild;
  /// The swap script's body (the app ships it as a resource); the inputs are put in front as literals.
  static std::string swapScriptBody;
  /// The environment handed to the relaunched app, as literals: the one this process started with,
  /// less the updater's own launch markers.
  static std::vector<std::pair<std::string, std::string>> relaunchEnvironment;
  /// Seconds the swap script waits for another running copy (from "VQU_COPY_WAIT", checked).
  static int copyWaitSeconds;

  // --- settings in `defaults()` ---
  static DefaultsStore& defaults();
  static bool automaticUpdatesEnabled();
  static void setAutomaticUpdates(bool on);
  static bool silentWhenActive();
  /// A key whose missing value reads as on.
  static bool readsOn(const char* key);

  // --- operations ---
  /// The start-up work: false when the updater stays off for this process (no key, "VQ_UPDATE_OFF"=1,
  /// or a copy outside the install locations); true when the app should schedule background checks.
  static bool start();
  static void check(bool interactive);
  /// A background check asked for from outside the app (the session bus). None starts while a check
  /// runs or within `requestedCheckInterval` of the last one asked for; those let go are counted in
  /// the next request's log line instead of a line each.
  static void requestCheck();
  static std::chrono::milliseconds requestedCheckInterval;
  static bool hasStagedUpdate();
  /// Records a verified build as ready (nothing happens once a swap is scheduled).
  static void markReady(const std::filesystem::path& staged, const Appcast& entry);
  struct ReadySnapshot {
    std::optional<std::string> version, notes, notesURL;
    bool critical = false;
    bool staged = false;
  };
  /// The staged build's fields, read together under the state lock.
  static ReadySnapshot readySnapshot();
  static void installPending();
  static void installPendingOnQuit();
  static void relaunchIntoInstalledBuild(bool inFront);
  /// One line in the updater log (control characters written as \xHH); the log starts over once
  /// it reaches `logLimitBytes`.
  static void log(const std::string& text);
  static std::uint64_t logLimitBytes;
  static void setStatus(const std::string& text);

  static bool isInstallableLocation(const std::filesystem::path& bundle, const std::filesystem::path& home);
  static std::pair<std::string, std::int64_t> runningVersionAndBuild();
  static std::optional<std::pair<std::string, std::int64_t>> installedVersionAndBuild();
  /// "Could not reach…" or "The update could not be installed…".
  static std::string userMessage(bool network);
  static std::string appName();

  /// The downloaded, verified and unpacked build; throws std::runtime_error with the refusal.
  static std::filesystem::path downloadAndVerify(const Appcast& entry);
  /// The archive's download gives up this long after its request however it moves (an idle time-out
  /// of 300 s and 2 s of grace): an archive of N bytes needs a link of N / 302 bytes a second or more.
  static constexpr int archiveDeadlineSeconds = 302;
  /// The swap script with its inputs for a swap of the running copy to `staged`, waiting for `pid`
  /// (this process when -1). It holds no variable of the relaunch: the script's text is its argument.
  static std::string swapScript(const std::filesystem::path& staged, bool relaunch, bool inFront, long pid = -1);
  /// The relaunched app's variables as the swap script takes them, in the variable named below of its
  /// environment: shell text that, evaluated, exports each value under a name of its own that no shell
  /// treats specially ("export vq_e1='value'") and sets `vq_env` to `env -S` options that give the
  /// command exactly those variables under their real names, and the launch marker:
  /// "-i NAME=${vq_e1} … VQ_BACKGROUND_LAUNCH=1". So a name the shell would refuse or act on (OPTIND,
  /// IFS, PATH, PS4, ENV) reaches the app as it is, and the values never go in an argument:
  /// `eval "$text"; exec /usr/bin/env -S "$vq_env" COMMAND…`.
  static std::string relaunchEnvironmentText(bool inFront);
  static constexpr std::string_view relaunchEnvironmentVariable = "VQ_RELAUNCH_ENV";

  // --- tests ---
  /// Waits until the update queue has run everything submitted so far.
  static void drainForTesting();
  /// Forgets state, hooks and settings chosen on first use; the configuration returns to defaults.
  static void resetForTesting();
  /// Replaces the spawn of the swap script (arguments: the script text and the relaunch's variables);
  /// a throw is a failed spawn.
  static std::function<void(const std::string& script, const std::string& relaunchEnvironment)> spawnForTesting;
  /// Seconds the install prompt is waited for (default 300) and the held-install retry delay (300).
  static std::chrono::milliseconds promptWait;
  static std::chrono::milliseconds heldRetryDelay;
};

}  // namespace wendlow
