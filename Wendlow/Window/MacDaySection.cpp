/*
 * Builds one day's header and item rows and stacks them vertically. layOut places the header 18
 * units below the section top, puts each row after an 8-unit gap, and records top and height for
 * painting.
 */
#include "Wendlow/Window/MacDaySection.h"

#include "Wendlow/Window/ShownText.h"
#include "WendlowKit/Days/TripDates.h"

namespace wendlow {

QString MacDaySection::headerText(const std::string& day, const icu::Locale& locale) {
  if (day == "Undated") return QString::fromStdString(day);
  return shownLine(TripDates::dayTitle(day, locale));
}

MacDaySection::MacDaySection(std::string day, std::vector<TripItem> items, const icu::Locale& locale)
    : day_(std::move(day)), items_(std::move(items)), header_(headerText(day_, locale).toUpper(), false) {
  rows_.reserve(items_.size());
  for (const TripItem& item : items_) rows_.emplace_back(item);
}

qreal MacDaySection::layOut(const Fonts& fonts, qreal width, qreal top) {
  top_ = top;
  qreal y = top + headerPadding;
  header_.setPosition(QPointF(0, y));
  y += header_.layOut(fonts.header, width, true);
  for (MacItemRow& row : rows_) {
    y += spacing;
    y += row.layOut(fonts.rows, width, y);
  }
  // Example: top 100, a header 20 high and two rows 30 high give y values of 118, 138, 176 and
  // 214, so the height is 114.
  height_ = y - top;
  return height_;
}

}  // namespace wendlow
