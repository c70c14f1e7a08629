/*
 * Tests the shortcut handling for Ctrl+W and Ctrl+Q, and the shortcuts sheet. The pure rule
 * `WindowCommands::decide` is checked against a table of `Facts`. The helpers that gather those
 * facts from live widgets (`menuClaims`, `kind`, `escapeButton`) are checked on real Qt windows.
 * `handleKeyDown` is then driven with hand-built key events, and the installed application filter
 * with real key clicks. The `quit()` hook is a shared, assignable callable, so a test that
 * replaces it must put the saved one back.
 */
#include "WendlowKit/Coding/Json.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Wendlow/Window/MacShortcutsSheet.h"
#include "Wendlow/Window/VQWindowCommands.h"

namespace wendlow {
namespace {

using Action = WindowCommands::Action;
using Kind = WindowCommands::WindowKind;

// Each row is one combination of facts with the action expected. Together the rows show the
// precedence: a menu that claims the key wins even over a repeat, and a modal widget wins over the
// window kind. For example, Ctrl+W repeated with no menu gives swallow, but the same repeat
// claimed by a menu gives pass.
TEST(WindowCommandsTest, DecisionMatrix) {
  const auto ctrl = Qt::ControlModifier;
  // `menu` means a menu item claims the key, and `modal` means a modal widget is up. `kind` is the
  // kind of the active window.
  struct Case {
    const char* name;
    Qt::KeyboardModifiers mods;
    int key;
    bool repeat, menu, modal;
    Kind kind;
    Action want;
  } cases[] = {
      {"plain W", Qt::NoModifier, Qt::Key_W, false, false, false, Kind::ordinary, Action::pass},
      {"Shift+Ctrl+W", ctrl | Qt::ShiftModifier, Qt::Key_W, false, false, false, Kind::ordinary, Action::pass},
      {"Ctrl+Alt+Q", ctrl | Qt::AltModifier, Qt::Key_Q, false, false, false, Kind::ordinary, Action::pass},
      {"Ctrl+E", ctrl, Qt::Key_E, false, false, false, Kind::ordinary, Action::pass},
      {"keypad flag is ignored", ctrl | Qt::KeypadModifier, Qt::Key_W, false, false, false, Kind::ordinary,
       Action::closeWindow},
      {"menu claims W", ctrl, Qt::Key_W, false, true, false, Kind::ordinary, Action::pass},
      {"menu claims Q", ctrl, Qt::Key_Q, false, true, false, Kind::ordinary, Action::pass},
      {"repeat", ctrl, Qt::Key_W, true, false, false, Kind::ordinary, Action::swallow},
      {"repeat of a claimed key goes to the menu", ctrl, Qt::Key_W, true, true, false, Kind::ordinary, Action::pass},
      {"modal W", ctrl, Qt::Key_W, false, false, true, Kind::ordinary, Action::closeModal},
      {"modal Q", ctrl, Qt::Key_Q, false, false, true, Kind::ordinary, Action::swallow},
      {"Q quits", ctrl, Qt::Key_Q, false, false, false, Kind::ordinary, Action::quit},
      {"Q with no window quits", ctrl, Qt::Key_Q, false, false, false, Kind::none, Action::quit},
      {"W with no window", ctrl, Qt::Key_W, false, false, false, Kind::none, Action::swallow},
      {"W in a popup", ctrl, Qt::Key_W, false, false, false, Kind::popover, Action::cancelPopover},
      {"W in a sheet", ctrl, Qt::Key_W, false, false, false, Kind::sheet, Action::cancelSheet},
      {"W in a window", ctrl, Qt::Key_W, false, false, false, Kind::ordinary, Action::closeWindow},
  };
  for (const auto& c : cases) {
    // The braces fill `Facts` by position, so this order must follow the order of its fields.
    WindowCommands::Facts f{c.mods, c.key, c.repeat, c.menu, c.modal, c.kind};
    // The row's name labels which case failed.
    EXPECT_EQ(WindowCommands::decide(f), c.want) << c.name;
  }
}

// Builds a Ctrl press with empty text; `repeat` sets the auto-repeat flag the decision treats as a
// held key.
QKeyEvent press(int key, bool repeat = false) {
  return QKeyEvent(QEvent::KeyPress, key, Qt::ControlModifier, QString(), repeat);
}

TEST(WindowCommandsTest, MenuPrecedenceKindsAndClosing) {
  // A main window whose menu has Ctrl+Q claims it; Ctrl+W is left to the filter, which closes it.
  QMainWindow main;
  QMenu* app = main.menuBar()->addMenu("App");
  QAction* quitItem = app->addAction("Quit");
  quitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // The flag chooses which key is asked about: true finds the Ctrl+Q item here, while false finds
  // nothing until a Ctrl+W item exists.
  EXPECT_TRUE(WindowCommands::menuClaims(true, &main));
  EXPECT_FALSE(WindowCommands::menuClaims(false, &main));
  quitItem->setEnabled(false);
  EXPECT_FALSE(WindowCommands::menuClaims(true, &main)) << "a disabled item claims nothing";
  QAction* close = app->addMenu("Window")->addAction("Close");
  close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  close->setProperty("closesWindow", true);
  EXPECT_TRUE(WindowCommands::menuClaims(false, &main)) << "found in a submenu; the window is closable";
  main.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  EXPECT_FALSE(WindowCommands::menuClaims(false, &main)) << "a close item cannot close a frameless window";
  EXPECT_FALSE(WindowCommands::menuClaims(false, nullptr));

  QWidget plain;
  QWidget popup(nullptr, Qt::Popup);
  // A dialog with a parent and window modality is reported as a sheet, and a `Qt::Popup` widget as
  // a popover.
  QDialog sheet(&plain);
  sheet.setWindowModality(Qt::WindowModal);
  EXPECT_EQ(WindowCommands::kind(nullptr), Kind::none);
  EXPECT_EQ(WindowCommands::kind(&plain), Kind::ordinary);
  EXPECT_EQ(WindowCommands::kind(&popup), Kind::popover);
  EXPECT_EQ(WindowCommands::kind(&sheet), Kind::sheet);

  // Ctrl+W on an ordinary, frameless window closes it; held down it closes nothing more.
  QWidget frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
  frameless.show();
  QApplication::setActiveWindow(&frameless);
  auto repeat = press(Qt::Key_W, true);
  // The repeat is consumed but closes nothing, so a held Ctrl+W cannot close window after window.
  EXPECT_TRUE(WindowCommands::handleKeyDown(&repeat, &frameless));
  EXPECT_TRUE(frameless.isVisible());
  auto w = press(Qt::Key_W);
  // Only a fresh press closes the window, even though it has no frame.
  EXPECT_TRUE(WindowCommands::handleKeyDown(&w, &frameless));
  EXPECT_FALSE(frameless.isVisible());

  // A sheet that handles the cancel closes itself.
  plain.show();
  sheet.show();
  QApplication::setActiveWindow(&sheet);
  auto again = press(Qt::Key_W);
  EXPECT_TRUE(WindowCommands::handleKeyDown(&again, &sheet));
  EXPECT_FALSE(sheet.isVisible());
  // Cancelling a sheet rejects the dialog rather than accepting it.
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

TEST(WindowCommandsTest, ModalDialogs) {
  int quits = 0;
  auto saved = WindowCommands::quit();
  WindowCommands::quit() = [&quits] { ++quits; };

  // A modal dialog without a close button: Ctrl+W clicks its enabled Escape button, Ctrl+Q does nothing.
  QDialog dialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // This disabled Escape button comes first, so `escapeButton` must pass over disabled buttons to
  // return `cancel`.
  auto* disabled = new QPushButton("Off", &dialog);
  disabled->setShortcut(QKeySequence(Qt::Key_Escape));
  disabled->setEnabled(false);
  auto* cancel = new QPushButton("Cancel", &dialog);
  cancel->setShortcut(QKeySequence(Qt::Key_Escape));
  int clicks = 0;
  QObject::connect(cancel, &QPushButton::clicked, [&] { ++clicks; });
  EXPECT_EQ(WindowCommands::escapeButton(&dialog), cancel);
  dialog.setModal(true);
  dialog.show();
  // The steps that follow only mean something while this dialog is the active modal widget.
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  auto q = press(Qt::Key_Q);
  // The press is consumed, yet the quit hook is not called.
  EXPECT_TRUE(WindowCommands::handleKeyDown(&q, &dialog));
  EXPECT_EQ(quits, 0) << "never quits from under a modal dialog";
  auto w = press(Qt::Key_W);
  EXPECT_TRUE(WindowCommands::handleKeyDown(&w, &dialog));
  EXPECT_EQ(clicks, 1);
  cancel->setEnabled(false);
  auto w2 = press(Qt::Key_W);
  // With no enabled Escape button the press is still consumed, but the dialog stays up.
  EXPECT_TRUE(WindowCommands::handleKeyDown(&w2, &dialog));
  EXPECT_TRUE(dialog.isVisible()) << "no Escape button: nothing happens";
  // Hidden so the next dialog becomes the active modal.
  dialog.hide();

  // A closable modal dialog closes.
  QDialog closable;
  closable.setModal(true);
  closable.show();
  auto w3 = press(Qt::Key_W);
  // A dialog that keeps its close button is simply closed.
  EXPECT_TRUE(WindowCommands::handleKeyDown(&w3, &closable));
  EXPECT_FALSE(closable.isVisible());

  // No modal: Ctrl+Q quits (no menu claims it).
  QWidget window;
  window.show();
  QApplication::setActiveWindow(&window);
  auto q2 = press(Qt::Key_Q);
  // With no modal widget and no menu claiming Ctrl+Q, the quit hook runs once.
  EXPECT_TRUE(WindowCommands::handleKeyDown(&q2, &window));
  EXPECT_EQ(quits, 1);
  WindowCommands::quit() = saved;
}

TEST(WindowCommandsTest, InstalledFilterSeesRealKeyPresses) {
  WindowCommands::install();
  // A second install must leave the filter in place.
  WindowCommands::install();
  EXPECT_TRUE(WindowCommands::installed());
  QWidget window;
  auto* field = new QLabel("x", &window);
  // Focus on a child widget makes the press reach the filter through normal event delivery instead
  // of a direct call.
  field->setFocusPolicy(Qt::StrongFocus);
  window.show();
  QApplication::setActiveWindow(&window);
  field->setFocus();
  // Shift is an extra modifier, so the filter passes the key on.
  QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(window.isVisible()) << "Shift+Ctrl+W passes on";
  QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
  EXPECT_FALSE(window.isVisible());
}

TEST(ShortcutsSheetTest, SixteenRowsInThreeGroupsAndReturnCloses) {
  const auto& groups = MacShortcutsSheet::groups();
  // Three groups of 9, 2 and 5 rows, sixteen rows in all.
  ASSERT_EQ(groups.size(), 3u);
  std::vector<std::size_t> sizes;
  std::set<std::string> ids;
  for (const auto& g : groups) {
    sizes.push_back(g.rows.size());
    // Ids go into a set, so a duplicate would leave fewer than 16.
    for (const auto& r : g.rows) ids.insert(r.id());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{9, 2, 5}));
  EXPECT_EQ(ids.size(), 16u) << "every row has its own identity";
  // Index 5 is the sixth row of the first group.
  EXPECT_EQ(groups[0].rows[5].keys, "Ctrl+Shift+Up / Down");

  MacShortcutsSheet sheet;
  sheet.show();
  EXPECT_EQ(sheet.width(), 420);
  std::vector<QString> headers;
  // Headers are found by object name, in the order `findChildren` returns them.
  for (QLabel* l : sheet.findChildren<QLabel*>("groupHeader")) headers.push_back(l->text());
  EXPECT_EQ(headers, (std::vector<QString>{"GO", "TRIP", "WINDOW"}));
  EXPECT_EQ(sheet.findChildren<QLabel*>("keys").size(), 16);
  // Return dismisses the sheet.
  QTest::keyClick(&sheet, Qt::Key_Return);
  EXPECT_FALSE(sheet.isVisible());
}

}  // namespace
}  // namespace wendlow
