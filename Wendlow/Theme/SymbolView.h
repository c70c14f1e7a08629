#pragma once
// A named symbol drawn in one palette colour, and a small spinning activity indicator. Both resolve their colour
// when they paint, so they follow the window's appearance.

#include <QWidget>

#include "Wendlow/Theme/AppPalette.h"

class QTimer;

namespace wendlow {

/// The symbol `name` drawn `size` points square, centred in the widget.
class SymbolView : public QWidget {
  Q_OBJECT
 public:
  SymbolView(const QString& name, int size, WLDynamicColor color, QWidget* parent = nullptr);
  const QString& symbol() const { return name_; }
  int symbolSize() const { return size_; }
  QColor currentColor() const { return color_.resolve(this); }
  QSize sizeHint() const override { return {size_, size_}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  int size_;
  WLDynamicColor color_;
};

/// An open ring that turns while the widget is visible.
class ActivitySpinner : public QWidget {
  Q_OBJECT
 public:
  explicit ActivitySpinner(WLDynamicColor color, int size = 14, QWidget* parent = nullptr);
  QColor currentColor() const { return color_.resolve(this); }
  bool spinning() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  WLDynamicColor color_;
  QTimer* timer_;
  int angle_ = 0;
};

}  // namespace wendlow
