// The symbols the app names look the same on every desktop: with GNOME's icon theme in effect (as on a GNOME
// desktop, where the platform theme names it) each one is still the kit's own drawing.
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QWidget>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Theme/AppPalette.h"
#include "support/Fixtures.h"

namespace wendlow {
namespace {

// Every quoted name in the app's and the kit's sources that the kit has a drawing for: the symbols the views
// name and the ones their records carry (the kinds of the Today feed, the lanes, the feedback symbols).
QStringList symbolsTheAppNames() {
  const QString root = QString::fromStdString(test::fixtureFolder().parent_path().parent_path().string());
  static const QRegularExpression quoted(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)*)\""));
  QStringList names;
  for (const char* folder : {"Wendlow", "WendlowKit"}) {
    QDirIterator files(root + QLatin1Char('/') + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (!file.open(QIODevice::ReadOnly)) continue;
      const QString text = QString::fromUtf8(file.readAll());
      for (const QRegularExpressionMatch& m : quoted.globalMatch(text)) {
        const QString name = m.captured(1);
        if (!names.contains(name) && !vuzavovid::vqShippedSymbolPath(name).isEmpty()) names << name;
      }
    }
  }
  names.sort();
  return names;
}

// The kit's drawing of `name` on white, `side` pixels square: what the symbol must look like in black.
QImage kitDrawingOnWhite(const QString& name, int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QSvgRenderer(vuzavovid::vqShippedSymbolPath(name)).render(&p, QRectF(0, 0, side, side));
  return image;
}

QImage onWhite(const QPixmap& pixmap) {
  QImage image(pixmap.size(), QImage::Format_ARGB32);
  image.setDevicePixelRatio(pixmap.devicePixelRatio());
  image.fill(Qt::white);
  QPainter(&image).drawPixmap(0, 0, pixmap);
  image.setDevicePixelRatio(1);
  return image;
}

// How many pixels of two pictures differ by more than a sixteenth of the grey scale.
int differingPixels(const QImage& a, const QImage& b) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) count += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 16;
  return count;
}

class SymbolsUnderIconTheme : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = QIcon::themeName();
    previousPaths_ = QIcon::themeSearchPaths();
    // Where the desktop's platform theme looks: the icons folders of the XDG data folders.
    QStringList paths;
    for (const QString& dir : qEnvironmentVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share").split(':'))
      if (!dir.isEmpty()) paths << dir + QStringLiteral("/icons");
    QIcon::setThemeSearchPaths(paths + previousPaths_);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("dialog-error")))
        << "GNOME's icon theme is not installed (scripts/install-deps installs adwaita-icon-theme)";
  }
  void TearDown() override {
    QIcon::setThemeName(previous_);
    QIcon::setThemeSearchPaths(previousPaths_);
  }

 private:
  QString previous_;
  QStringList previousPaths_;
};

TEST_F(SymbolsUnderIconTheme, EverySymbolTheAppNamesIsTheKitsOwnDrawing) {
  const QStringList names = symbolsTheAppNames();
  // The scan reaches the names records carry as well as the views' own.
  for (const char* name : {"exclamationmark.circle", "checkmark.circle", "checkmark.seal.fill", "wifi.exclamationmark",
                           "doc.on.doc", "photo.badge.exclamationmark", "envelope", "xmark", "gear"})
    EXPECT_TRUE(names.contains(QLatin1String(name))) << name << " among " << names.join(' ').toStdString();
  constexpr int side = 48;
  for (const QString& name : names) {
    const QImage drawn = onWhite(vuzavovid::vqSymbolPixmap(name, side / 2, Qt::black, 2.0));
    const int differing = differingPixels(drawn, kitDrawingOnWhite(name, side));
    EXPECT_LE(differing, side * side / 200) << name.toStdString() << " is not the kit's drawing: " << differing
                                            << " of " << side * side << " pixels differ";
  }
}

// Settings' tab icons: the kit's drawings in the text colour of the window they are in, in either appearance.
TEST_F(SymbolsUnderIconTheme, TabIconsTakeTheirWindowsTextColour) {
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    QWidget window;
    QPalette palette = window.palette();
    const QColor ink = AppPalette::ink().resolve(appearance);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, AppPalette::inkTertiary().resolve(appearance));
    window.setPalette(palette);
    for (const char* name : {"gear", "person.crop.circle", "calendar.badge.plus"}) {
      const QIcon icon = vuzavovid::vqSymbolIcon(name, &window);
      for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
        const QColor want =
            palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
        const QImage image = icon.pixmap(QSize(32, 32), mode).toImage();
        int inked = 0, other = 0;
        for (int y = 0; y < image.height(); ++y) {
          for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 250) continue;
            ++(c.rgb() == want.rgb() ? inked : other);
          }
        }
        EXPECT_GT(inked, 20) << name;
        EXPECT_EQ(other, 0) << name << ": solid pixels of another colour than the window's text";
      }
    }
  }
  // The same pictures as the kit's drawings.
  QWidget inkedBlack;
  QPalette black = inkedBlack.palette();
  black.setColor(QPalette::WindowText, Qt::black);
  inkedBlack.setPalette(black);
  for (const char* name : {"gear", "person.crop.circle", "calendar.badge.plus"}) {
    const QImage drawn = onWhite(vuzavovid::vqSymbolIcon(name, &inkedBlack).pixmap(QSize(48, 48)));
    EXPECT_LE(differingPixels(drawn, kitDrawingOnWhite(name, 48)), 12) << name;
  }
}

}  // namespace
}  // namespace wendlow
