#include "VUZavoVid/PanelSurface.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "VUZavoVid/Shadow.h"

namespace vuzavovid {

namespace {

// A stroke twice the hairline wide, clipped to the shape, leaves the hairline just inside the edge.
void strokeHairline(QPainter& p, const QPainterPath& path, const VQResolved& r) {
  p.save();
  p.setClipPath(path);
  p.setPen(QPen(r.lineColor(), 2 * r.lineWidth()));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.restore();
}

}  // namespace

VQPanelSurface::VQPanelSurface(QWidget* content, std::optional<VQResolved> r, bool sheet, qreal shadowRoom,
                               qreal contentPadding, QWidget* parent)
    : QWidget(parent),
      content_(content),
      r_(std::move(r)),
      sheet_(sheet),
      shadowRoom_(shadowRoom),
      contentPadding_(contentPadding) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  if (content_) layout->addWidget(content_);
  applyCompositing();
  connect(&VQCompositorWatch::shared(), &VQCompositorWatch::activeChanged, this, &VQPanelSurface::applyCompositing);
}

qreal VQPanelSurface::clearRoom() const { return VQCompositorWatch::compositing() ? shadowRoom_ : 0; }

void VQPanelSurface::applyCompositing() {
  const int m = int(std::round(clearRoom() + contentPadding_));
  layout()->setContentsMargins(m, m, m, m);
  updateGeometry();
  update();
}

void VQPanelSurface::setSheet(bool sheet) {
  sheet_ = sheet;
  update();
}

VQResolved VQPanelSurface::resolved() const { return r_ ? *r_ : VQEnvironment::of(this).resolved(); }

QRectF VQPanelSurface::shapeRect() const {
  const qreal room = clearRoom();
  return QRectF(rect()).adjusted(room, room, -room, -room);
}

QPainterPath VQPanelSurface::shape() const { return vqRoundedPath(shapeRect(), cornerRadius(), sheet_); }

std::vector<VQPanelSurface::Fill> VQPanelSurface::backgroundFills(const VQResolved& r, bool /*staticRender*/) {
  if (r.material == VQMenuMaterial::solid) return {{r.t.panel}};
  // The desktop offers no live glass: the translucent fallback, the panel colour at 0.78 over a thin veil of
  // the theme's background standing in for the ultra-thin material.
  return {{vqWithOpacity(r.t.bg, 0.6)}, {vqWithOpacity(r.t.panel, 0.78)}};
}

void VQPanelSurface::paintEvent(QPaintEvent*) {
  const VQResolved r = resolved();
  const bool staticRender = VQEnvironment::of(this).staticRender;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF s = shapeRect();
  const qreal radius = cornerRadius();
  const QPainterPath path = shape();
  if (!VQCompositorWatch::compositing()) {
    // Nothing composites: clear or translucent pixels would show black. The whole surface is opaque (the window
    // is cut to the rounded shape), with the solid fill and no shadow.
    p.fillRect(rect(), vqOpaqueOver(r.t.panel, r.t.bg));
    strokeHairline(p, path, r);
    return;
  }
  if (sheet_) {
    vqDrawShadow(p, s, radius, {vqRgb(0, 0, 0, 0.28), 20, QPointF(0, -4)}, true);
  } else {
    vqDrawShadow(p, s, radius, {vqRgb(0, 0, 0, 0.16), 16, QPointF(0, 6)});
    vqDrawShadow(p, s, radius, {vqRgb(0, 0, 0, 0.06), 3, QPointF(0, 1)});
  }
  if (r.material == VQMenuMaterial::glass && window()->testAttribute(Qt::WA_TranslucentBackground)) {
    // The shadows lie under the shape; clear them there so a translucent fill shows no dark core.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(path, Qt::transparent);
    p.restore();
  }
  for (const Fill& fill : backgroundFills(r, staticRender)) p.fillPath(path, fill.color);
  strokeHairline(p, path, r);
}

}  // namespace vuzavovid
