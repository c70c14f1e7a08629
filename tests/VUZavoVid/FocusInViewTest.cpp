#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "VUZavoVid/FocusInView.h"

namespace vuzavovid {
namespace {

// A window 200 high scrolling a column of twenty fields 30 apart.
struct ScrollingForm {
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  QScrollArea* area = new QScrollArea(window.get());
  std::vector<QLineEdit*> fields;
  ScrollingForm() {
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setSpacing(6);
    for (int i = 0; i < 20; ++i) {
      fields.push_back(new QLineEdit(column));
      fields.back()->setFixedHeight(24);
      rows->addWidget(fields.back());
    }
    area->setWidgetResizable(true);
    area->setWidget(column);
    window->resize(240, 200);
  }
  bool inView(const QWidget* field) const {
    const QRect at(field->mapTo(area->viewport(), QPoint(0, 0)), field->size());
    return area->viewport()->rect().contains(at);
  }
};

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The control that has the focus is brought into view when the area is shown (focused while the window was being
// built, before any layout), and whenever the program moves the focus to one out of view; one in view scrolls
// nothing.
TEST(FocusInView, TheFocusedControlIsScrolledIntoViewWhenShownAndWhenTheFocusMoves) {
  ScrollingForm form;
  vqKeepFocusInView(form.area);
  vqKeepFocusInView(form.area);  // once is enough; twice does no harm
  form.fields[15]->setFocus(Qt::OtherFocusReason);
  form.window->show();
  form.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.window.get()));
  settle();
  EXPECT_TRUE(form.inView(form.fields[15])) << "at " << form.area->verticalScrollBar()->value();

  form.fields[0]->setFocus(Qt::OtherFocusReason);
  settle();
  EXPECT_TRUE(form.inView(form.fields[0])) << "at " << form.area->verticalScrollBar()->value();
  const int top = form.area->verticalScrollBar()->value();
  form.fields[1]->setFocus(Qt::OtherFocusReason);
  settle();
  EXPECT_EQ(form.area->verticalScrollBar()->value(), top) << "a field in view moved the page";

  // Without the helper, the program's focus leaves the page where it was.
  ScrollingForm plain;
  plain.window->show();
  plain.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(plain.window.get()));
  plain.fields[19]->setFocus(Qt::OtherFocusReason);
  settle();
  EXPECT_FALSE(plain.inView(plain.fields[19]));
}

// An area that is no Tab stop: Tab from the control before it lands on the first control inside, Page Down from a
// control inside still scrolls the area, and a page without controls takes the focus from a click and scrolls too.
TEST(FocusInView, AnAreaThatIsNoTabStopStillScrollsFromTheKeyboard) {
  ScrollingForm form;
  // Last in the focus chain: Tab from it goes round to the start of the window, where the area lies.
  auto* last = new QPushButton("Last", form.area->widget());
  form.area->widget()->layout()->addWidget(last);
  vqKeepFocusInView(form.area);
  vqScrollWithoutTabStop(form.area);
  form.window->show();
  form.window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.window.get()));
  form.fields[0]->setFocus(Qt::OtherFocusReason);
  settle();
  QTest::keyClick(form.fields[0], Qt::Key_PageDown);
  settle();
  const int fromField = form.area->verticalScrollBar()->value();
  form.area->verticalScrollBar()->setValue(0);
  last->setFocus(Qt::OtherFocusReason);
  settle();
  form.area->verticalScrollBar()->setValue(0);
  QTest::keyClick(last, Qt::Key_PageDown);
  settle();
  EXPECT_GT(form.area->verticalScrollBar()->value(), 0) << "Page Down from a button scrolls nothing";
  EXPECT_GT(fromField, 0) << "Page Down from a field scrolls nothing";
  QTest::keyClick(last, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), form.fields[0]);

  QWidget window;
  auto* area = new QScrollArea(&window);
  auto* text = new QLabel(QString("A line of the page.\n").repeated(60));
  area->setWidget(text);
  area->resize(240, 200);
  vqScrollWithoutTabStop(area);
  window.resize(240, 200);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(QApplication::focusWidget(), area);
  QTest::keyClick(area, Qt::Key_PageDown);
  EXPECT_GT(area->verticalScrollBar()->value(), 0) << "a page without controls does not scroll";
}

}  // namespace
}  // namespace vuzavovid
