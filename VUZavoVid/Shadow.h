#pragma once
// Soft drop shadows of rounded rectangles, blurred once per size and colour and cached.

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace vuzavovid {

struct VQShadow {
  QColor color;
  qreal radius = 0;  ///< blur radius in points
  QPointF offset;    ///< y grows downward
};

/// Draws the shadow that a rounded rectangle `rect` with corner radius `cornerRadius` casts.
/// With `topCornersOnly` the bottom corners are square (a sheet).
void vqDrawShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, const VQShadow& shadow,
                  bool topCornersOnly = false);

/// A rounded rectangle path; with `topCornersOnly` only the two top corners are rounded.
QPainterPath vqRoundedPath(const QRectF& rect, qreal radius, bool topCornersOnly = false);

/// How many blurred images the cache holds right now (for tests).
int vqShadowCacheCount();

}  // namespace vuzavovid
