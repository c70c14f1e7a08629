#include "Wendlow/Theme/AppStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>

#include "VUZavoVid/Glyphs.h"

namespace wendlow {

namespace {

// Two chevrons pointing along the bar: more items than fit. Drawn at any size, in the text colour.
class OverflowIconEngine final : public QIconEngine {
 public:
  explicit OverflowIconEngine(bool vertical) : vertical_(vertical) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const QPalette palette = QGuiApplication::palette();
    const QColor ink =
        palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(square.center());
    if (vertical_) painter->rotate(90);
    for (qreal shift : {-side / 6, side / 6}) {
      const QRectF glyph(-side / 2 + shift, -side / 2, side, side);
      vuzavovid::vqStrokeGlyph(*painter, vuzavovid::VQGlyph::chevronRight, glyph, 2, ink);
    }
    painter->restore();
  }
  QIconEngine* clone() const override { return new OverflowIconEngine(vertical_); }

 private:
  bool vertical_;
};

}  // namespace

void AppStyle::install() {
  if (qobject_cast<AppStyle*>(QApplication::style())) return;
  QApplication::setStyle(new AppStyle);
}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
      return QIcon(new OverflowIconEngine(false));
    case SP_ToolBarVerticalExtensionButton:
      return QIcon(new OverflowIconEngine(true));
    default:
      return QProxyStyle::standardIcon(icon, option, widget);
  }
}

}  // namespace wendlow
