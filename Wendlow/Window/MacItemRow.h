#pragma once
// One item of a trip's day: the kind's symbol on a tinted disc, the title (without a lodging's room
// count), the secondary line and the confirmation code, and the start time on the right, on a card.
// Nothing else of the item is shown.

#include "WendlowKit/Coding/Json.h"

#include <QWidget>

#include <string_view>

#include "WendlowKit/Model/TripItem.h"

class QLabel;

namespace wendlow {

class MacItemRow : public QWidget {
  Q_OBJECT
 public:
  explicit MacItemRow(TripItem item, QWidget* parent = nullptr);

  /// The symbol shown for an item kind (exact, case-sensitive match; "circle" for anything else).
  static QString symbolName(std::string_view kind);

  const TripItem& item() const { return item_; }
  QString symbol() const { return symbol_; }
  QLabel* titleLabel() const { return title_; }
  /// None when the item has no such text.
  QLabel* subLabel() const { return sub_; }
  QLabel* confirmationLabel() const { return confirmation_; }
  QLabel* timeLabel() const { return time_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  TripItem item_;
  QString symbol_;
  QLabel* title_ = nullptr;
  QLabel* sub_ = nullptr;
  QLabel* confirmation_ = nullptr;
  QLabel* time_ = nullptr;
};

}  // namespace wendlow
