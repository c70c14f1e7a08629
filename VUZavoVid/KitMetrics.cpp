/*
 * Derives a text scale from the logical DPI of the widget's screen, or of the primary screen when
 * there is no widget screen, and builds pixel-sized fonts from the application font. It also
 * registers the kit's environment-change event type once and returns that same type on every call.
 */
#include "VUZavoVid/KitMetrics.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace vuzavovid {

qreal vqTextScale(const QWidget* widget) {
  qreal dpi = 96;
  if (widget && widget->screen()) {
    dpi = widget->screen()->logicalDotsPerInchY();
  } else if (QGuiApplication::primaryScreen()) {
    dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
  }
  // A screen reporting zero or negative DPI, or having no screen at all, gives a scale of exactly
  // 1.
  if (dpi <= 0) dpi = 96;
  return dpi / 96.0;
}

QFont vqFont(qreal size, QFont::Weight weight) {
  QFont f = QApplication::font();
  // The size is set in pixels and rounded; anything below 0.5 is raised to 1, so the font always
  // has a valid size.
  f.setPixelSize(qMax(1, qRound(size)));
  f.setWeight(weight);
  return f;
}

QEvent::Type vqEnvironmentChangeEvent() {
  // The type is registered on the first call only; later calls return the same number.
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

}  // namespace vuzavovid
