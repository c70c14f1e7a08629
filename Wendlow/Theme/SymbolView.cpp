/*
 * Two small widgets that repaint in a colour resolved at paint time. One draws a symbol pixmap
 * centred in its box. The other is a spinner whose timer turns an arc 30 degrees every 80 ms while
 * it is shown and stops when it is hidden.
 */
#include "Wendlow/Theme/SymbolView.h"

#include <QPainter>
#include <QTimer>

#include "VUZavoVid/Symbols.h"

namespace wendlow {

SymbolView::SymbolView(const QString& name, int size, WLDynamicColor color, QWidget* parent)
    : QWidget(parent), name_(name), size_(size), color_(std::move(color)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Rendered at the device pixel ratio so the symbol stays sharp on scaled screens; a 20-wide
  // widget with size 16 draws it at x 2.
  const QPixmap pixmap = vuzavovid::vqSymbolPixmap(name_, size_, color_.resolve(this), devicePixelRatioF());
  p.drawPixmap((width() - size_) / 2, (height() - size_) / 2, pixmap);
}

ActivitySpinner::ActivitySpinner(WLDynamicColor color, int size, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), timer_(new QTimer(this)) {
  setFixedSize(size, size);
  setAccessibleName(QStringLiteral("In progress"));
  timer_->setInterval(80);
  connect(timer_, &QTimer::timeout, this, [this] {
    // Twelve ticks make one turn, about once a second.
    angle_ = (angle_ + 30) % 360;
    update();
  });
}

bool ActivitySpinner::spinning() const { return timer_->isActive(); }

void ActivitySpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke scales with the widget but never drops under 1.5, so size 14 gives 1.75. The ring
  // is inset by that much so the stroke stays inside.
  const qreal pen = qMax(1.5, width() / 8.0);
  QPen stroke(color_.resolve(this), pen);
  stroke.setCapStyle(Qt::RoundCap);
  p.setPen(stroke);
  const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
  // Qt counts angles in sixteenths of a degree, anticlockwise; the gap turns clockwise.
  p.drawArc(ring, -angle_ * 16, 270 * 16);
}

void ActivitySpinner::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  timer_->start();
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
}

}  // namespace wendlow
