// The offer banner with and without a compositor: with one, a 528 × 108 window whose clear margin holds the
// capsule's shadow; without one, the capsule alone in the same place, opaque and cut to its round ends.
#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include "VUZavoVid/CompositorWatch.h"
#include "Wendlow/Feedback/FeedbackReporter.h"

namespace wendlow {
namespace {

void setCompositing(bool on) {
  vuzavovid::VQCompositorWatch::shared().setActive(on);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::processEvents();
}

struct CompositingBack {
  ~CompositingBack() { vuzavovid::VQCompositorWatch::shared().setActive(true); }
};

TEST(FeedbackBannerWindow, IsTheCapsuleAloneWithoutACompositorAndFollowsOne) {
  CompositingBack restore;
  setCompositing(false);
  FeedbackBanner banner;
  banner.place(nullptr);
  banner.show();
  QCoreApplication::processEvents();
  const QRect panel = FeedbackBanner::panelGeometry(nullptr, 0, QGuiApplication::primaryScreen()->availableGeometry());
  const QRect capsule = panel.marginsRemoved(FeedbackBanner::shadowRoom());
  EXPECT_EQ(banner.geometry(), capsule) << "the capsule where it would sit in the clear panel";
  EXPECT_EQ(capsule.height(), 64);
  const QRegion cut = banner.mask();
  EXPECT_FALSE(cut.contains(QPoint(0, 0))) << "cut to the capsule's round end";
  EXPECT_TRUE(cut.contains(QPoint(32, 32)) && cut.contains(QPoint(banner.width() / 2, 0)));
  const QImage image = banner.grab().toImage();
  int seeThrough = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      seeThrough += cut.contains(QPoint(x, y)) && image.pixelColor(x, y).alpha() < 255;
  EXPECT_EQ(seeThrough, 0) << "opaque wherever the window shows";
  for (QWidget* w : banner.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    EXPECT_TRUE(banner.rect().contains(w->geometry())) << w->metaObject()->className();
  }

  // A compositor starts while the banner is up: the clear room and the shadow come back around the capsule.
  setCompositing(true);
  EXPECT_EQ(banner.geometry(), panel);
  EXPECT_TRUE(banner.mask().isEmpty());
  const QImage shadowed = banner.grab().toImage();
  EXPECT_EQ(shadowed.pixelColor(1, 1).alpha(), 0) << "clear at the panel's corner";
  const QColor below = shadowed.pixelColor(banner.width() / 2, 12 + 64 + 6);
  EXPECT_GT(below.alpha(), 0) << "the capsule's shadow falls below it";
  EXPECT_LT(below.alpha(), 255);
}

}  // namespace
}  // namespace wendlow
