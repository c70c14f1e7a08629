#include "Wendlow/Core/AppSeams.h"

#include <QMessageBox>
#include <QUrl>

#include <cstdlib>

#include "Wendlow/App/MacScenes.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Updater/UpdaterSetup.h"
#include "Wendlow/Updater/VQUpdateExperience.h"
#include "Wendlow/Window/VQWindowCommands.h"

namespace wendlow {

AppSeams AppSeams::standard() {
  AppSeams s;
  s.installTouchInput = [] {};
  s.installKeyMonitor = [] { WindowCommands::install(); };
  s.startFeedbackReporter = [] {};
  s.registerHotKey = [](std::function<void()>) {
    diag("hotkey: unavailable in this build");
    return false;
  };
  // Until the quiet-launch rules exist: an ordinary launch shows the main window; a "--" command line
  // and the updater's background relaunch stay quiet.
  s.decideAtLaunch = [](bool quietCommandLine) {
    const char* background = std::getenv("VQ_BACKGROUND_LAUNCH");
    bool updaterRelaunch = background && std::string_view(background) == "1";
    ::unsetenv("VQ_BACKGROUND_LAUNCH");
    if (quietCommandLine || updaterRelaunch) {
      diag(std::string("launch: quiet (") + (updaterRelaunch ? "updater relaunch" : "command line") + ")");
      return false;
    }
    diag("launch: window (quiet-launch rules unavailable in this build)");
    return true;
  };
  s.startMetricReporting = [] {};
  s.adoptUpdateExperience = [] {
    UpdaterSetup::configure();
    VQUpdateExperience::adopt(QStringLiteral("Wendlow"), std::nullopt, QColor(47, 93, 110), nullptr, false);
  };
  s.startUpdater = [] { UpdaterSetup::start(); };
  s.checkForUpdates = [] { UpdaterSetup::checkForUpdates(); };
  s.googleCallback = [](const QString&) { return false; };
  // The account sign-in callback ("wendlow://auth…") is always consumed; with no sign-in waiting, it is
  // swallowed.
  s.accountCallback = [](const QString& link) {
    QUrl url(link);
    return url.scheme().compare("wendlow", Qt::CaseInsensitive) == 0 &&
           url.host().compare("auth", Qt::CaseInsensitive) == 0;
  };
  s.openFeedbackComposer = [] {
    QMessageBox::information(nullptr, "Send Feedback", "Feedback isn't available in this build of Wendlow.");
  };
  return s;
}

AppSeams& AppSeams::current() {
  static AppSeams seams = standard();
  return seams;
}

}  // namespace wendlow
