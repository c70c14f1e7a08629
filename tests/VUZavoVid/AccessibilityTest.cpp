// What assistive tools are told of the kit's dialogs, of a window marked as one, and of a mark hidden from them,
// read through Qt's accessibility interfaces (what the AT-SPI bridge hands on to a screen reader).
#include <QAccessible>
#include <QApplication>
#include <QGraphicsView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "VUZavoVid/Accessibility.h"
#include "VUZavoVid/Dialog.h"
#include "VUZavoVid/DialogCard.h"

namespace vuzavovid {
namespace {

QAccessibleInterface* readerOf(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

// Every named button under `iface`, as a reader finds them by walking the tree.
QStringList buttonsUnder(QAccessibleInterface* iface) {
  QStringList names;
  if (!iface) return names;
  if (iface->role() == QAccessible::Button) names << iface->text(QAccessible::Name);
  for (int i = 0; i < iface->childCount(); ++i) names << buttonsUnder(iface->child(i));
  return names;
}

VQDialogContent content(std::optional<QString> cancel, std::optional<QString> alternate = std::nullopt) {
  VQDialogContent c;
  c.title = "Sign out of Wendlow?";
  c.message = "Your trips stay in your account.";
  c.confirm = "Sign Out";
  c.cancel = std::move(cancel);
  c.alternate = std::move(alternate);
  return c;
}

// A dialog over a window blocks it (the dim layer swallows its clicks): a question is an alert, a notice a
// dialog; either is named by its title, described by its message, modal, and its card's buttons stay readable.
// Without a window under it nothing is blocked, so it is not modal.
TEST(DialogAccessibility, RoleNameAndModalStateOfAPresentedDialog) {
  struct Case {
    const char* what;
    VQDialogContent content;
    bool overWindow;
    QAccessible::Role role;
    QStringList buttons;
  } cases[] = {
      {"a question", content("Stay Signed In"), true, QAccessible::AlertMessage, {"Stay Signed In", "Sign Out"}},
      {"a three-button question",
       content(std::nullopt, "Later"),
       true,
       QAccessible::AlertMessage,
       {"Cancel", "Later", "Sign Out"}},
      {"a notice", content(std::nullopt), true, QAccessible::Dialog, {"Sign Out"}},
      {"a question over nothing",
       content("Stay Signed In"),
       false,
       QAccessible::AlertMessage,
       {"Stay Signed In", "Sign Out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.resize(700, 500);
    window.show();
    VQDialogHost host;
    host.present(c.content, VQMenuStyle::standard(), VQColorScheme::light, c.overWindow ? &window : nullptr, {});
    ASSERT_TRUE(host.isShowing());
    QAccessibleInterface* dialog = readerOf(host.panel());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), c.role);
    EXPECT_EQ(dialog->text(QAccessible::Name), "Sign out of Wendlow?");
    EXPECT_EQ(dialog->text(QAccessible::Description), "Your trips stay in your account.");
    EXPECT_EQ(dialog->state().modal, c.overWindow);
    EXPECT_EQ(buttonsUnder(dialog), c.buttons);
    host.dismiss();
  }
}

// A modal run blocks the whole app: the dialog reports the modal state while it runs.
TEST(DialogAccessibility, AModalRunIsModalWhileItRuns) {
  std::optional<QAccessible::Role> role;
  std::optional<bool> modal;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* panel = qobject_cast<VQPopupPanel*>(w);
      if (!panel || !panel->isVisible()) continue;
      role = readerOf(panel)->role();
      modal = readerOf(panel)->state().modal;
      panel->findChild<VQDialogCard*>()->button(VQDialogCard::Slot::confirm)->click();
    }
  });
  VQDialogContent notice = content(std::nullopt);
  EXPECT_TRUE(vq_dialog::runModal(notice, VQMenuStyle::standard(), nullptr) == VQDialogResult::confirmed());
  EXPECT_EQ(role, QAccessible::Dialog);
  EXPECT_EQ(modal, true);
}

