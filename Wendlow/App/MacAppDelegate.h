#pragma once
// The start-up work that needs the application object: before launch finishes (task-switcher presence)
// and after (input handling, feedback identity, hot key, the launch decision, usage counting, the
// updater's configuration), plus what happens on reopen.

#include <QObject>

#include "Wendlow/App/MacScenes.h"
#include "Wendlow/System/SwitcherGate.h"

namespace wendlow {

class MacAppDelegate : public QObject {
  Q_OBJECT
 public:
  MacAppDelegate(MacScenes& scenes, bool quietCommandLine, QObject* parent = nullptr);

  void willFinishLaunching();
  void didFinishLaunching();
  /// A later launch of the app (or a click on its launcher) while it runs.
  void reopen();
  /// Sets the feedback hub's identity: app key, versions, and the hub key from the packaging's file.
  static void configureFeedbackIdentity();

  bool hotKeyRegistered() const { return hotKey_; }

 private:
  /// Finishes a launch that shows: who launched us, and whether the window comes forward now.
  void beginSwitcherGate();
  void waitForActivation();
  void neverActivated();
  static bool isActive();
  /// Orders out the visible main windows into this launch's hold.
  void holdWindows();
  /// The held windows back, and the main window forward.
  void showForPerson();
  LaunchHold hold_;
  MacScenes& scenes_;
  bool quiet_;
  bool hotKey_ = false;
};

}  // namespace wendlow
