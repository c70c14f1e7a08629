/*
 * Handles Ctrl+W and Ctrl+Q for the whole application through one event filter on qApp.
 * eventFilter sends GUI-thread key presses to handleKeyDown. handleKeyDown collects Facts about
 * the target window: whether a modal is up, whether a menu item would take the key, and what kind
 * of window it is. decide turns those facts into an Action without touching any widget, and
 * handleKeyDown then carries it out. install must run after the QApplication exists, because it
 * makes qApp the parent of the filter.
 */
#include "Wendlow/Window/VQWindowCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QThread>

namespace wendlow {

namespace {

// Set once by install and owned by qApp.
WindowCommands* instance = nullptr;

bool matchesKey(const QKeySequence& sequence, int key) {
  // Only a one-chord sequence of Ctrl plus the key matches: Ctrl+Shift+W, or Ctrl+W followed by
  // another chord, does not.
  return sequence.count() == 1 && sequence[0].toCombined() == (Qt::CTRL | key);
}

bool searchMenu(const QList<QAction*>& actions, int key, const QWidget* window, bool closable) {
  for (QAction* a : actions) {
    bool matches = a->isEnabled() && a->isVisible() && !a->isSeparator();
    bool keyMatches = false;
    for (const QKeySequence& s : a->shortcuts()) keyMatches = keyMatches || matchesKey(s, key);
    if (matches && keyMatches) {
      // An item that closes the window leaves a window that cannot be closed to the filter.
      bool closesWindow = a->property("closesWindow").toBool();
      if (!closesWindow || closable || !window) return true;
    }
    // Submenus are searched whatever the state of their parent item, so a matching item at any
    // depth can claim the key.
    if (QMenu* sub = a->menu(); sub && searchMenu(sub->actions(), key, window, closable)) return true;
  }
  return false;
}

}  // namespace

std::function<void()>& WindowCommands::quit() {
  // A function-local static that lives for the program, so tests can reassign it through the
  // returned reference.
  static std::function<void()> action = [] { QApplication::quit(); };
  return action;
}

void WindowCommands::install() {
  if (instance) return;
  instance = new WindowCommands(qApp);
  qApp->installEventFilter(instance);
}

bool WindowCommands::installed() { return instance != nullptr; }

bool WindowCommands::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  // Key presses delivered on another thread are left alone, because every handler below works on
  // widgets.
  if (QThread::currentThread() != qApp->thread()) return false;
  return handleKeyDown(static_cast<QKeyEvent*>(event), watched);
}

WindowCommands::Action WindowCommands::decide(const Facts& f) {
  // Only these four modifiers count; a keypad flag, for example, does not stop Ctrl+W from
  // matching.
  auto mods = f.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (mods != Qt::ControlModifier || (f.key != Qt::Key_W && f.key != Qt::Key_Q)) return Action::pass;
  // When an enabled menu item carries the shortcut, the press passes on so that item can handle
  // it.
  if (f.menuClaims) return Action::pass;
  if (f.autoRepeat) return Action::swallow;  // holding the keys closes at most one window
  bool quitting = f.key == Qt::Key_Q;
  if (f.modal) return quitting ? Action::swallow : Action::closeModal;  // never quit from under a dialog
  if (quitting) return Action::quit;
  switch (f.kind) {
    case WindowKind::none:
      return Action::swallow;
    case WindowKind::popover:
      return Action::cancelPopover;
    case WindowKind::sheet:
      return Action::cancelSheet;
    case WindowKind::ordinary:
      break;
  }
  return Action::closeWindow;
}

QWidget* WindowCommands::targetWindow(QObject* receiver) {
  // The modal is checked first so that the target matches Facts::modal, which only asks whether
  // any modal exists.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  if (QWidget* popup = QApplication::activePopupWidget()) return popup;
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (auto* w = qobject_cast<QWidget*>(receiver)) return w->window();
  return nullptr;
}

bool WindowCommands::menuClaims(bool quitting, QWidget* window) {
  auto* main = qobject_cast<QMainWindow*>(window);
  // Only a direct child menu bar of a QMainWindow is looked at; for any other window, menuClaims
  // is false.
  QMenuBar* bar = main ? main->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!bar) return false;
  return searchMenu(bar->actions(), quitting ? Qt::Key_Q : Qt::Key_W, window, isClosable(window));
}