// Marks take effect also on a widget whose interface a reader already made.
TEST(DialogAccessibility, WindowsAndHiddenMarks) {
  for (bool readBefore : {false, true}) {
    SCOPED_TRACE(readBefore ? "read before it was marked" : "marked first");
    QWidget window;
    window.setWindowTitle("Settings");
    auto* sparkle = new QLabel(QStringLiteral("\u2726"), &window);
    auto* words = new QLabel("Ask AI", &window);
    window.show();
    if (readBefore) {
      EXPECT_EQ(readerOf(&window)->role(), QAccessible::Client);
      EXPECT_EQ(readerOf(sparkle)->text(QAccessible::Name), QStringLiteral("\u2726"));
    }
    vqPresentAsWindow(&window);
    vqHideFromAccessibility(sparkle);
    EXPECT_EQ(readerOf(&window)->role(), QAccessible::Window);
    EXPECT_EQ(readerOf(&window)->text(QAccessible::Name), "Settings");
    EXPECT_TRUE(readerOf(sparkle)->state().invisible);
    EXPECT_TRUE(readerOf(sparkle)->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(readerOf(words)->text(QAccessible::Name), "Ask AI") << "its neighbour is read as before";
  }
}

// A reader counts a scroll view's children while its scroll bar shows, and asks for the last one after the bar
// hid (the view scrolls no more, or its page gave way to another): an index past the children is no child, never
// a read past them. The view is read as before: its viewport, then the box of each scroll bar while it shows.
// Views with a reading of their own keep it.
TEST(ScrollViewAccessibility, AChildPastTheChildrenIsNone) {
  enum class View { scrollArea, graphicsView };
  enum class BarGoes { notNeeded, pageHidden };
  for (View kind : {View::scrollArea, View::graphicsView}) {
    for (BarGoes goes : {BarGoes::notNeeded, BarGoes::pageHidden}) {
      SCOPED_TRACE(testing::Message() << "view " << int(kind) << ", bar goes " << int(goes));
      QWidget page;
      page.resize(240, 160);
      QAbstractScrollArea* view = nullptr;
      if (kind == View::scrollArea) {
        auto* area = new QScrollArea(&page);
        auto* tall = new QWidget;
        tall->setMinimumSize(100, 2000);
        area->setWidget(tall);
        view = area;
      } else {
        auto* picture = new QGraphicsView(&page);
        picture->setSceneRect(0, 0, 100, 2000);
        view = picture;
      }
      auto* editor = new QPlainTextEdit(&page);
      editor->setGeometry(0, 0, 40, 40);
      view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      view->setGeometry(0, 0, 200, 150);
      view->raise();
      page.show();
      EXPECT_EQ(readerOf(editor)->role(), QAccessible::EditableText);

      QAccessibleInterface* reader = readerOf(view);
      ASSERT_TRUE(reader && reader->isValid());
      EXPECT_EQ(reader->role(), QAccessible::Client);
      ASSERT_TRUE(view->verticalScrollBar()->isVisible());
      ASSERT_EQ(reader->childCount(), 2);
      EXPECT_EQ(reader->child(0)->object(), view->viewport());
      EXPECT_EQ(reader->child(1)->object(), view->verticalScrollBar()->parentWidget());
      for (int i = 0; i < 2; ++i) EXPECT_EQ(reader->indexOfChild(reader->child(i)), i);
      QScrollBar* bar = view->verticalScrollBar();
      const QPoint onBar = bar->mapToGlobal(bar->rect().center());
      EXPECT_EQ(reader->childAt(onBar.x(), onBar.y()), reader->child(1));

      if (goes == BarGoes::notNeeded)
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      else
        page.hide();
      EXPECT_EQ(reader->childCount(), 1);
      for (int stale : {1, 2, -1}) EXPECT_EQ(reader->child(stale), nullptr) << "child " << stale;
      QAccessibleInterface* at = reader->childAt(onBar.x(), onBar.y());
      EXPECT_TRUE(!at || at->object() != bar->parentWidget()) << "a hidden scroll bar is found by no point";
    }
  }
}

}  // namespace
}  // namespace vuzavovid
