#pragma once
// The kit's few small symbols, drawn as stroked lines on a 24-unit grid in the colour and weight given.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

namespace vuzavovid {

enum class VQGlyph { check, chevronDown, chevronLeft, chevronRight, calendar, clock, search };

/// The stroke path of `glyph` for `rect`: a 24 × 24 grid of unit min(w, h) / 24, centred in the rectangle.
QPainterPath vqGlyphPath(VQGlyph glyph, const QRectF& rect);

/// Strokes `glyph` in `rect`: line width min(w, h) × weight / 24, round caps and joins.
void vqStrokeGlyph(QPainter& painter, VQGlyph glyph, const QRectF& rect, qreal weight, const QColor& color);

/// A widget that draws one glyph, `size` points square.
class VQGlyphView : public QWidget {
  Q_OBJECT
 public:
  explicit VQGlyphView(VQGlyph glyph, QColor color, qreal size = 16, qreal weight = 2, QWidget* parent = nullptr);

  VQGlyph glyph() const { return glyph_; }
  void setGlyph(VQGlyph glyph);
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  qreal weight() const { return weight_; }
  /// Rotation about the centre, in degrees (an open picker turns its chevron upside down).
  void setRotation(qreal degrees);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VQGlyph glyph_;
  QColor color_;
  qreal size_;
  qreal weight_;
  qreal rotation_ = 0;
};

}  // namespace vuzavovid
