#include "Wendlow/App/MacAppDelegate.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdlib>
#include <memory>

#include <cstdlib>
#include <filesystem>

#include "Wendlow/Core/AppSeams.h"
#include "Wendlow/Core/MacLiveWorkPolicy.h"
#include "Wendlow/System/QuietLaunchRules.h"
#include "Wendlow/System/SwitcherGate.h"
#include "Wendlow/Theme/MenuKitBridge.h"
#include "WendlowBuildConfig.h"
#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Feedback/Feedback.h"
#include "WendlowKit/Feedback/UsageCounters.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Update/VQUpdate.h"

namespace wendlow {

MacAppDelegate::MacAppDelegate(MacScenes& scenes, bool quietCommandLine, QObject* parent)
    : QObject(parent), scenes_(scenes), quiet_(quietCommandLine) {}

void MacAppDelegate::willFinishLaunching() {
  // The app keeps running with no window; the hot key, links and a new launch bring the window back.
  QApplication::setQuitOnLastWindowClosed(false);
  QuietLaunchRules::logLaunchEvent();
}

void MacAppDelegate::didFinishLaunching() {
  AppSeams& seams = AppSeams::current();
  seams.installTouchInput();
  seams.installKeyMonitor();

  configureFeedbackIdentity();
  seams.startFeedbackReporter();

  hotKey_ = seams.registerHotKey([this] { scenes_.bringForward(); });
  if (seams.decideAtLaunch(quiet_))
    QTimer::singleShot(0, this, [this] {
      scenes_.showMainWindow();
      beginSwitcherGate();
    });

  seams.startMetricReporting();
  UsageCounters::standardDefaults().bump(UsageCounter::appOpened, std::chrono::system_clock::now());

  VQUpdate::appKey = "wendlow-mac";
  VQUpdate::noticePresenter = [](const std::string& title, const std::string& message) {
    MenuKitBridge::notice(QString::fromStdString(title), QString::fromStdString(message));
  };
  VQUpdate::confirmPresenter = [](const std::string& title, const std::string& message, const std::string& confirm,
                                  const std::string& cancel) {
    return MenuKitBridge::confirm(QString::fromStdString(title), QString::fromStdString(message),
                                  QString::fromStdString(confirm), QString::fromStdString(cancel));
  };
  VQUpdate::setMustNotInstallNow([] { return MacLiveWorkPolicy::shouldHold(); });
  seams.adoptUpdateExperience();
  seams.startUpdater();
}

void MacAppDelegate::configureFeedbackIdentity() {
  Feedback::setAppKey("wendlow");
  Feedback::setVersions(WENDLOW_SHORT_VERSION, WENDLOW_BUILD_NUMBER, "Wendlow");
  // The hub key comes from the packaging's feedback-hub.conf beside app-info (a local run may name
  // another file in WENDLOW_FEEDBACK_HUB_CONF). Without one, feedback says it is not available.
  std::filesystem::path conf;
  if (const char* named = std::getenv("WENDLOW_FEEDBACK_HUB_CONF"); named && *named)
    conf = named;
  else
    conf =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "feedback-hub.conf";
  Feedback::setHubKey(Feedback::readHubKeyFile(conf).value_or(""));
}

// A second launch is a person asking for the app (the desktop activates nothing by itself here), so
// the window comes forward whether or not one is already visible.
void MacAppDelegate::reopen() { scenes_.bringForward(); }

void MacAppDelegate::beginSwitcherGate() {
  auto flag = [](const char* name) {
    const char* v = std::getenv(name);
    return v && std::string_view(v) == "1";
  };
  bool background = flag("VQ_BACKGROUND_LAUNCH"), foreground = flag("VQ_FOREGROUND_LAUNCH");
  ::unsetenv("VQ_BACKGROUND_LAUNCH");
  ::unsetenv("VQ_FOREGROUND_LAUNCH");
  // Whether a person launched the app is known now, from the launch's own markers: a person's window
  // comes forward at once and is never held first (no hide-then-show).
  const bool person = SwitcherGate::isPerson(background, foreground, QuietLaunchRules::launchedAsLoginItem);
  if (person) {
    showForPerson();
  } else if (!isActive()) {
    // Until the launch settles, an inactive app shows no window; one that appears on the next turn
    // (the main window opening) is held too.
    holdWindows();
    QTimer::singleShot(0, this, [this] {
      if (!isActive()) holdWindows();
    });
  }
  QPointer<MacAppDelegate> self = this;
  // Reading /proc waits on the file system: off the GUI thread, the answer comes back to it. The
  // launcher is logged; it decides nothing.
  QtConcurrent::run([] {
    return SwitcherGate::launcherName();
  }).then(this, [self, background, person](std::optional<std::string> launcher) {
    if (!self) return;
    SwitcherGate::log(SwitcherGate::settleLine(launcher, isActive(), person));
    switch (SwitcherGate::settle(person, background)) {
      case SwitcherGate::Outcome::showForPerson:
        break;  // shown already
      case SwitcherGate::Outcome::waitForActivation:
        self->waitForActivation();
        break;
      case SwitcherGate::Outcome::neverActivated:
        self->neverActivated();
        break;
    }
  });
}

bool MacAppDelegate::isActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

void MacAppDelegate::holdWindows() {
  QList<QWidget*> windows;
  for (MacMainWindow* w : scenes_.mainWindows()) windows.push_back(w);
  hold_.hold(windows);
}

void MacAppDelegate::showForPerson() {
  hold_.show();
  scenes_.bringForward();
}

void MacAppDelegate::waitForActivation() {
  auto once = PersonGateOnce::begin(isActive(), [this] { showForPerson(); });
  if (!once) return;
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection =
      connect(qApp, &QGuiApplication::applicationStateChanged, this, [this, once, connection](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) return;
        disconnect(*connection);
        if (once->activated()) showForPerson();
      });
  QTimer::singleShot(1500, this, [this, once, connection] {
    disconnect(*connection);
    if (!once->settled) {
      once->timedOut();
      neverActivated();
    }
  });
}

void MacAppDelegate::neverActivated() {
  SwitcherGate::log("no launcher and never activated: no window, it opens when the app is brought forward");
  holdWindows();
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection =
      connect(qApp, &QGuiApplication::applicationStateChanged, this, [this, connection](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) return;
        disconnect(*connection);
        hold_.show();
      });
}

}  // namespace wendlow
