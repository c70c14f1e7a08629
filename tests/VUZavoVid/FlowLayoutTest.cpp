#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "VUZavoVid/FlowLayout.h"

namespace vuzavovid {
namespace {

// Three fixed 100×24 items, 6 apart: one line where it fits, more lines as the width shrinks, never wider than
// the widest item asks.
TEST(FlowLayout, WrapsToTheWidthItIsGiven) {
  QWidget row;
  auto* flow = new FlowLayout(&row, 6);
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(&row);
    b->setFixedSize(100, 24);
    flow->addWidget(b);
  }
  EXPECT_EQ(flow->minimumSize().width(), 100);
  EXPECT_EQ(flow->sizeHint(), QSize(312, 24));
  struct Case {
    int width, height;
    std::vector<QPoint> at;
  };
  const Case cases[] = {
      {312, 24, {{0, 0}, {106, 0}, {212, 0}}},
      {311, 54, {{0, 0}, {106, 0}, {0, 30}}},
      {205, 84, {{0, 0}, {0, 30}, {0, 60}}},
      {60, 84, {{0, 0}, {0, 30}, {0, 60}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flow->heightForWidth(c.width), c.height) << c.width;
    flow->setGeometry(QRect(0, 0, c.width, c.height));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(flow->itemAt(i)->geometry().topLeft(), c.at[i]) << c.width << " item " << i;
  }
  // A hidden item takes no room.
  flow->itemAt(1)->widget()->hide();
  EXPECT_EQ(flow->sizeHint(), QSize(206, 24));
  EXPECT_EQ(flow->heightForWidth(206), 24);
}

}  // namespace
}  // namespace vuzavovid
