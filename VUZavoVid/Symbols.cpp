#include "VUZavoVid/Symbols.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

static void initSymbolResources() {
  Q_INIT_RESOURCE(Symbols);
  Q_INIT_RESOURCE(ExtraSymbols);
}

namespace vuzavovid {

namespace {

const QHash<QString, QStringList>& themeNames() {
  static const QHash<QString, QStringList> names = {
      {"xmark", {"window-close"}},
      {"xmark.circle.fill", {"window-close"}},
      {"checkmark", {"object-select"}},
      {"checkmark.circle", {"emblem-ok", "emblem-default"}},
      {"checkmark.circle.fill", {"emblem-ok", "emblem-default"}},
      {"checkmark.seal.fill", {"emblem-default"}},
      {"exclamationmark.triangle", {"dialog-warning"}},
      {"exclamationmark.triangle.fill", {"dialog-warning"}},
      {"exclamationmark.circle", {"dialog-error"}},
      {"arrow.clockwise", {"view-refresh"}},
      {"arrow.triangle.2.circlepath", {"view-refresh"}},
      {"arrow.up", {"go-up"}},
      {"arrow.down.doc", {"document-import", "document-save"}},
      {"envelope", {"mail-unread", "internet-mail"}},
      {"calendar", {"x-office-calendar"}},
      {"calendar.badge.plus", {"appointment-new", "x-office-calendar"}},
      {"doc.text", {"text-x-generic"}},
      {"note.text", {"text-x-generic"}},
      {"doc.on.doc", {"edit-copy"}},
      {"person.crop.circle", {"avatar-default"}},
      {"gear", {"preferences-system", "emblem-system"}},
      {"person.badge.key", {"dialog-password"}},
      {"wifi.exclamationmark", {"network-wireless-offline", "network-offline"}},
      {"camera.viewfinder", {"camera-photo"}},
      {"photo.badge.exclamationmark", {"image-missing"}},
      {"chevron.right", {"go-next"}},
      {"chevron.left", {"go-previous"}},
      {"chevron.down", {"go-down"}},
      {"chevron.up", {"go-up"}},
      {"magnifyingglass", {"edit-find"}},
      {"mappin.and.ellipse", {"mark-location"}},
      {"tray.full", {"mail-inbox", "folder"}},
      {"sun.max", {"weather-clear"}},
      {"moon", {"weather-clear-night"}},
      {"cloud", {"weather-overcast"}},
      {"cloud.sun", {"weather-few-clouds"}},
      {"cloud.rain", {"weather-showers"}},
      {"cloud.drizzle", {"weather-showers-scattered"}},
      {"cloud.snow", {"weather-snow"}},
      {"cloud.bolt", {"weather-storm"}},
      {"cloud.bolt.rain", {"weather-storm"}},
      {"cloud.fog", {"weather-fog"}},
  };
  return names;
}

QString resourcePath(const QString& name) { return QStringLiteral(":/vuzavovid/symbols/%1.svg").arg(name); }

QStringList& missingSymbols() {
  static QStringList names;
  return names;
}

// The stand-in for a symbol nothing draws, noted so that a check can name it.
QString standIn(const QString& symbol) {
  if (symbol != QLatin1String("circle") && !missingSymbols().contains(symbol)) missingSymbols() << symbol;
  return resourcePath(QStringLiteral("circle"));
}

}  // namespace

QStringList vqThemeIconNames(const QString& symbol) { return themeNames().value(symbol); }

QString vqShippedSymbolPath(const QString& symbol) {
  initSymbolResources();
  QString name = symbol;
  while (!name.isEmpty()) {
    const QString path = resourcePath(name);
    if (QFile::exists(path)) return path;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) break;
    name.truncate(dot);
  }
  return {};
}

QIcon vqSymbolIcon(const QString& symbol) {
  for (const QString& name : vqThemeIconNames(symbol)) {
    if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  }
  const QString shipped = vqShippedSymbolPath(symbol);
  return QIcon(shipped.isEmpty() ? standIn(symbol) : shipped);
}

QPixmap vqSymbolPixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio) {
  const int px = qMax(1, qRound(size * devicePixelRatio));
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  bool themed = false;
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (const QString& name : vqThemeIconNames(symbol)) {
      if (QIcon::hasThemeIcon(name)) {
        QIcon::fromTheme(name).paint(&p, QRect(0, 0, px, px));
        themed = true;
        break;
      }
    }
    if (themed) {
      // One colour over whatever the theme drew.
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(QRect(0, 0, px, px), color);
    } else {
      const QString shipped = vqShippedSymbolPath(symbol);
      QSvgRenderer renderer(shipped.isEmpty() ? standIn(symbol) : shipped);
      renderer.render(&p, QRectF(0, 0, px, px));
    }
  }
  if (!themed) {
    // The kit's drawings are black ink; white in a drawing cuts through what lies under it (the mark inside a
    // filled disc), so that the background shows there.
    const QRgb ink = color.rgba();
    for (int y = 0; y < px; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < px; ++x) {
        const int coverage = qAlpha(line[x]) - qRed(line[x]);  // premultiplied: alpha × (1 − lightness)
        line[x] = qPremultiply(qRgba(qRed(ink), qGreen(ink), qBlue(ink), coverage * qAlpha(ink) / 255));
      }
    }
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

QStringList vqMissingSymbols() { return missingSymbols(); }

}  // namespace vuzavovid
