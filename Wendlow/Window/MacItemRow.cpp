#include "Wendlow/Window/MacItemRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Window/MacTintedLabel.h"

namespace wendlow {

namespace {

using TextStyle = WLScaledFont::TextStyle;
using Design = WLScaledFont::Design;

/// The kind's symbol, 15 points, in the accent colour, centred on a 26-point disc of the accent wash.
class KindBadge : public QWidget {
 public:
  KindBadge(QString symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol)) { setFixedSize(26, 26); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppPalette::accentWash().resolve(this));
    p.drawEllipse(rect());
    const int size = 15;
    const QPixmap glyph =
        vuzavovid::vqSymbolPixmap(symbol_, size, AppPalette::accent().resolve(this), devicePixelRatioF());
    p.drawPixmap((width() - size) / 2, (height() - size) / 2, glyph);
  }
  bool event(QEvent* event) override {
    if (event->type() == vuzavovid::vqEnvironmentChangeEvent()) update();
    return QWidget::event(event);
  }

 private:
  QString symbol_;
};

}  // namespace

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
  for (const auto& [k, symbol] : table)
    if (k == kind) return QString::fromLatin1(symbol);
  return QStringLiteral("circle");
}

MacItemRow::MacItemRow(TripItem item, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), symbol_(symbolName(item_.kind)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 14, 14, 14);
  row->setSpacing(12);
  row->setAlignment(Qt::AlignTop);

  row->addWidget(new KindBadge(symbol_, this), 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  texts->setContentsMargins(0, 0, 0, 0);
  auto* title = new MacTintedLabel(QString::fromStdString(item_.displayTitle()),
                                   WLScaledFont{13, TextStyle::body, QFont::Medium}, AppPalette::ink(), this);
  title->setWordWrap(true);
  title->makeSelectable();
  title_ = title;
  texts->addWidget(title);
  if (!item_.sub.empty()) {
    auto* sub = new MacTintedLabel(QString::fromStdString(item_.sub), WLScaledFont{12, TextStyle::callout},
                                   AppPalette::inkSecondary(), this);
    sub->setWordWrap(true);
    sub->makeSelectable();
    sub_ = sub;
    texts->addWidget(sub);
  }
  if (!item_.confirmation.empty()) {
    auto* code = new MacTintedLabel(QString::fromStdString(item_.confirmation),
                                    WLScaledFont{12, TextStyle::callout, QFont::Normal, Design::monospaced},
                                    AppPalette::inkTertiary(), this);
    code->makeSelectable();
    confirmation_ = code;
    texts->addWidget(code);
  }
  row->addLayout(texts, 1);
  row->addSpacing(8);
  if (!item_.startLocalTime.empty()) {
    auto* time = new MacTintedLabel(QString::fromStdString(item_.startLocalTime), WLScaledFont{12, TextStyle::callout},
                                    AppPalette::inkSecondary(), this);
    time_ = time;
    row->addWidget(time, 0, Qt::AlignTop);
  }
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void MacItemRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The 1-point stroke lies inside the card's edge.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(card, 10, 10);
  p.fillPath(path, AppPalette::card().resolve(this));
  p.setPen(QPen(AppPalette::hairlineSoft().resolve(this), 1));
  p.drawPath(path);
}

}  // namespace wendlow

namespace wendlow {

bool MacItemRow::event(QEvent* event) {
  if (event->type() == vuzavovid::vqEnvironmentChangeEvent()) update();
  return QWidget::event(event);
}

}  // namespace wendlow
