#pragma once
// The app's three windows: the main window (any number; none opens by itself at launch), the
// "Keyboard Shortcuts" window and the settings window, and the one way of bringing the app forward
// that links, a second launch and reopen share.

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "Wendlow/App/MacCommands.h"

namespace wendlow {

class AppModel;
class MacScenes;
class MacRootView;
class WindowNavigation;

/// One main window: the root view (sign-in or the main view) with the app's menus.
class MacMainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MacMainWindow(AppModel& model, MacScenes& scenes);
  ~MacMainWindow() override;

  MacRootView& root() const { return *root_; }

 private:
  void followNavigation();
  AppModel& model_;
  MacRootView* root_;
  std::unique_ptr<WindowNavigation> navigation_;
};

class MacScenes : public QObject, public SceneCommands {
  Q_OBJECT
 public:
  explicit MacScenes(AppModel& model, QObject* parent = nullptr);
  ~MacScenes() override;

  static constexpr QSize defaultMainSize{1120, 720};
  static constexpr QSize minimumMainSize{880, 560};

  /// Brings an existing main window to the front, or opens a new one.
  void showMainWindow();
  /// Opens a further main window.
  MacMainWindow* openMainWindow();
  void openShortcuts() override;
  void newMainWindow() override { openMainWindow(); }
  void openSettings() override;
  /// showMainWindow, the regular presence in the task switcher, activation.
  void bringForward();
  /// Handles a link handed to the app: sign-in callbacks, then the model's routes.
  void handleOpenURL(const QString& link);

  /// Where a window of `size` goes to sit centred over a host window's frame, kept inside the screen's area.
  static QPoint placedOver(const QRect& hostFrame, QSize size, const QRect& screenArea);

  bool hasVisibleWindow() const;
  QList<MacMainWindow*> mainWindows() const;
  AppModel& model() { return model_; }

 private:
  void firstAppearance();
  /// Keeps `window` in the appearance of the model's theme setting, now and after every change.
  void followTheme(QWidget* window);
  AppModel& model_;
  QList<QPointer<MacMainWindow>> mains_;
  QPointer<QWidget> shortcuts_;
  QPointer<QWidget> settings_;
  bool firstAppearanceDone_ = false;
};

}  // namespace wendlow
