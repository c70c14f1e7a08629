#pragma once
// Finishing a launch that shows: whether a person launched the app (known at once, from the launch's
// markers), and what follows: the window comes forward for a person at once, never held first; a
// launch by no one in particular waits up to 1.5 s for the app to become active; a background launch
// keeps the window held until the app is brought forward. Which process started us (read from /proc,
// off the GUI thread) and the decision go to "launches.log" in the state folder.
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

  /// A person's launch: no background marker, and either the foreground marker or no mark of a login
  /// launch (the autostart entry's variable or unit, QuietLaunchRules::logLaunchEvent). The parent
  /// process says nothing here: whatever starts a program and exits at once (a desktop entry opened
  /// through gio or D-Bus activation, a shell that detaches, a window manager's exec) leaves it to
  /// the service manager or a subreaper, often named "systemd", and a login launch may have any parent.
  static bool isPerson(bool background, bool foreground, bool loginLaunch);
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
