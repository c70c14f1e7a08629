#pragma once
// What the app core calls in subsystems that come later (system integration, main-window navigation,
// sign-in, feedback, updater). Each entry is a function with a stand-in for this build; the stand-ins
// do nothing they cannot do and say so where a person or a pipeline would otherwise be misled.

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace wendlow {

class AppModel;

struct AppSeams {
  // Launch sequence.
  std::function<void()> installTouchInput;
  /// Installs the window-command key handling (close window, quit) once.
  std::function<void()> installKeyMonitor;
  std::function<void()> startFeedbackReporter;
  /// Registers the global hot key; false when the desktop offers none.
  std::function<bool(std::function<void()> onFire)> registerHotKey;
  /// Decides whether this launch shows the main window (true: the caller shows it); logs its "launch: " line.
  std::function<bool(bool quietCommandLine)> decideAtLaunch;
  std::function<void()> startMetricReporting;
  std::function<void()> adoptUpdateExperience;
  std::function<void()> startUpdater;
  /// A feed check whose outcome is shown to the user.
  std::function<void()> checkForUpdates;

  // Links and menus.
  /// The sign-in callbacks: true when the link was theirs (consumed).
  std::function<bool(const QString& link)> googleCallback;
  std::function<bool(const QString& link)> accountCallback;
  std::function<void()> openFeedbackComposer;

  static AppSeams standard();
  static AppSeams& current();
};

}  // namespace wendlow
