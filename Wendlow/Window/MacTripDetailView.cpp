#include "Wendlow/Window/MacTripDetailView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace wendlow {

MacTripDetailView::MacTripDetailView(TripSummary summary, std::optional<std::string>, AppModel&, QWidget* parent)
    : QWidget(parent), summary_(std::move(summary)) {
  setObjectName("tripDetail");
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(this);
  title->setObjectName("tripDetailTitle");
  title->setTextFormat(Qt::PlainText);
  title->setText(QString::fromStdString(summary_.name.empty() ? summary_.location : summary_.name));
  QFont f("serif");
  f.setStyleHint(QFont::Serif);
  f.setPointSize(26);
  title->setFont(f);
  layout->addWidget(title, 0, Qt::AlignTop | Qt::AlignLeft);
  layout->addStretch(1);
}

}  // namespace wendlow
