#pragma once
// One day of a trip's detail: the day's title in small upper-case letters, then one row per item.

#include "WendlowKit/Coding/Json.h"

#include <QWidget>

#include <string>
#include <vector>

#include <unicode/locid.h>

#include "WendlowKit/Model/TripItem.h"

class QLabel;

namespace wendlow {

class MacItemRow;

class MacDaySection : public QWidget {
  Q_OBJECT
 public:
  /// `day` is a "yyyy-MM-dd" day or "Undated".
  MacDaySection(std::string day, std::vector<TripItem> items, QWidget* parent = nullptr);

  /// The header's text before upper-casing: "Undated" as it is, else the day's long title in
  /// `locale` (a text that is not a day stays as it is).
  static QString headerText(const std::string& day, const icu::Locale& locale);

  const std::string& day() const { return day_; }
  const std::vector<TripItem>& items() const { return items_; }
  QLabel* header() const { return header_; }
  const std::vector<MacItemRow*>& rows() const { return rows_; }

 private:
  std::string day_;
  std::vector<TripItem> items_;
  QLabel* header_ = nullptr;
  std::vector<MacItemRow*> rows_;
};

}  // namespace wendlow
