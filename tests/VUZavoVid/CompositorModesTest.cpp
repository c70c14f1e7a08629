// The kit's windows with and without a compositor: clear room for the shadow only while something composites;
// otherwise the window is its shape alone, opaque and cut to its corners, and it follows the change while shown.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "VUZavoVid/CompositorWatch.h"
#include "VUZavoVid/Dialog.h"
#include "VUZavoVid/PanelSurface.h"
#include "VUZavoVid/PopupPanel.h"

namespace vuzavovid {
namespace {

class CompositorModes : public ::testing::Test {
 protected:
  void TearDown() override { VQCompositorWatch::shared().setActive(true); }

  static void setCompositing(bool on) {
    VQCompositorWatch::shared().setActive(on);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
};

// Pixels of the window's picture that are not fully opaque, inside its mask (the whole picture without one).
int seeThroughPixels(QWidget* window) {
  const QImage image = window->grab().toImage();
  const QRegion inside = window->mask().isEmpty() ? QRegion(window->rect()) : window->mask();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += inside.contains(QPoint(x, y)) && image.pixelColor(x, y).alpha() < 255;
  return count;
}

// The surface's shape lies where it was placed whatever room the panel keeps around it.
TEST(PopupFrame, TheSurfaceLiesInTheSamePlaceWithOrWithoutShadowRoom) {
  const QRectF visible(0, 0, 1600, 1000);
  const struct {
    QRectF anchor;
    QSizeF content;
  } cases[] = {
      {{100, 100, 300, 30}, {150, 120}},   // room below
      {{100, 900, 300, 30}, {150, 300}},   // opens above
      {{-50, 100, 300, 30}, {150, 120}},   // past the left edge
      {{1500, 100, 300, 30}, {150, 120}},  // past the right edge
      {{100, 100, 80, 30}, {700, 2000}},   // wider and taller than the room
  };
  for (const auto& c : cases) {
    const QRectF withRoom = vqPopupFrame(c.anchor, visible, c.content + QSizeF(36, 36), 220, 18);
    EXPECT_EQ(vqPopupFrame(c.anchor, visible, c.content, 220, 0), withRoom.adjusted(18, 18, -18, -18))
        << c.anchor.x() << "," << c.anchor.y();
  }
}

TEST_F(CompositorModes, APopupKeepsItsSurfaceInPlaceAndIsCutToItWithoutACompositor) {
  QWidget window;
  window.resize(600, 400);
  auto* field = new QWidget(&window);
  field->setGeometry(20, 20, 200, 40);
  window.show();
  VQAnchor anchor;
  anchor.view = field;
  VQPopupPresenter presenter;
  QWidget* content = nullptr;
  presenter.present(anchor, VQMenuStyle::standard(), VQColorScheme::dark, 220, {}, [&] {
    content = new QWidget;
    content->setFixedSize(100, 80);
    return content;
  });
  VQPopupPanel* panel = presenter.panel();
  ASSERT_NE(panel, nullptr);
  QCoreApplication::processEvents();
  const QRect composited = panel->geometry();
  const QPoint contentAt = content->mapToGlobal(QPoint(0, 0));
  EXPECT_TRUE(panel->mask().isEmpty());
  EXPECT_EQ(panel->grab().toImage().pixelColor(2, 2).alpha(), 0) << "clear room for the shadow";

  // The compositor stops while the popup is up: the panel gives its room back on every side.
  setCompositing(false);
  EXPECT_EQ(panel->geometry(), composited.adjusted(18, 18, -18, -18));
  EXPECT_EQ(content->mapToGlobal(QPoint(0, 0)), contentAt) << "the content stays put";
  const QRegion cut = panel->mask();
  EXPECT_FALSE(cut.contains(QPoint(0, 0))) << "cut to the rounded corner";
  EXPECT_TRUE(cut.contains(QPoint(14, 0)) && cut.contains(panel->rect().center()));
  EXPECT_EQ(seeThroughPixels(panel), 0);

  setCompositing(true);
  EXPECT_EQ(panel->geometry(), composited);
  EXPECT_TRUE(panel->mask().isEmpty());
  presenter.close(VQPopupClose::dismissed);
}

TEST_F(CompositorModes, ADialogPanelIsTheCardAloneWithoutACompositor) {
  setCompositing(false);
  QWidget window;
  window.resize(800, 600);
  window.show();
  VQDialogContent notice;
  notice.title = "Send Feedback";
  notice.message = "Feedback isn't available in this build.";
  notice.cancel = std::nullopt;
  VQDialogHost host;
  host.present(notice, VQMenuStyle::standard(), VQColorScheme::light, &window, {});
  VQPopupPanel* panel = host.panel();
  ASSERT_NE(panel, nullptr);
  auto* card = panel->findChild<VQDialogCard*>();
  ASSERT_NE(card, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->windowTitle(), "Send Feedback");
  EXPECT_EQ(panel->width(), VQDialogCard::maxWidth);
  EXPECT_EQ(card->outerMargin(), 0);
  EXPECT_FALSE(panel->mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(panel->mask().contains(QPoint(20, 0)));
  EXPECT_EQ(seeThroughPixels(panel), 0);
  const QPoint centre = panel->geometry().center();

  // A compositor starts: the card's margin comes back around it, the card stays where it was.
  setCompositing(true);
  EXPECT_EQ(panel->width(), VQDialogCard::maxWidth + 2 * VQDialogCard::margin);
  EXPECT_EQ(panel->geometry().center(), centre);
  EXPECT_EQ(card->outerMargin(), VQDialogCard::margin);
  EXPECT_TRUE(panel->mask().isEmpty());
  const QImage shot = panel->grab().toImage();
  EXPECT_EQ(shot.pixelColor(2, 2).alpha(), 0) << "clear margin for the shadow";
  EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2).alpha(), 255);
}

}  // namespace
}  // namespace vuzavovid
