/*
 * Draws the kit's symbols as open line paths on a 24-unit grid, scaled to the shorter side of the
 * target rectangle and centred in it. vqGlyphPath only builds the path. vqStrokeGlyph strokes it
 * with a pen whose width scales the same way, and it leaves the painter's state as it found it.
 * VQGlyphView is a fixed-size widget around one glyph; each setter stores its value and schedules
 * a repaint.
 */
#include "VUZavoVid/Glyphs.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace vuzavovid {

QPainterPath vqGlyphPath(VQGlyph glyph, const QRectF& rect) {
  // For a 32 × 16 rect, u is 16 / 24, so the grid is a 16-unit square whose left edge is the
  // rect's centre minus 8.
  const qreal u = std::min(rect.width(), rect.height()) / 24.0;
  const qreal left = rect.center().x() - 12 * u;
  const qreal top = rect.center().y() - 12 * u;
  auto pt = [&](qreal a, qreal b) { return QPointF(left + a * u, top + b * u); };
  QPainterPath path;
  // Each call starts a new open subpath at its first point and joins the remaining points with
  // straight segments; the list must not be empty, because its first element is read without a
  // check.
  auto line = [&](std::initializer_list<QPointF> points) {
    auto it = points.begin();
    path.moveTo(pt(it->x(), it->y()));
    for (++it; it != points.end(); ++it) path.lineTo(pt(it->x(), it->y()));
  };
  // ox and oy give the top-left of the circle's bounding square in grid units, and side gives its
  // size: the clock's circle at 3.5 with side 17 is centred on 12, 12.
  auto circle = [&](qreal ox, qreal oy, qreal side) {
    path.addEllipse(QRectF(pt(ox, oy), QSizeF(side * u, side * u)));
  };
  switch (glyph) {
    case VQGlyph::check:
      line({{5, 12.5}, {10, 17}, {19, 7}});
      break;
    case VQGlyph::chevronDown:
      line({{6, 9}, {12, 15}, {18, 9}});
      break;
    case VQGlyph::chevronLeft:
      line({{15, 6}, {9, 12}, {15, 18}});
      break;
    case VQGlyph::chevronRight:
      line({{9, 6}, {15, 12}, {9, 18}});
      break;
    case VQGlyph::calendar:
      path.addRoundedRect(QRectF(pt(3.5, 5), QSizeF(17 * u, 15.5 * u)), 2.5 * u, 2.5 * u);
      line({{3.5, 10}, {20.5, 10}});
      line({{8, 3}, {8, 7}});
      line({{16, 3}, {16, 7}});
      break;
    case VQGlyph::clock:
      circle(3.5, 3.5, 17);
      line({{12, 7.5}, {12, 12}, {15, 14}});
      break;
    case VQGlyph::search:
      circle(4, 4, 13);
      line({{15, 15}, {20, 20}});
      break;
  }
  return path;
}

void vqStrokeGlyph(QPainter& painter, VQGlyph glyph, const QRectF& rect, qreal weight, const QColor& color) {
  // weight is measured in grid units: a 16-pixel rect with weight 2 gives a pen 16 × 2 / 24 ≈ 1.33
  // pixels wide.
  QPen pen(color, std::min(rect.width(), rect.height()) * weight / 24.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  pen.setMiterLimit(10);
  // save and restore keep this call's pen, brush and antialiasing from leaking into the caller's
  // later drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(vqGlyphPath(glyph, rect));
  painter.restore();
}

VQGlyphView::VQGlyphView(VQGlyph glyph, QColor color, qreal size, qreal weight, QWidget* parent)
    : QWidget(parent), glyph_(glyph), color_(color), size_(size), weight_(weight) {
  // The size is fixed once here; no setter changes size_ later.
  setFixedSize(sizeHint());
  // Mouse events pass through to whatever lies beneath, so a glyph inside a button does not take
  // the button's clicks.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VQGlyphView::setGlyph(VQGlyph glyph) {
  glyph_ = glyph;
  update();
}

void VQGlyphView::setColor(const QColor& color) {
  color_ = color;
  update();
}

void VQGlyphView::setRotation(qreal degrees) {
  rotation_ = degrees;
  update();
}

QSize VQGlyphView::sizeHint() const {
  // A fractional size is rounded up, so 16.5 becomes a 17 × 17 hint and the drawing is never
  // clipped.
  const int s = int(std::ceil(size_));
  return {s, s};
}

void VQGlyphView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The drawing square is size_ wide from the origin, not the widget's current rect.
  const QRectF r(QPointF(0, 0), QSizeF(size_, size_));
  // The painter is moved to the centre, rotated there, and moved back, so the glyph turns about
  // its own centre rather than the top-left corner.
  if (rotation_ != 0) {
    p.translate(r.center());
    p.rotate(rotation_);
    p.translate(-r.center());
  }
  vqStrokeGlyph(p, glyph_, r, weight_, color_);
}

}  // namespace vuzavovid
