#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "VUZavoVid/Symbols.h"

namespace vuzavovid {
namespace {

// The symbol ships a drawing of its own, and the drawing inks something.
void expectOwnDrawing(const char* name) {
  EXPECT_EQ(QFileInfo(vqShippedSymbolPath(name)).fileName(), QString(name) + ".svg") << name;
  const QImage image = vqSymbolPixmap(name, 24, Qt::black).toImage();
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += image.pixelColor(x, y).alpha() > 128;
  EXPECT_GT(inked, 20) << name << " draws something";
}

TEST(Symbols, ShippedFallbacks) {
  const struct {
    const char* symbol;
    const char* file;
  } cases[] = {
      {"chevron.right", "chevron.right.svg"},
      {"exclamationmark.triangle.fill", "exclamationmark.triangle.svg"},
      {"airplane.arrival", "airplane.svg"},
      {"mappin.and.ellipse", "mappin.svg"},
      {"checkmark.circle.fill", "checkmark.circle.svg"},
  };
  for (const auto& c : cases) EXPECT_EQ(QFileInfo(vqShippedSymbolPath(c.symbol)).fileName(), c.file) << c.symbol;
  EXPECT_TRUE(vqShippedSymbolPath("nothing.like.this").isEmpty());
  EXPECT_TRUE(vqShippedSymbolPath("").isEmpty());
}

// The symbols the main window names (its lanes, the kinds of the Today feed, its toolbar and empty pane) have
// drawings of their own, not a shorter name's stand-in.
TEST(Symbols, MainWindowSymbolsHaveTheirOwnDrawings) {
  const char* names[] = {"airplane",
                         "person.2",
                         "sparkles",
                         "bell",
                         "sparkle",  // lanes
                         "exclamationmark.circle",
                         "arrow.triangle.swap",
                         "doc.text",
                         "tray.full",
                         "tag",
                         "checkmark.circle",
                         "hand.raised",
                         "circle",  // Today kinds
                         "arrow.clockwise",
                         "sidebar.left",
                         "airplane.departure"};
  for (const char* name : names) {
    expectOwnDrawing(name);
  }
}

TEST(Symbols, PixmapsAreDrawnInTheColourGiven) {
  const QImage image = vqSymbolPixmap("xmark", 24, QColor(200, 0, 0), 2.0).toImage();
  EXPECT_EQ(image.width(), 48);
  const QColor centre = image.pixelColor(24, 24);
  EXPECT_GT(centre.alpha(), 200);
  EXPECT_EQ(centre.red(), 200);
  EXPECT_EQ(centre.green(), 0);
  EXPECT_EQ(image.pixelColor(24, 4).alpha(), 0) << "only the strokes are painted";
  EXPECT_FALSE(vqSymbolIcon("unknown.symbol").isNull()) << "a plain circle stands in";
}

// The feedback banner and composer name these; each has a drawing of its own.
TEST(Symbols, FeedbackSymbolsHaveTheirOwnDrawings) {
  for (const char* name :
       {"camera.viewfinder", "xmark.circle.fill", "envelope", "wifi.exclamationmark", "dollarsign.circle.fill",
        "checkmark.seal.fill", "doc.on.doc", "checkmark", "photo.badge.exclamationmark"}) {
    expectOwnDrawing(name);
  }
  EXPECT_FALSE(vqMissingSymbols().contains("camera.viewfinder"));
}

// A filled symbol is one colour with its mark cut out: what lies under the mark shows through.
TEST(Symbols, FilledSymbolsCutTheirMarkOut) {
  const QImage image = vqSymbolPixmap("xmark.circle.fill", 24, QColor(0, 120, 0), 2.0).toImage();
  const QColor disc = image.pixelColor(24, 8);  // inside the disc, away from the cross
  EXPECT_EQ(disc.alpha(), 255);
  EXPECT_EQ(disc.green(), 120);
  EXPECT_EQ(image.pixelColor(24, 24).alpha(), 0) << "the cross is cut through the disc";
  EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "outside the disc";
}

}  // namespace
}  // namespace vuzavovid
