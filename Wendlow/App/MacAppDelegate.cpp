#include "Wendlow/App/MacAppDelegate.h"

#include <QApplication>

#include "Wendlow/Core/AppSeams.h"
#include "Wendlow/Core/MacLiveWorkPolicy.h"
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
}

void MacAppDelegate::didFinishLaunching() {
  AppSeams& seams = AppSeams::current();
  seams.installTouchInput();
  seams.installKeyMonitor();

  Feedback::setProduct("wendlow");
  Feedback::setAppKey(WENDLOW_FEEDBACK_APP_KEY);
  seams.startFeedbackReporter();

  hotKey_ = seams.registerHotKey([this] { scenes_.bringForward(); });
  if (seams.decideAtLaunch(quiet_)) scenes_.showMainWindow();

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

void MacAppDelegate::reopen() {
  if (!scenes_.hasVisibleWindow()) scenes_.bringForward();
}

}  // namespace wendlow
