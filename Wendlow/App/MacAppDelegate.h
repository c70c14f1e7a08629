#pragma once
// The start-up work that needs the application object: before launch finishes (task-switcher presence)
// and after (input handling, feedback identity, hot key, the launch decision, usage counting, the
// updater's configuration), plus what happens on reopen.

#include <QObject>

#include "Wendlow/App/MacScenes.h"

namespace wendlow {

class MacAppDelegate : public QObject {
  Q_OBJECT
 public:
  MacAppDelegate(MacScenes& scenes, bool quietCommandLine, QObject* parent = nullptr);

  void willFinishLaunching();
  void didFinishLaunching();
  /// A later launch of the app (or a click on its launcher) while it runs.
  void reopen();

  bool hotKeyRegistered() const { return hotKey_; }

 private:
  MacScenes& scenes_;
  bool quiet_;
  bool hotKey_ = false;
};

}  // namespace wendlow
