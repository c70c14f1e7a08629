/*
 * Builds rounded-rectangle paths and draws soft shadows of them. A shadow is the shape painted
 * into a padded alpha mask, blurred by three horizontal-and-vertical box passes, tinted with the
 * shadow colour and cached under a key of size, corner radius, blur, colour, device pixel ratio
 * and corner mode; vqDrawShadow draws that image moved back by the padding.
 */
#include "VUZavoVid/Shadow.h"

#include <QCache>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vuzavovid {

QPainterPath vqRoundedPath(const QRectF& rect, qreal radius, bool topCornersOnly) {
  QPainterPath path;
  // The radius is held to half the shorter side: radius 14 on a 300×20 rect becomes 10.
  const qreal r = std::min({radius, rect.width() / 2, rect.height() / 2});
  if (!topCornersOnly) {
    path.addRoundedRect(rect, r, r);
    return path;
  }
  // Sheet path: up the left side, round the top-left and top-right arcs, down the right and closed
  // along a square bottom.
  path.moveTo(rect.left(), rect.bottom());
  path.lineTo(rect.left(), rect.top() + r);
  path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
  path.lineTo(rect.right() - r, rect.top());
  path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
  path.lineTo(rect.right(), rect.bottom());
  path.closeSubpath();
  return path;
}

namespace {

// One horizontal or vertical box-blur pass over the alpha channel.
void boxBlur(std::vector<float>& src, std::vector<float>& dst, int w, int h, int r, bool horizontal) {
  const int len = horizontal ? w : h;
  const int lines = horizontal ? h : w;
  const float scale = 1.0f / float(2 * r + 1);
  for (int line = 0; line < lines; ++line) {
    auto at = [&](int i) -> float& { return horizontal ? src[line * w + i] : src[i * w + line]; };
    auto out = [&](int i) -> float& { return horizontal ? dst[line * w + i] : dst[i * w + line]; };
    float sum = 0;
    // A sliding sum over 2r + 1 samples, zeros outside the line so edges fade; each step adds the
    // entering sample and drops the leaving one, so the cost per line does not grow with r.
    for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < len) ? at(i) : 0.0f;
    for (int i = 0; i < len; ++i) {
      out(i) = sum * scale;
      const int add = i + r + 1;
      const int drop = i - r;
      if (add < len) sum += at(add);
      if (drop >= 0) sum -= at(drop);
    }
  }
}

QImage renderShadow(QSize shape, qreal cornerRadius, qreal blur, QColor color, qreal dpr, bool topOnly, int pad) {
  // Padded on every side so the blur can spread outside the shape, and sized in device pixels.
  const int w = int(std::ceil((shape.width() + 2 * pad) * dpr));
  const int h = int(std::ceil((shape.height() + 2 * pad) * dpr));
  QImage mask(w, h, QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(dpr, dpr);
    p.fillPath(vqRoundedPath(QRectF(pad, pad, shape.width(), shape.height()), cornerRadius, topOnly), Qt::black);
  }
  std::vector<float> a(size_t(w) * size_t(h)), b(a.size());
  for (int y = 0; y < h; ++y) {
    const uchar* line = mask.constScanLine(y);
    for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = line[x] / 255.0f;
  }
  // Three box passes approximate a Gaussian whose standard deviation is half the blur radius.
  const double sigma = blur * dpr / 2.0;
  // Box radius for three passes: half of sqrt(12σ²/3 + 1), less a half. Blur 16 at ratio 1 gives σ
  // 8, sqrt(257) ≈ 16.03, r = 8; blur 3 gives r = 1; radius 0 skips blurring.
  const int r = std::max(0, int(std::lround(std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0) / 2.0 - 0.5)));
  if (r > 0) {
    for (int pass = 0; pass < 3; ++pass) {
      boxBlur(a, b, w, h, r, true);
      // Each pass writes horizontally into b and vertically back into a, so a holds the result.
      boxBlur(b, a, w, h, r, false);
    }
  }
  QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
  const float alpha = color.alphaF();
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const float k = std::clamp(a[size_t(y) * w + x], 0.0f, 1.0f) * alpha;
      line[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(std::lround(k * 255.0f))));
    }
  }
  out.setDevicePixelRatio(dpr);
  return out;
}

QCache<QString, QImage>& cache() {
  // 64 MiB at 4 bytes a pixel: about 16.8 million pixels.
  static QCache<QString, QImage> c(64 * 1024 * 1024 / 4);  // cost counted in pixels
  return c;
}

}  // namespace

void vqDrawShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, const VQShadow& shadow,
                  bool topCornersOnly) {
  if (rect.isEmpty() || shadow.color.alpha() == 0) return;
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize shape(int(std::ceil(rect.width())), int(std::ceil(rect.height())));
  // Padding of 1.5 blur radii plus one: blur 16 gives 25, blur 3 gives 6.
  const int pad = int(std::ceil(shadow.radius * 1.5)) + 1;
  const QString key = QStringLiteral("%1x%2 r%3 b%4 c%5 d%6 t%7")
                          .arg(shape.width())
                          .arg(shape.height())
                          .arg(cornerRadius)
                          .arg(shadow.radius)
                          .arg(shadow.color.rgba(), 0, 16)
                          .arg(dpr)
                          .arg(topCornersOnly);
  QImage* image = cache().object(key);
  if (!image) {
    image = new QImage(renderShadow(shape, cornerRadius, shadow.radius, shadow.color, dpr, topCornersOnly, pad));
    const qsizetype cost = qsizetype(image->width()) * image->height();
    // QCache refuses an object costing more than its whole capacity, returns false and deletes it,
    // so the shadow is rendered again for this single draw.
    if (!cache().insert(key, image, cost)) {
      // Too large to keep: draw it once.
      QImage once = renderShadow(shape, cornerRadius, shadow.radius, shadow.color, dpr, topCornersOnly, pad);
      painter.drawImage(rect.topLeft() + shadow.offset - QPointF(pad, pad), once);
      return;
    }
  }
  painter.drawImage(rect.topLeft() + shadow.offset - QPointF(pad, pad), *image);
}

int vqShadowCacheCount() { return int(cache().count()); }

}  // namespace vuzavovid
