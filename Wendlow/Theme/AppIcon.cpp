#include "Wendlow/Theme/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The drawing is a resource of this static library: it is registered on first use.
static void initThemeResources() { Q_INIT_RESOURCE(Theme); }

namespace wendlow {

QIcon appIcon() {
  static const QIcon icon = [] {
    initThemeResources();
    QIcon made;
    QSvgRenderer drawing(QStringLiteral(":/wendlow/app-icon.svg"));
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
      QPixmap pixmap(side, side);
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      drawing.render(&painter);
      painter.end();
      made.addPixmap(pixmap);
    }
    return made;
  }();
  return icon;
}

}  // namespace wendlow
