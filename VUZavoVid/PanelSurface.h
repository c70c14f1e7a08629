#pragma once
// The look of the kit's popups: a material fill, a hairline border just inside a rounded (or bottom-sheet)
// shape, and soft shadows outside it.

#include <QWidget>

#include <optional>

#include "VUZavoVid/KitTheme.h"

namespace vuzavovid {

class VQPanelSurface : public QWidget {
  Q_OBJECT
 public:
  /// Wraps `content` (reparented) in the surface. `shadowRoom` is clear space around the shape for the shadows;
  /// `contentPadding` lies between the shape's edge and the content.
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

  /// The material fills, bottom first, that the surface draws for `r` (tests read them).
  struct Fill {
    QColor color;
  };
  static std::vector<Fill> backgroundFills(const VQResolved& r, bool staticRender);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* content_;
  std::optional<VQResolved> r_;
  bool sheet_;
  qreal shadowRoom_;
};

}  // namespace vuzavovid
