#pragma once
// Ctrl+W and Ctrl+Q in every window of the app, including the ones no menu item reaches: frameless
// and panel windows, popups, sheets and modal dialogs. An application event filter sees each key
// press; it leaves the press to a menu item that would take it, and otherwise closes the right
// window itself or quits. Ctrl+W never quits: closing the last window leaves the app running.

#include <QObject>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace wendlow {

class WindowCommands : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  enum class WindowKind { none, ordinary, sheet, popover };
  enum class Action { pass, swallow, quit, closeModal, cancelPopover, cancelSheet, closeWindow };

  /// What the decision looks at.
  struct Facts {
    Qt::KeyboardModifiers modifiers;
    int key = 0;
    bool autoRepeat = false;
    bool menuClaims = false;
    bool modal = false;  // the application has a modal window (then it is the target)
    WindowKind kind = WindowKind::none;
  };

  /// Installs the filter on the application, once.
  static void install();
  static bool installed();

  static Action decide(const Facts& facts);
  /// Decides and acts on a key press; true when the press was consumed.
  static bool handleKeyDown(QKeyEvent* event, QObject* receiver);
  /// The modal window, else the active window, else the window of the receiver.
  static QWidget* targetWindow(QObject* receiver);
  /// Whether an enabled item of the target's menu bar has exactly Ctrl+Q (quit) or Ctrl+W.
  static bool menuClaims(bool quit, QWidget* window);
  static WindowKind kind(const QWidget* window);
  static bool isClosable(const QWidget* window);
  static void closeModal(QWidget* window);
  static void closeWindow(QWidget* window);
  /// The first enabled button bound to Escape in a widget tree (depth first), or none.
  static QAbstractButton* escapeButton(QWidget* root);
  /// What Ctrl+Q runs (the application's quit; tests replace it).
  static std::function<void()>& quit();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace wendlow
