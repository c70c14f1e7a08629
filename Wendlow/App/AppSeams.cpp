#include "Wendlow/Core/AppSeams.h"

#include <QApplication>
#include <QMessageBox>
#include <QUrl>

#include <cstdlib>

#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Feedback/FeedbackComposerWindow.h"
#include "Wendlow/Feedback/FeedbackSetup.h"
#include "Wendlow/SignIn/AccountBrowserSignIn.h"
#include "Wendlow/System/GlobalHotKey.h"
#include "Wendlow/System/LoginItemGate.h"
#include "Wendlow/System/QuietLaunchRules.h"
#include "Wendlow/System/TouchReady.h"
#include "Wendlow/Updater/UpdaterSetup.h"
#include "Wendlow/Updater/VQUpdateExperience.h"
#include "Wendlow/Window/VQWindowCommands.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {

AppSeams AppSeams::standard() {
  AppSeams s;
  s.installTouchInput = [] { TouchReady::install("Wendlow", true, true); };
  s.installKeyMonitor = [] { WindowCommands::install(); };
  s.startFeedbackReporter = [] { FeedbackSetup::start(); };
  s.registerHotKey = [](std::function<void()> onFire) {
    if (!GlobalHotKey::isAvailable()) {
      diag("hotkey: not available on this desktop");
      return false;
    }
    // Kept for the life of the process; a failed grab stays silent.
    static GlobalHotKey* hotKey = new GlobalHotKey(qApp);
    hotKey->registerHotKey(std::move(onFire));
    return hotKey->registered();
  };
  // A "--" command line is a pipeline's windowless run; every other launch follows the quiet-launch rule.
  s.decideAtLaunch = [](bool quietCommandLine) {
    if (quietCommandLine) {
      ::unsetenv("VQ_BACKGROUND_LAUNCH");
      diag("launch: quiet (command line)");
      return false;
    }
    return QuietLaunchRules::decideAtLaunch(
        [] { return LoginItemGate::status(LoginItemGate::Item::mainApp()) == LoginItemGate::enabled; },
        DefaultsStore::standard());
  };
  s.startMetricReporting = [] { FeedbackSetup::startMetricReporting(); };
  s.adoptUpdateExperience = [] {
    UpdaterSetup::configure();
    VQUpdateExperience::adopt(QStringLiteral("Wendlow"), std::nullopt, QColor(47, 93, 110), nullptr, false);
  };
  s.startUpdater = [] { UpdaterSetup::start(); };
  s.checkForUpdates = [] { UpdaterSetup::checkForUpdates(); };
  // Google's redirect comes back to the sign-in's own loopback listener (GoogleSignIn), never as a
  // link the app is asked to open: no link is Google's.
  s.googleCallback = [](const QString&) { return false; };
  // The account sign-in callback ("wendlow://auth…") is always consumed; with no sign-in waiting, it is
  // swallowed.
  s.accountCallback = [](const QString& link) { return AccountBrowserSignIn::shared().handleCallback(link); };
  s.openFeedbackComposer = [] { openFeedbackFromMenu(); };
  return s;
}

AppSeams& AppSeams::current() {
  static AppSeams seams = standard();
  return seams;
}

}  // namespace wendlow
