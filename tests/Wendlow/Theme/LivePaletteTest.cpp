// Controls the app's style draws, and colours that must follow a change of appearance, in both appearances:
// check-box and radio indicators and scroll-bar handles stand out from their ground (3:1), menus take their
// window's palette whenever they open, and the login row's sentence follows a switch.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "Wendlow/System/MacLoginRow.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/AppStyle.h"
#include "support/LayoutAudit.h"

namespace wendlow {
namespace {

struct Look {
  ThemeSetting setting;
  Appearance appearance;
  const char* name;
};
const Look looks[] = {{ThemeSetting::daylight, Appearance::light, "daylight"},
                      {ThemeSetting::midnight, Appearance::dark, "midnight"}};

/// The colour of `image` in `rect` that differs most from `ground`, and its contrast with it.
double strongest(const QImage& image, const QRect& rect, const QColor& ground) {
  double best = 1;
  const qreal dpr = image.devicePixelRatio();
  const QRect px(QPoint(qFloor(rect.left() * dpr), qFloor(rect.top() * dpr)),
                 QSize(qFloor(rect.width() * dpr), qFloor(rect.height() * dpr)));
  // The inclusive bounds visit exactly width×height pixels, because a QRect's bottom is top +
  // height − 1.
  for (int y = px.top(); y <= px.bottom(); ++y)
    for (int x = px.left(); x <= px.right(); ++x)
      best = std::max(best, test::contrastRatio(QColor::fromRgb(image.pixel(x, y) | 0xff000000u), ground));
  return best;
}

QColor pixelAt(const QImage& image, QPoint p) {
  const qreal dpr = image.devicePixelRatio();
  // Scales the logical point by the device pixel ratio, as `strongest` does, and reads the colour
  // as opaque.
  return QColor::fromRgb(image.pixel(qFloor(p.x() * dpr), qFloor(p.y() * dpr)) | 0xff000000u);
}

TEST(LivePalette, IndicatorsStandOutFromTheirGroundTickedOrNot) {
  // Indicator rectangles below come from `subElementRect`, so they only match what was drawn if
  // the app's own style is installed.
  ASSERT_TRUE(qobject_cast<AppStyle*>(QApplication::style()));
  for (const Look& look : looks) {
    QWidget window;
    applyAppearance(&window, look.setting);
    auto* column = new QVBoxLayout(&window);
    QList<QAbstractButton*> buttons;
    for (bool on : {false, true}) {
      auto* box = new QCheckBox(on ? "Ticked" : "Not ticked");
      box->setChecked(on);
      auto* radio = new QRadioButton(on ? "Chosen" : "Not chosen");
      // Keeps each radio's checked state independent of the other radio in the same window, so
      // both the chosen and not-chosen states are drawn.
      radio->setAutoExclusive(false);
      radio->setChecked(on);
      buttons << box << radio;
      column->addWidget(box);
      column->addWidget(radio);
    }
    // A switch whose label is in a quieter ink (the update card's) keeps a ring as firm as the others.
    auto* quiet = new QCheckBox("Quiet label");
    QPalette pal = quiet->palette();
    // A translucent label ink, so the indicator ring is checked even when the label text is
    // fainter than usual.
    pal.setColor(QPalette::WindowText, look.appearance == Appearance::dark ? QColor::fromRgbF(1, 1, 1, 0.68f)
                                                                           : QColor::fromRgbF(0, 0, 0, 0.66f));
    quiet->setPalette(pal);
    buttons << quiet;
    column->addWidget(quiet);
    window.show();
    // Lets layout and palette changes take effect before the window is grabbed.
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    // The ring is measured against the palette background for this look, not against the pixels
    // under it.
    const QColor ground = AppPalette::bg().resolve(look.appearance);
    for (QAbstractButton* button : buttons) {
      QStyleOptionButton option;
      option.initFrom(button);
      const bool box = qobject_cast<QCheckBox*>(button);
      const QRect local = button->style()->subElementRect(
          box ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option, button);
      // The indicator rectangle is in the button's coordinates, while the grab is of the whole
      // window.
      const QRect rect(button->mapTo(&window, local.topLeft()), local.size());
      EXPECT_GE(strongest(image, rect, ground), 3.0) << look.name << " " << button->text().toStdString();
    }
  }
}

TEST(LivePalette, ScrollBarHandleStandsOutFromItsGroove) {
  for (const Look& look : looks) {
    QWidget window;
    applyAppearance(&window, look.setting);
    auto* layout = new QVBoxLayout(&window);
    auto* area = new QScrollArea;
    auto* tall = new QWidget;
    tall->setMinimumSize(100, 2000);
    area->setWidget(tall);
    layout->addWidget(area);
    window.resize(300, 300);
    window.show();
    QApplication::processEvents();
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    // Fills a slider option from the live bar by hand, so the style can compute where it drew the
    // handle.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    // The bar has not been scrolled, so the handle sits at the top with groove beneath it.
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.subControls = QStyle::SC_All;
    const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_FALSE(slider.isEmpty());
    const QImage image = window.grab().toImage();
    // The groove just below the handle.
    const QPoint below = bar->mapTo(&window, QPoint(slider.center().x(), slider.bottom() + 12));
    const QColor groove = pixelAt(image, below);
    const QRect handle(bar->mapTo(&window, slider.topLeft()), slider.size());
    EXPECT_GE(strongest(image, handle, groove), 3.0) << look.name << " groove " << groove.name().toStdString();
  }
}

TEST(LivePalette, MenusTakeTheirWindowsPaletteWheneverTheyOpen) {
  QWidget window;
  auto* button = new QPushButton("Menu", &window);
  auto* menu = new QMenu(button);  // made while the window is still in Daylight
  menu->addAction("First");
  menu->addAction("Second");
  applyAppearance(&window, ThemeSetting::daylight);
  window.show();
  // Goes dark, light, then dark again, so each direction of the switch is checked on the same menu
  // object after a switch that happened while it was closed.
  for (const Look& look : {looks[1], looks[0], looks[1]}) {
    applyAppearance(&window, look.setting);
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    EXPECT_EQ(menu->palette().color(QPalette::Window), AppPalette::bg().resolve(look.appearance)) << look.name;
    EXPECT_EQ(menu->palette().color(QPalette::Highlight), AppPalette::accent().resolve(look.appearance)) << look.name;
    EXPECT_EQ(menu->palette().color(QPalette::HighlightedText), AppPalette::onAccent().resolve(look.appearance))
        << look.name;
    // Closing before the next switch means the next popup has to pick up the new palette when it
    // opens.
    menu->hide();
  }
  // A context menu made while the window is in Midnight.
  QMenu context(button);
  context.addAction("Copy");
  context.popup(window.mapToGlobal(QPoint(20, 20)));
  QApplication::processEvents();
  EXPECT_EQ(context.palette().color(QPalette::Window), AppPalette::bg().dark);
  context.hide();
}

TEST(LivePalette, LoginRowSentenceFollowsASwitch) {
  QWidget window;
  applyAppearance(&window, ThemeSetting::daylight);
  auto* layout = new QVBoxLayout(&window);
  auto* row = new MacLoginRow;
  layout->addWidget(row);
  window.show();
  QApplication::processEvents();
  // Finds the sentence label by object name.
  auto* line = row->findChild<QLabel*>("loginRowLine");
  ASSERT_TRUE(line);
  // The colour checks below apply only while the row reports no problem.
  ASSERT_FALSE(row->shown().problem);
  EXPECT_EQ(line->palette().color(QPalette::WindowText), AppPalette::inkTertiary().light);
  // Switches to Midnight and back, so the label's colour must follow in both directions rather
  // than being set once at creation.
  applyAppearance(&window, ThemeSetting::midnight);
  QApplication::processEvents();
  EXPECT_EQ(line->palette().color(QPalette::WindowText), AppPalette::inkTertiary().dark);
  applyAppearance(&window, ThemeSetting::daylight);
  QApplication::processEvents();
  EXPECT_EQ(line->palette().color(QPalette::WindowText), AppPalette::inkTertiary().light);
}

}  // namespace
}  // namespace wendlow
