/*
 * Keeps a QLabel's font and text colour in step with a scaled font and a dynamic colour. Each
 * setter stores its value and calls refresh, which rebuilds the font, adds any tracking and writes
 * the resolved colour into the palette.
 */
#include "Wendlow/Window/MacTintedLabel.h"

#include <QEvent>

#include "VUZavoVid/KitMetrics.h"

namespace wendlow {

MacTintedLabel::MacTintedLabel(const QString& text, WLScaledFont font, WLDynamicColor color, QWidget* parent)
    : QLabel(parent), font_(font), color_(std::move(color)) {
  // Plain-text format stops markup in the text from being rendered as rich text.
  setTextFormat(Qt::PlainText);
  setText(text);
  refresh();
}

void MacTintedLabel::makeSelectable() {
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setCursor(Qt::IBeamCursor);
}

void MacTintedLabel::setColor(WLDynamicColor color) {
  color_ = std::move(color);
  refresh();
}

void MacTintedLabel::setTracking(qreal points) {
  tracking_ = points;
  refresh();
}

void MacTintedLabel::refresh() {
  QFont f = font_.font(this);
  // Zero tracking leaves the font's own letter spacing as it is.
  if (tracking_ != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, tracking_);
  setFont(f);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color_.resolve(this));
  pal.setColor(QPalette::Text, color_.resolve(this));
  setPalette(pal);
}

bool MacTintedLabel::event(QEvent* event) {
  // A parent change also re-runs refresh, because the font and colour are resolved against this
  // widget.
  if (event->type() == vuzavovid::vqEnvironmentChangeEvent() || event->type() == QEvent::ParentChange) refresh();
  return QLabel::event(event);
}

}  // namespace wendlow
