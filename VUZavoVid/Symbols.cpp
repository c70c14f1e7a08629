/*
 * Finds the kit's SVG symbols among Qt resources and draws them in a chosen colour. A name with no
 * drawing falls back by dropping its last dotted part, and finally to the circle, with the missing
 * name recorded. vqSymbolPixmap renders the SVG and turns its black coverage into the ink colour;
 * the icon engine calls it each time the icon is drawn, taking the colour from a widget's palette
 * for the icon mode.
 */
#include "VUZavoVid/Symbols.h"

#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QSvgRenderer>
#include <QWidget>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it sits in a file-level function that each
// lookup calls.
static void initSymbolResources() {
  Q_INIT_RESOURCE(Symbols);
  Q_INIT_RESOURCE(ExtraSymbols);
}

namespace vuzavovid {

namespace {

QString resourcePath(const QString& name) { return QStringLiteral(":/vuzavovid/symbols/%1.svg").arg(name); }

QStringList& missingSymbols() {
  static QStringList names;
  return names;
}

// The stand-in for a symbol nothing draws, noted so that a check can name it.
QString standIn(const QString& symbol) {
  // Each missing name is recorded once; the circle itself never is.
  if (symbol != QLatin1String("circle") && !missingSymbols().contains(symbol)) missingSymbols() << symbol;
  return resourcePath(QStringLiteral("circle"));
}

// Draws the symbol when the icon is shown, in the text colour of a widget's palette as it is at that moment.
class SymbolIconEngine final : public QIconEngine {
 public:
  SymbolIconEngine(QString symbol, const QWidget* inkFrom) : symbol_(std::move(symbol)), inkFrom_(inkFrom) {}

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    QPixmap canvas(size);
    canvas.fill(Qt::transparent);
    // The symbol is a centred square: a 24×16 size draws a 16 side at x 4.
    const int side = qMin(size.width(), size.height());
    if (side > 0) {
      QPainter p(&canvas);
      p.drawPixmap((size.width() - side) / 2, (size.height() - side) / 2, vqSymbolPixmap(symbol_, side, ink(mode)));
    }
    return canvas;
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const int side = qMin(rect.width(), rect.height());
    if (side <= 0) return;
    // The painter device's pixel ratio keeps the drawing sharp on high-density screens.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2,
                        vqSymbolPixmap(symbol_, side, ink(mode), ratio));
  }

  QIconEngine* clone() const override { return new SymbolIconEngine(symbol_, inkFrom_); }
  QString key() const override { return QStringLiteral("vuzavovid.symbol"); }
  QString iconName() override { return symbol_; }

 private:
  QColor ink(QIcon::Mode mode) const {
    // inkFrom_ is a QPointer, so a destroyed widget falls back to the application palette.
    const QPalette palette = inkFrom_ ? inkFrom_->palette() : QGuiApplication::palette();
    switch (mode) {
      case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::WindowText);
      case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
      case QIcon::Normal:
      case QIcon::Active:
        break;
    }
    return palette.color(QPalette::Active, QPalette::WindowText);
  }

  QString symbol_;
  QPointer<const QWidget> inkFrom_;
};

}  // namespace

QString vqShippedSymbolPath(const QString& symbol) {
  initSymbolResources();
  QString name = symbol;
  while (!name.isEmpty()) {
    const QString path = resourcePath(name);
    if (QFile::exists(path)) return path;
    // "a.b.c" tries a.b.c, then a.b, then a; when none exists the result is empty.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) break;
    name.truncate(dot);
  }
  return {};
}

QIcon vqSymbolIcon(const QString& symbol, const QWidget* inkFrom) {
  return QIcon(new SymbolIconEngine(symbol, inkFrom));
}

QPixmap vqSymbolPixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio) {
  // At least one pixel: size 16 at ratio 2 renders 32 pixels square.
  const int px = qMax(1, qRound(size * devicePixelRatio));
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QString shipped = vqShippedSymbolPath(symbol);
    QSvgRenderer renderer(shipped.isEmpty() ? standIn(symbol) : shipped);
    renderer.render(&p, QRectF(0, 0, px, px));
  }
  // The kit's drawings are black ink; white in a drawing cuts through what lies under it (the mark inside a
  // filled disc), so that the background shows there.
  const QRgb ink = color.rgba();
  for (int y = 0; y < px; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < px; ++x) {
      // Black ink at alpha a has red 0, giving coverage a; opaque white gives 0 and is cut out;
      // opaque grey with red 128 gives 127.
      const int coverage = qAlpha(line[x]) - qRed(line[x]);  // premultiplied: alpha × (1 − lightness)
      // Coverage is scaled by the ink's own alpha.
      line[x] = qPremultiply(qRgba(qRed(ink), qGreen(ink), qBlue(ink), coverage * qAlpha(ink) / 255));
    }
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  // The ratio makes the pixmap draw at `size` points.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

QStringList vqMissingSymbols() { return missingSymbols(); }

}  // namespace vuzavovid
