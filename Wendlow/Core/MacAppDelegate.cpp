/*
 * Runs the app's launch steps. Before launch it keeps the process alive with no window. After
 * launch it sets up input, feedback, the hot key, metrics and the updater through AppSeams, and it
 * shows the main window only when decideAtLaunch agrees. The updater's hooks are filled in before
 * it starts, and its install check holds while MacLiveWorkPolicy reports a live upload.
 */
#include "Wendlow/Core/MacAppDelegate.h"

#include <QApplication>

#include "Wendlow/Core/AppSeams.h"
#include "Wendlow/Core/MacLiveWorkPolicy.h"
#include "Wendlow/Core/UpdaterHooks.h"
#include "Wendlow/Theme/MenuKitBridge.h"
#include "WendlowBuildConfig.h"
#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Feedback/Feedback.h"
#include "WendlowKit/Platform/DefaultsStore.h"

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

  // Product and app key are set before the feedback reporter is started on the next lines.
  Feedback::setProduct("wendlow");
  Feedback::setAppKey(WENDLOW_FEEDBACK_APP_KEY);
  seams.startFeedbackReporter();

  // The registration is kept in hotKey_. Pressing the key brings the main window forward, and
  // opens one when none exists.
  hotKey_ = seams.registerHotKey([this] { scenes_.bringForward(); });
  // quiet_ is the quiet-command-line flag given at construction; whether a window shows at launch
  // is left to decideAtLaunch.
  if (seams.decideAtLaunch(quiet_)) scenes_.showMainWindow();

  seams.startMetricReporting();
  // Counts one app opening in the standard defaults store, stamped with the current time.
  UsageCounters::bump(DefaultsStore::standard(), "app_opened", std::chrono::system_clock::now());

  UpdaterHooks::appKey() = "wendlow-mac";
  UpdaterHooks::presentNotice() = [](const std::string& title, const std::string& message) {
    MenuKitBridge::notice(QString::fromStdString(title), QString::fromStdString(message));
  };
  UpdaterHooks::presentConfirm() = [](const std::string& title, const std::string& message, const std::string& confirm,
                                      const std::string& cancel) {
    return MenuKitBridge::confirm(QString::fromStdString(title), QString::fromStdString(message),
                                  QString::fromStdString(confirm), QString::fromStdString(cancel));
  };
  // The updater asks this before it installs, and holds while any upload registered in
  // MacLiveWorkPolicy is within its live window.
  UpdaterHooks::setMustNotInstallNow([] { return MacLiveWorkPolicy::shouldHold(); });
  seams.adoptUpdateExperience();
  // The hooks and the update experience are in place before the updater starts.
  seams.startUpdater();
}

void MacAppDelegate::reopen() {
  // A reopen while any window is visible changes nothing; otherwise the main window comes forward.
  if (!scenes_.hasVisibleWindow()) scenes_.bringForward();
}

}  // namespace wendlow
