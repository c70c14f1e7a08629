/*
 * Fills the self-updater's shared VQUpdate settings from this process and its environment, then
 * starts the updater and schedules its checks. configure runs once per process, and both start and
 * checkForUpdates call it first. It reads the trial feed and key variables through feedOverride,
 * finds the install prefix with runningPrefix, and builds the relaunch environment by filtering
 * startEnvironment through relaunchEnvironment. start goes on only when VQUpdate::start returns
 * true; it then listens on the session bus and arms a 20-second single shot and a six-hour
 * repeating timer, each of which checks only while the auto-check setting reads on.
 */
#include "WendlowKit/Coding/Json.h"

#include "Wendlow/Updater/UpdaterSetup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "WendlowBuildConfig.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Platform/Folders.h"
#include "WendlowKit/Update/AppInfo.h"
#include "WendlowKit/Update/UpdateRules.h"
#include "WendlowKit/Update/UpdateSignature.h"
#include "WendlowKit/Update/VQUpdate.h"

// The C runtime's environment block, a null-terminated array that startEnvironment walks.
extern char** environ;

static void initUpdaterResources() { Q_INIT_RESOURCE(Updater); }

namespace fs = std::filesystem;

namespace wendlow {

/// Receives the session-bus check request.
class UpdateCheckListener : public QObject {
  Q_OBJECT
 public Q_SLOTS:
  // start's D-Bus connection names this slot as text, so it must stay a Q_SLOT with exactly this
  // signature.
  void checkForUpdates() { VQUpdate::requestCheck(); }
};

namespace UpdaterSetup {
namespace {

/// Variables that describe one launch, never passed on: the updater's own markers (the swap script
/// sets the one that applies to the relaunch), the login launch's marker and the desktop's startup
/// tokens, which that launch used up.
constexpr std::string_view kLaunchMarkers[] = {"VQ_FOREGROUND_LAUNCH", "VQ_BACKGROUND_LAUNCH", "WENDLOW_LOGIN_LAUNCH",
                                               "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};

// Queued by requestQuit to run 3000 ms later, while qApp still exists; it flushes the updater log
// and then ends the process with status 0.
void forceExitAfterRefusedQuit() {
  VQUpdate::log("quit was refused (an unsaved document or a window said no); exiting so the staged update can install");
  VQUpdate::drainForTesting();  // the log's last lines reach the file
  std::exit(0);
}

}  // namespace

std::optional<std::string> feedOverride(const char* value) {
  if (!value || !*value) return std::nullopt;
  auto url = Url::parse(value);
  if (!url || !url->hasAuthority || !url->userinfo.empty() || url->query || url->fragment) return std::nullopt;
  std::string scheme = url->schemeLower();
  if ((scheme != "http" && scheme != "https") || !isLoopbackHost(url->host)) return std::nullopt;
  std::string text = value;
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

// Resolves /proc/self/exe and steps up two folders, e.g. /opt/wendlow/bin/wendlow gives
// /opt/wendlow. That prefix is kept only when its app info names a plain executable that resolves
// to the same file; any filesystem error gives none.
std::optional<fs::path> runningPrefix() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  fs::path prefix = exe.parent_path().parent_path();
  auto info = AppInfo::read(prefix);
  if (!info || !info->hasPlainExecutable()) return std::nullopt;
  fs::path named = fs::weakly_canonical(prefix / info->executable, ec);
  if (ec || named != fs::weakly_canonical(exe, ec)) return std::nullopt;
  return prefix;
}

// Drops entries with no '=' or an empty name, names that are not plain, launch markers, and every
// repeat of a name already kept, so the first one wins. For example {"A=1", "A=2", "1X=3",
// "DESKTOP_STARTUP_ID=x"} gives only (A, 1), and "B=x=y" keeps "x=y".
std::vector<std::pair<std::string, std::string>> relaunchEnvironment(const std::vector<std::string>& entries) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& entry : entries) {
    auto eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string name = entry.substr(0, eq);
    // Names a shell and env(1) take as assignments only: letters, digits and "_", not starting with a digit.
    bool plain = !(name[0] >= '0' && name[0] <= '9') && std::all_of(name.begin(), name.end(), [](char c) {
      return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (!plain || std::find(std::begin(kLaunchMarkers), std::end(kLaunchMarkers), name) != std::end(kLaunchMarkers))
      continue;
    if (std::any_of(out.begin(), out.end(), [&name](const auto& kept) { return kept.first == name; })) continue;
    out.emplace_back(std::move(name), entry.substr(eq + 1));
  }
  return out;
}

std::vector<std::string> startEnvironment() {
  // Taken once, at the first call (early in main), before anything in the process changes it.
  static const std::vector<std::string> entries = [] {
    std::vector<std::string> all;
    for (char** e = environ; e && *e; ++e) all.emplace_back(*e);
    return all;
  }();
  return entries;
}

QString swapScriptText() {
  initUpdaterResources();
  QFile file(QStringLiteral(":/updater/swap-shim.sh"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

void configure() {
  static bool done = false;
  if (done) return;
  done = true;
  VQUpdate::appKey = "wendlow-mac";
  // What the trial variables did is logged once the log's place is known (a trial is read from the log).
  std::vector<std::string> notes;
  // The test key is read only alongside an accepted feed override; without one it is dropped and
  // no note is written.
  const char* feedVariable = std::getenv("VQ_UPDATE_FEED_BASE");
  const char* key = std::getenv("VQ_UPDATE_TEST_PUBLIC_KEY");
  if (auto feed = feedOverride(feedVariable)) {
    VQUpdate::feedBase = *feed;
    VQUpdate::allowLoopbackHttp = true;
    if (key && *key) {
      if (auto raw = UpdateSignature::decodeBase64(key); raw && raw->size() == 32)
        UpdateSignature::addTestKey(*raw);
      else
        notes.push_back("VQ_UPDATE_TEST_PUBLIC_KEY ignored: not the base64 of a 32-byte Ed25519 public key");
    }
  } else if (feedVariable && *feedVariable) {
    notes.push_back(
        "VQ_UPDATE_FEED_BASE ignored: not an http(s) address on a loopback IP (127.0.0.1 or [::1]) without user or "
        "query; the published feed is used");
  }
  VQUpdate::bundlePath = runningPrefix();
  VQUpdate::home = Folders::home().value_or(fs::path());
  VQUpdate::caches = Folders::caches().value_or(fs::path());
  if (!VQUpdate::caches.empty()) VQUpdate::logFilePath = VQUpdate::caches / "updater.log";
  for (const auto& note : notes) VQUpdate::log(note);
  VQUpdate::fallbackVersion = WENDLOW_SHORT_VERSION;
  VQUpdate::fallbackBuild = UpdateRules::readBuild(WENDLOW_BUILD_NUMBER).value_or(0);
  VQUpdate::swapScriptBody = swapScriptText().toStdString();
  VQUpdate::copyWaitSeconds = UpdateRules::copyWaitSeconds(std::getenv("VQU_COPY_WAIT"));
  VQUpdate::relaunchEnvironment = relaunchEnvironment(startEnvironment());
  // Work handed over from any thread is queued to qApp's thread and runs on a later pass of its
  // event loop.
  VQUpdate::postToMain = [](std::function<void()> work) {
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
  };
  VQUpdate::requestQuit = [] {
    // Dialogs and sheets first, so that no nested loop keeps the process alive.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isModal()) w->close();
    // If the loop is still running when the timer fires, because a window refused to close,
    // forceExitAfterRefusedQuit ends the process.
    QApplication::quit();
    QTimer::singleShot(3000, qApp, forceExitAfterRefusedQuit);
  };
}

void start() {
  configure();
  if (!VQUpdate::start()) return;
  static UpdateCheckListener listener;
  bool listening = QDBusConnection::sessionBus().connect(
      QString(), QStringLiteral("/vqupdate"), QStringLiteral("vqupdate.wendlow_mac"), QStringLiteral("checkForUpdates"),
      &listener, SLOT(checkForUpdates()));
  auto [version, build] = VQUpdate::runningVersionAndBuild();
  VQUpdate::log("updater on for " + VQUpdate::bundlePath->string() + " (v" + version + ", build " +
                std::to_string(build) + "), feed " + VQUpdate::feedBase + "; " +
                (VQUpdate::readsOn("VQUpdateAutoCheck") ? "first automatic check in 20 s, then every 6 hours"
                                                        : "automatic checks are off") +
                "; check requests on the session bus " + (listening ? "heard" : "NOT heard (no session bus)"));
  auto background = [] {
    if (VQUpdate::readsOn("VQUpdateAutoCheck")) VQUpdate::check(false);
  };
  // The first check runs 20000 ms after start, then every 21600 s (six hours). background rereads
  // the auto-check setting each time, so turning it off stops the checks without stopping the
  // timers.
  QTimer::singleShot(20000, qApp, background);
  auto* timer = new QTimer(qApp);
  timer->setInterval(21600 * 1000);
  QObject::connect(timer, &QTimer::timeout, qApp, background);
  timer->start();
}

void checkForUpdates() {
  configure();
  VQUpdate::check(true);
}

}  // namespace UpdaterSetup
}  // namespace wendlow

#include "UpdaterSetup.moc"
