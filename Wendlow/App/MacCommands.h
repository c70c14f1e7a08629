#pragma once
// The menu-bar commands of every main window: the app menu (About, Settings, updates, Sign Out,
// Quit), "Go" (lanes, sections, back and forward), "Trip" (Refresh, Open on the Web, calendar
// subscription) and Help. Items that need a session are enabled only while one is present.

#include <QMainWindow>
#include <QMenuBar>

#include <array>
#include <functional>
#include <string>

#include "VUZavoVid/DialogContent.h"

namespace vuzavovid {
class VQDialogHost;
}

namespace wendlow {

class AppModel;

/// The windows the menus open; the scenes provide them.
class SceneCommands {
 public:
  virtual ~SceneCommands() = default;
  virtual void openSettings() = 0;
  virtual void openShortcuts() = 0;
  /// Opens one more main window ("New Window").
  virtual void newMainWindow() = 0;
};

/// The back/forward history of one main window, when the window offers one.
class WindowNavigation {
 public:
  virtual ~WindowNavigation() = default;
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;
  virtual void goBack() = 0;
  virtual void goForward() = 0;
};

struct MacCommands {
  /// The lanes in menu order, with the signed-in-only "ask" last.
  static constexpr std::array<const char*, 5> lanes{"travel", "others", "dreams", "today", "ask"};

  /// The lane one step (-1 or +1) from the model's active lane, or the same lane at either end.
  static std::string steppedLane(const std::string& current, int step, bool signedIn);

  /// Installs the menus on `window`'s menu bar.
  static void install(QMainWindow& window, AppModel& model, SceneCommands& scenes,
                      std::function<WindowNavigation*()> navigation);

  /// "About Wendlow": the app's name, its version and build.
  static vuzavovid::VQDialogContent aboutContent();
  /// Shows the About notice over `parent`'s window, in its appearance; returns at once.
  static vuzavovid::VQDialogHost* showAbout(QWidget* parent);

  /// Starts the calendar subscription: the account's "mine" feed opened as a webcal address; a
  /// failure is told in the kit's notice over `parent`.
  static void subscribeCalendar(AppModel& model, QWidget* parent);
};

}  // namespace wendlow
