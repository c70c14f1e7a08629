#include "Wendlow/Window/MacDaySection.h"

#include <QVBoxLayout>

#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Window/MacItemRow.h"
#include "Wendlow/Window/MacTintedLabel.h"
#include "WendlowKit/Clock/Locale.h"
#include "WendlowKit/Days/TripDates.h"

namespace wendlow {

QString MacDaySection::headerText(const std::string& day, const icu::Locale& locale) {
  if (day == "Undated") return QString::fromStdString(day);
  return QString::fromStdString(TripDates::dayTitle(day, locale));
}

MacDaySection::MacDaySection(std::string day, std::vector<TripItem> items, QWidget* parent)
    : QWidget(parent), day_(std::move(day)), items_(std::move(items)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* header = new MacTintedLabel(headerText(day_, locale::current()).toUpper(),
                                    WLScaledFont{11, WLScaledFont::TextStyle::subheadline, QFont::DemiBold},
                                    AppPalette::inkTertiary(), this);
  header->setTracking(0.8);
  header->setContentsMargins(0, 18, 0, 0);
  header_ = header;
  column->addWidget(header);
  for (const TripItem& item : items_) {
    auto* row = new MacItemRow(item, this);
    rows_.push_back(row);
    column->addWidget(row);
  }
}

}  // namespace wendlow
