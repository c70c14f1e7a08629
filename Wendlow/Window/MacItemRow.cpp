/*
 * Lays out and measures the texts of one trip item's row, and maps an item kind to the symbol
 * shown for it. MacTextBlock lays its text out on one line once per font. It builds a second,
 * wrapping layout only when that line is wider than the width given, and breaks it again only when
 * the width changes. cursorAt hit-tests whichever of the two layouts is in use. MacItemRow makes a
 * block for each non-empty text of its item. Its layOut reserves the time's width at the right
 * edge first, stacks the other texts in the width left, then records the card and badge
 * rectangles.
 */
#include "Wendlow/Window/MacItemRow.h"

#include <QTextLine>
#include <QTextOption>

#include <algorithm>
#include <array>
#include <utility>

#include "Wendlow/Window/ShownText.h"

namespace wendlow {

// ---- Texts

MacTextBlock::MacTextBlock(QString text, bool selectable)
    : text_(std::move(text)), line_(std::make_unique<QTextLayout>(text_)), selectable_(selectable) {
  line_->setCacheEnabled(true);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  line_->setTextOption(option);
}

// Lines are stacked from y 0 downward, and the extent takes the widest natural text width rather
// than the line width, so it gives the text's real size.
MacTextBlock::Extent MacTextBlock::breakLines(QTextLayout& layout, std::optional<qreal> width) {
  Extent extent;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line that does not wrap still needs a width, or it measures nothing.
    line.setLineWidth(width ? std::max<qreal>(1, *width) : qreal(1e6));
    line.setPosition(QPointF(0, extent.height));
    extent.height += line.height();
    extent.width = std::max(extent.width, line.naturalTextWidth());
  }
  layout.endLayout();
  return extent;
}

qreal MacTextBlock::layOut(const QFont& font, qreal width, bool wrap) {
  // A new font invalidates the wrapped layout, which was measured in the old font; setting
  // wrappedWidth_ to -1 forces a new break at the next wrapping width.
  if (!shaped_ || font != font_) {
    font_ = font;
    line_->setFont(font);
    oneLine_ = breakLines(*line_, std::nullopt);
    shaped_ = true;
    wrapped_.reset();
    wrappedWidth_ = -1;
  }
  // The natural width of a line is the least width that keeps its breaks: at any width from it up,
  // wrapping gives the same lines as the one-line layout.
  wrapsNow_ = wrap && oneLine_.width > std::max<qreal>(1, width);
  // Example: a one-line width of 180 serves as is at width 200; at width 150 with wrap on, the
  // wrapped layout is used. Widths below 1 count as 1.
  if (!wrapsNow_) {
    naturalWidth_ = oneLine_.width;
    height_ = oneLine_.height;
    return height_;
  }
  if (!wrapped_) {
    wrapped_ = std::make_unique<QTextLayout>(text_, font_);
    wrapped_->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    wrapped_->setTextOption(option);
  }
  // The same width reuses the stored extent, so resizing back and forth between two widths still
  // re-breaks each time it changes.
  if (width != wrappedWidth_) {
    wrappedExtent_ = breakLines(*wrapped_, width);
    wrappedWidth_ = width;
  }
  naturalWidth_ = wrappedExtent_.width;
  height_ = wrappedExtent_.height;
  return height_;
}

int MacTextBlock::cursorAt(QPointF point) const {
  const QPointF local = point - position_;
  const QTextLayout& shown = layout();
  const int lines = shown.lineCount();
  if (lines == 0) return 0;
  QTextLine line = shown.lineAt(0);
  // The first line whose bottom is below the point wins; a point below every line falls to the
  // last line, and one above the first to the first.
  for (int i = 0; i < lines; ++i) {
    line = shown.lineAt(i);
    if (local.y() < line.y() + line.height()) break;
  }
  return line.xToCursor(local.x());
}

// ---- Rows

QString MacItemRow::symbolName(std::string_view kind) {
  static constexpr std::array<std::pair<std::string_view, const char*>, 10> table{{
      {"flight", "airplane"},
      {"lodging-checkin", "bed.double"},
      {"lodging-checkout", "bed.double"},
      {"car-pickup", "car"},
      {"car-dropoff", "car"},
      {"transport", "car"},
      {"rail", "tram"},
      {"restaurant", "fork.knife"},
      {"activity", "ticket"},
      {"note", "note.text"},
  }};
  // Unknown kinds, including the empty kind, fall through to "circle".
  for (const auto& [k, symbol] : table)
    if (k == kind) return QString::fromLatin1(symbol);
  return QStringLiteral("circle");
}

MacItemRow::MacItemRow(TripItem item)
    : item_(std::move(item)), symbol_(symbolName(item_.kind)), title_(shownLine(item_.displayTitle()), true) {
  if (!item_.sub.empty()) sub_.emplace(shownLine(item_.sub), true);
  if (!item_.confirmation.empty()) confirmation_.emplace(shownLine(item_.confirmation), true);
  if (!item_.startLocalTime.empty()) time_.emplace(shownLine(item_.startLocalTime), false);
}

qreal MacItemRow::layOut(const Fonts& fonts, qreal width, qreal top) {
  constexpr qreal spacing = 12;  // between the symbol, the texts and the time
  constexpr qreal timeGap = 8;   // at least this much more before the time
  constexpr qreal lineGap = 3;   // between the texts
  const qreal inner = top + padding;

  qreal timeWidth = 0, timeHeight = 0;
  if (time_) {
    // With wrap off, width 0 never wraps, so the time keeps its full one-line width.
    timeHeight = time_->layOut(fonts.time, 0, false);
    timeWidth = time_->naturalWidth();
  }
  const qreal textLeft = padding + badgeSize + spacing;
  // Example: width 400 and a 50-wide time give textLeft 52 and textRight 316, so the texts get
  // 264.
  const qreal textRight = width - padding - (time_ ? timeWidth + timeGap + spacing : 0);
  const qreal textWidth = std::max<qreal>(1, textRight - textLeft);

  qreal y = inner;
  auto place = [&](MacTextBlock& block, const QFont& font, bool wrap) {
    block.setPosition(QPointF(textLeft, y));
    y += block.layOut(font, textWidth, wrap);
  };
  place(title_, fonts.title, true);
  if (sub_) {
    y += lineGap;
    place(*sub_, fonts.sub, true);
  }
  if (confirmation_) {
    y += lineGap;
    place(*confirmation_, fonts.confirmation, true);
  }
  if (time_) time_->setPosition(QPointF(width - padding - timeWidth, inner));

  // Example: with one 18-high title and no time, the content is the badge's 26, so the row is 54
  // high.
  const qreal content = std::max({badgeSize, y - inner, timeHeight});
  const qreal height = padding + content + padding;
  card_ = QRectF(0, top, width, height);
  badge_ = QRectF(padding, inner, badgeSize, badgeSize);
  return height;
}

}  // namespace wendlow
