#pragma once
// The look of the kit's popups: a material fill, a hairline border just inside a rounded (or bottom-sheet)
// shape, and soft shadows outside it. While nothing composites the desktop (see VQCompositorWatch) the surface
// keeps no room for the shadows and draws none: it is its shape, opaque, with the solid fill.

#include <QWidget>

#include <optional>

#include "VUZavoVid/CompositorWatch.h"
#include "VUZavoVid/KitTheme.h"

namespace vuzavovid {

class VQPanelSurface : public QWidget {
  Q_OBJECT
 public:
  /// Wraps `content` (reparented) in the surface. `shadowRoom` is clear space around the shape for the shadows,
  /// kept while the desktop composites; `contentPadding` lies between the shape's edge and the content.
  VQPanelSurface(QWidget* content, std::optional<VQResolved> r, bool sheet, qreal shadowRoom = 18,
                 qreal contentPadding = 6, QWidget* parent = nullptr);

  bool sheet() const { return sheet_; }
  void setSheet(bool sheet);
  /// The resolved theme drawn with: the one given, else the environment's.
  VQResolved resolved() const;
  /// The panel's shape in widget coordinates.
  QRectF shapeRect() const;
  QPainterPath shape() const;
  qreal cornerRadius() const { return sheet_ ? 18 : 14; }
  QWidget* content() const { return content_; }
  /// The clear room around the shape right now: the shadow room while the desktop composites, else none.
  qreal clearRoom() const;
  /// The room and corners of the surface as the window holding it keeps them.
  VQWindowShape windowShape() const { return {shadowRoom_, cornerRadius(), sheet_}; }

  /// The material fills, bottom first, that the surface draws for `r` (tests read them).
  struct Fill {
    QColor color;
  };
  static std::vector<Fill> backgroundFills(const VQResolved& r, bool staticRender);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyCompositing();

  QWidget* content_;
  std::optional<VQResolved> r_;
  bool sheet_;
  qreal shadowRoom_;
  qreal contentPadding_;
};

}  // namespace vuzavovid