WindowCommands::WindowKind WindowCommands::kind(const QWidget* window) {
  if (!window) return WindowKind::none;
  if (window->windowType() == Qt::Popup) return WindowKind::popover;
  // A window-modal window with a parent also counts as a sheet, as a QDialog shown with open() is.
  bool sheet = window->windowType() == Qt::Sheet ||
               (window->windowModality() == Qt::WindowModal && window->parentWidget() != nullptr);
  if (sheet) return WindowKind::sheet;
  return WindowKind::ordinary;
}

bool WindowCommands::isClosable(const QWidget* window) {
  if (!window) return false;
  Qt::WindowFlags flags = window->windowFlags();
  if (flags & Qt::FramelessWindowHint) return false;
  // With a customised frame, the window is closable only when the close button hint is set;
  // otherwise the default frame offers a close button.
  if (flags & Qt::CustomizeWindowHint) return (flags & Qt::WindowCloseButtonHint) != 0;
  return true;
}

QAbstractButton* WindowCommands::escapeButton(QWidget* root) {
  if (!root) return nullptr;
  if (auto* b = qobject_cast<QAbstractButton*>(root);
      b && b->isEnabled() && b->shortcut() == QKeySequence(Qt::Key_Escape))
    return b;
  // Child windows are skipped, so the Escape buttons of a separate dialog parented here are never
  // picked.
  for (QObject* child : root->children())
    if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
      if (QAbstractButton* found = escapeButton(w)) return found;
  return nullptr;
}

void WindowCommands::closeModal(QWidget* window) {
  if (isClosable(window)) {
    window->close();
    return;
  }
  // With no Escape button the dialog stays open, but handleKeyDown still consumes the press.
  if (QAbstractButton* b = escapeButton(window)) b->click();
}

void WindowCommands::closeWindow(QWidget* window) {
  // close() asks the window first (its close event may refuse, as a form with unsaved input does).
  window->close();
}

namespace {

// Offers Escape to the window's focused widget, as a cancel along the responder chain; true when
// something took it.
bool sendCancel(QWidget* window) {
  QWidget* focus = window->focusWidget() ? window->focusWidget() : window;
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // A QKeyEvent starts out accepted. Clearing that flag first means isAccepted reports only
  // whether some receiver took the Escape.
  escape.ignore();
  QCoreApplication::sendEvent(focus, &escape);
  return escape.isAccepted();
}

}  // namespace

bool WindowCommands::handleKeyDown(QKeyEvent* event, QObject* receiver) {
  auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  // This is the same key test as decide, repeated so that most presses return before the target
  // and menu bar are looked up.
  if (mods != Qt::ControlModifier || (event->key() != Qt::Key_W && event->key() != Qt::Key_Q)) return false;
  QWidget* target = targetWindow(receiver);
  Facts facts;
  facts.modifiers = event->modifiers();
  facts.key = event->key();
  facts.autoRepeat = event->isAutoRepeat();
  facts.menuClaims = menuClaims(event->key() == Qt::Key_Q, target);
  facts.modal = QApplication::activeModalWidget() != nullptr;
  facts.kind = kind(target);
  switch (decide(facts)) {
    case Action::pass:
      return false;
    case Action::swallow:
      return true;
    case Action::quit:
      // Tests may set quit() to an empty function; an empty one is skipped.
      if (quit()) quit()();
      return true;
    case Action::closeModal:
      closeModal(target);
      return true;
    case Action::cancelPopover:
      // The popup's own Escape handling may already have closed it, so it is closed here only if
      // nothing took the Escape and it is still visible.
      if (!sendCancel(target) && target->isVisible()) target->close();
      return true;
    case Action::cancelSheet:
      if (!sendCancel(target) && target->isVisible()) {
        // done(0) rejects the dialog, which ends a running exec and emits its finished signals;
        // any other widget is simply hidden.
        if (auto* dialog = qobject_cast<QDialog*>(target))
          dialog->done(0);
        else
          target->hide();
      }
      return true;
    case Action::closeWindow:
      closeWindow(target);
      return true;
  }
  // Reached only by a value outside the enumerators; such a press is consumed.
  return true;
}

}  // namespace wendlow
