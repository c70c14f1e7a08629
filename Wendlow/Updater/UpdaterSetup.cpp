#include "WendlowKit/Coding/Json.h"

#include "Wendlow/Updater/UpdaterSetup.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <string_view>

#include "WendlowBuildConfig.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Platform/Folders.h"
#include "WendlowKit/Update/AppInfo.h"
#include "WendlowKit/Update/UpdateRules.h"
#include "WendlowKit/Update/UpdateSignature.h"
#include "WendlowKit/Update/VQUpdate.h"

static void initUpdaterResources() { Q_INIT_RESOURCE(Updater); }

namespace fs = std::filesystem;

namespace wendlow {

/// Receives the session-bus check request.
class UpdateCheckListener : public QObject {
  Q_OBJECT
 public Q_SLOTS:
  void checkForUpdates() {
    VQUpdate::log("background check requested by the session bus");
    if (VQUpdate::readsOn("VQUpdateAutoCheck")) VQUpdate::check(false);
  }
};

namespace UpdaterSetup {
namespace {

/// Variables a relaunched copy needs to reach the desktop, its session bus and its folders.
constexpr const char* kRelaunchVariables[] = {"HOME",
                                              "USER",
                                              "LOGNAME",
                                              "PATH",
                                              "LANG",
                                              "LC_ALL",
                                              "DISPLAY",
                                              "XAUTHORITY",
                                              "WAYLAND_DISPLAY",
                                              "XDG_RUNTIME_DIR",
                                              "XDG_SESSION_TYPE",
                                              "XDG_CURRENT_DESKTOP",
                                              "DBUS_SESSION_BUS_ADDRESS",
                                              "XDG_DATA_HOME",
                                              "XDG_CONFIG_HOME",
                                              "XDG_CACHE_HOME",
                                              "XDG_STATE_HOME",
                                              "QT_QPA_PLATFORM",
                                              "WL_API_ORIGIN",
                                              "WL_ACCOUNT_ORIGIN",
                                              "VQ_UPDATE_FEED_BASE",
                                              "VQ_UPDATE_TEST_PUBLIC_KEY"};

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
  if (auto feed = feedOverride(std::getenv("VQ_UPDATE_FEED_BASE"))) {
    VQUpdate::feedBase = *feed;
    VQUpdate::allowLoopbackHttp = true;
    const char* key = std::getenv("VQ_UPDATE_TEST_PUBLIC_KEY");
    if (key && *key) {
      if (auto raw = UpdateSignature::decodeBase64(key); raw && raw->size() == 32) UpdateSignature::addTestKey(*raw);
    }
  }
  VQUpdate::bundlePath = runningPrefix();
  VQUpdate::home = Folders::home().value_or(fs::path());
  VQUpdate::caches = Folders::caches().value_or(fs::path());
  if (!VQUpdate::caches.empty()) VQUpdate::logFilePath = VQUpdate::caches / "updater.log";
  VQUpdate::fallbackVersion = WENDLOW_SHORT_VERSION;
  VQUpdate::fallbackBuild = UpdateRules::readBuild(WENDLOW_BUILD_NUMBER).value_or(0);
  VQUpdate::swapScriptBody = swapScriptText().toStdString();
  VQUpdate::copyWaitSeconds = UpdateRules::copyWaitSeconds(std::getenv("VQU_COPY_WAIT"));
  VQUpdate::relaunchEnvironment.clear();
  for (const char* name : kRelaunchVariables) {
    const char* value = std::getenv(name);
    if (value && *value) VQUpdate::relaunchEnvironment.emplace_back(name, value);
  }
  VQUpdate::postToMain = [](std::function<void()> work) {
    QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
  };
  VQUpdate::requestQuit = [] {
    // Dialogs and sheets first, so that no nested loop keeps the process alive.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isModal()) w->close();
    QApplication::quit();
    QTimer::singleShot(3000, qApp, forceExitAfterRefusedQuit);
  };
}

void start() {
  configure();
  if (!VQUpdate::start()) return;
  static UpdateCheckListener listener;
  QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/vqupdate"), QStringLiteral("vqupdate.wendlow_mac"),
                                        QStringLiteral("checkForUpdates"), &listener, SLOT(checkForUpdates()));
  auto background = [] {
    if (VQUpdate::readsOn("VQUpdateAutoCheck")) VQUpdate::check(false);
  };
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
