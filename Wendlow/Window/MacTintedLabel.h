#pragma once
// A plain-text label in one of the theme's colours and type styles, re-tinted whenever its window's
// appearance changes. Every text it shows is plain text, whatever its origin.

#include <QLabel>

#include "Wendlow/Theme/AppPalette.h"

namespace wendlow {

class MacTintedLabel : public QLabel {
  Q_OBJECT
 public:
  MacTintedLabel(const QString& text, WLScaledFont font, WLDynamicColor color, QWidget* parent = nullptr);

  /// Lets the person select the text with the mouse (and copy it).
  void makeSelectable();
  /// Letter spacing in points.
  void setTracking(qreal points);
  QColor currentColor() const { return color_.resolve(this); }
  /// Changes the colour; it follows the appearance from then on.
  void setColor(WLDynamicColor color);

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();
  WLScaledFont font_;
  WLDynamicColor color_;
  qreal tracking_ = 0;
};

}  // namespace wendlow
