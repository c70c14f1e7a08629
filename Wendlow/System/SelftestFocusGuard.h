#pragma once
// Build pipelines start the app with "--" switches on machines where a person may be working; such a
// run must never take the keyboard focus. When armed (VQ_SELFTEST_FOCUS_GUARD=1 and a "--" argument),
// every activation the app asks for goes through here and is reported instead of done, and so is the
// app becoming active or a focus-less tool window taking the keyboard. The default report ends the
// process with status 97 and a "FOCUS GRAB" line on standard error. While armed, the guard is the
// gate of every window activation (vuzavovid::activateWindow) and watches the application's own
// activation and focus-window changes.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

class QWindow;

namespace wendlow {

struct SelftestFocusGuard {
  static std::string label;
  static bool armed;
  static std::function<void(const std::string&)> reporter;

  static bool isRequestedByEnvironment();
  static void armIfRequested(const std::vector<std::string>& arguments);
  /// Arms; when the application is already active (`isApplicationActive`), that is a report at once.
  static void arm(const std::string& label);
  static std::function<bool()> isApplicationActive;
  static void disarm();

  // The app's activation entry points: each does `act` unless the guard is armed (then reports).
  static bool activateIgnoringOtherApps(const std::function<void()>& act);
  static bool activate(const std::function<void()>& act);
  static bool activateOther(const std::string& appName, const std::function<void()>& act);
  // What the app observes, reported while armed.
  static void applicationBecameActive();
  static void windowBecameKey(bool focusWithoutActivating);
  /// A window that takes the keyboard without activating the app: shown without activation, or
  /// refusing focus.
  static bool takesFocusWithoutActivating(const QWindow* window);
  /// Observers connected by arm() and removed by disarm().
  static std::size_t observerCount();

  static int runSelfTest(std::ostream& out);
};

}  // namespace wendlow
