#pragma once
// One day of a trip's detail: the day's title in small upper-case letters, then one row per item.
// Not a widget: the trip body lays the sections out and paints them.

#include "WendlowKit/Coding/Json.h"

#include <QString>

#include <string>
#include <vector>

#include <unicode/locid.h>

#include "Wendlow/Window/MacItemRow.h"
#include "WendlowKit/Model/TripItem.h"

namespace wendlow {

class MacDaySection {
 public:
  /// `day` is a "yyyy-MM-dd" day or "Undated". The header's text is made here, once.
  MacDaySection(std::string day, std::vector<TripItem> items, const icu::Locale& locale);

  /// The header's text before upper-casing: "Undated" as it is, else the day's long title in
  /// `locale` (a text that is not a day stays as it is).
  static QString headerText(const std::string& day, const icu::Locale& locale);

  const std::string& day() const { return day_; }
  const std::vector<TripItem>& items() const { return items_; }
  /// The header as shown: upper-case.
  const MacTextBlock* header() const { return &header_; }
  const std::vector<MacItemRow>& rows() const { return rows_; }

  struct Fonts {
    QFont header;
    MacItemRow::Fonts rows;
  };
  /// Lays the section out `width` wide with its top at `top` (body coordinates); returns its height.
  qreal layOut(const Fonts& fonts, qreal width, qreal top);
  /// The section's top and height in the body, once laid out.
  qreal top() const { return top_; }
  qreal height() const { return height_; }

  /// Calls `f` for every text of the section, in reading order.
  template <class F>
  void forEachText(F&& f) {
    f(header_);
    for (MacItemRow& row : rows_) row.forEachText(f);
  }
  std::vector<MacItemRow>& rows() { return rows_; }

  static constexpr qreal headerPadding = 18;
  static constexpr qreal spacing = 8;

 private:
  std::string day_;
  std::vector<TripItem> items_;
  MacTextBlock header_;
  std::vector<MacItemRow> rows_;
  qreal top_ = 0;
  qreal height_ = 0;
};

}  // namespace wendlow
