#pragma once
// Finishing a launch that shows: which process started us (read from /proc, off the GUI thread),
// whether a person did, and what follows: the window comes forward for a person; a launch by no one
// in particular waits up to 1.5 s for the app to become active; a background launch keeps the window
// held until the app is brought forward. Each decision goes to "launches.log" in the state folder.
//
// On this desktop a window-less app has no task-bar entry of its own, so the task-bar presence follows
// the windows by itself; the gate only decides whether the held window is shown.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <sys/types.h>
#include <functional>
#include <optional>
#include <string>

namespace wendlow {

/// The windows one launch has ordered out while the app was inactive, in the order they went, each
/// once; shown again, in that order, when the launch settles for a person.
class LaunchHold {
 public:
  /// Hides each visible window of `windows` and keeps it (windows that are not visible stay as they are).
  void hold(const QList<QWidget*>& windows);
  /// Shows the held windows, the first one last so that it ends up in front, and forgets them.
  void show();
  QList<QWidget*> held() const;

 private:
  QList<QPointer<QWidget>> windows_;
};

struct SwitcherGate {
  enum class Outcome { showForPerson, waitForActivation, neverActivated };

  /// Launchers that start programs for the session rather than for a person.
  static bool isSessionLauncher(const std::string& name);
  static bool isPerson(bool background, bool foreground, const std::optional<std::string>& launcher);
  static Outcome settle(bool person, bool background);

  /// The name of the parent process (its /proc comm), or its pid as text when the name cannot be read.
  static std::optional<std::string> launcherName(pid_t self = 0);
  static std::string settleLine(const std::optional<std::string>& launcher, bool active, bool person);

  /// "launches.log" in $XDG_STATE_HOME/Wendlow (~/.local/state/Wendlow); never reports an error.
  static std::optional<std::string> logPath();
  static void log(const std::string& message, const std::optional<std::string>& path = logPath());
  static std::function<std::string()> timestamp;
  static constexpr std::size_t maxLogBytes = 64000;
};

}  // namespace wendlow
