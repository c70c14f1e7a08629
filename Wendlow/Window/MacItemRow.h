#pragma once
// One item of a trip's day: the kind's symbol on a tinted disc, the title (without a lodging's room
// count), the secondary line and the confirmation code, and the start time on the right, on a card.
// Nothing else of the item is shown.
//
// A row is not a widget: the trip body (MacTripBody) lays its texts out once per width and paints
// the rows that are in view. Each text is a MacTextBlock, laid out as plain text.

#include "WendlowKit/Coding/Json.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <string_view>

#include "WendlowKit/Model/TripItem.h"

namespace wendlow {

/// A plain text the trip body paints: its layout for the last width it was given, and where it lies
/// in the body. Selectable texts can be selected with the mouse and copied.
///
/// Shaping a text is the costly part of laying it out, and a QTextLayout shapes its text again on
/// every new layout. So the text is shaped once per font, on one line; at any width that line fits
/// in, that one-line layout serves as it is, and only a text too long for the width is laid out
/// again, in wrapped lines, when the width changes.
class MacTextBlock {
 public:
  MacTextBlock(QString text, bool selectable);

  const QString& text() const { return text_; }
  bool selectable() const { return selectable_; }
  /// Lays the text out in lines of at most `width` (one line when `wrap` is off) and returns its
  /// height. Keeps the lines' breaks while the font and width stay the same.
  qreal layOut(const QFont& font, qreal width, bool wrap);
  /// The width of the widest laid-out line.
  qreal naturalWidth() const { return naturalWidth_; }
  qreal height() const { return height_; }
  /// Where the text lies in the body, once laid out and placed.
  QRectF rect() const { return QRectF(position_, QSizeF(naturalWidth_, height_)); }
  QPointF position() const { return position_; }
  void setPosition(QPointF position) { position_ = position; }
  /// The text position nearest `point` (in body coordinates).
  int cursorAt(QPointF point) const;
  /// The layout in use: the one-line layout, or the wrapped one when the text needs more lines.
  const QTextLayout& layout() const { return wrapsNow_ ? *wrapped_ : *line_; }

 private:
  /// The size of `layout`'s lines: the widest line's width and the lines' height.
  struct Extent {
    qreal width = 0;
    qreal height = 0;
  };
  /// Breaks `layout` into lines of `width` (none: lines break only where the text breaks them).
  static Extent breakLines(QTextLayout& layout, std::optional<qreal> width);

  QString text_;
  std::unique_ptr<QTextLayout> line_;     // the text on one line
  std::unique_ptr<QTextLayout> wrapped_;  // made for the first width the line does not fit in
  bool selectable_;
  QFont font_;
  bool shaped_ = false;  // `line_` is laid out in `font_`
  Extent oneLine_;
  qreal wrappedWidth_ = -1;  // the width `wrapped_` is laid out at
  Extent wrappedExtent_;
  bool wrapsNow_ = false;
  qreal naturalWidth_ = 0;
  qreal height_ = 0;
  QPointF position_;
};

class MacItemRow {
 public:
  explicit MacItemRow(TripItem item);

  /// The symbol shown for an item kind (exact, case-sensitive match; "circle" for anything else).
  static QString symbolName(std::string_view kind);

  const TripItem& item() const { return item_; }
  QString symbol() const { return symbol_; }
  const MacTextBlock* title() const { return &title_; }
  /// None when the item has no such text.
  const MacTextBlock* sub() const { return sub_ ? &*sub_ : nullptr; }
  const MacTextBlock* confirmation() const { return confirmation_ ? &*confirmation_ : nullptr; }
  const MacTextBlock* time() const { return time_ ? &*time_ : nullptr; }

  /// The fonts of the row's texts.
  struct Fonts {
    QFont title, sub, confirmation, time;
  };
  /// Lays the row out `width` wide with its top at `top` (body coordinates); returns its height.
  qreal layOut(const Fonts& fonts, qreal width, qreal top);
  /// The card, in body coordinates.
  QRectF card() const { return card_; }
  /// The disc behind the kind's symbol, in body coordinates.
  QRectF badge() const { return badge_; }

  /// Calls `f` for every text of the row, in reading order.
  template <class F>
  void forEachText(F&& f) {
    f(title_);
    if (sub_) f(*sub_);
    if (confirmation_) f(*confirmation_);
    if (time_) f(*time_);
  }

  static constexpr qreal padding = 14;
  static constexpr qreal badgeSize = 26;
  static constexpr qreal symbolSize = 15;
  static constexpr qreal cornerRadius = 10;

 private:
  TripItem item_;
  QString symbol_;
  MacTextBlock title_;
  std::optional<MacTextBlock> sub_;
  std::optional<MacTextBlock> confirmation_;
  std::optional<MacTextBlock> time_;
  QRectF card_;
  QRectF badge_;
};

}  // namespace wendlow
