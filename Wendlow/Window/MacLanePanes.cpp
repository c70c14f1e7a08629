#include "Wendlow/Window/MacLanePanes.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <unicode/locid.h>

#include <algorithm>

#include "VUZavoVid/Accessibility.h"
#include "VUZavoVid/FocusInView.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/ProductSite.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Theme/LiveTint.h"
#include "Wendlow/Theme/SymbolView.h"
#include "Wendlow/Window/ShownText.h"
#include "WendlowKit/Days/TripDates.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {

namespace {

QLabel* plainLabel(const std::string& text, QWidget* parent, const WLDynamicColor& color, qreal scale = 1.0,
                   QFont::Weight weight = QFont::Normal) {
  QLabel* label = wrappedLabel(shownText(text), parent);
  QFont f = label->font();
  f.setPointSizeF(f.pointSizeF() * scale);
  f.setWeight(weight);
  label->setFont(f);
  tintRole(label, QPalette::WindowText, color);
  return label;
}

QLabel* laneTitle(const std::string& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent, AppPalette::ink());
  WLScaledFont{26, WLScaledFont::TextStyle::largeTitle, QFont::Normal, WLScaledFont::Design::serif}.apply(label);
  return label;
}

// A link in the accent, its text at the leading edge of the card's column like the lines above it.
QPushButton* linkButton(const QString& text, QWidget* parent) {
  auto* button = new LinkButton(text, AppPalette::accent(), parent);
  QFont f = button->font();
  f.setWeight(QFont::Medium);
  button->setFont(f);
  return button;
}

// A vertical scroll area on the page background holding a column that takes the whole width up to 760, on the
// leading side.
QVBoxLayout* scrollingPage(QWidget* pane, int spacing) {
  auto* outer = new QVBoxLayout(pane);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(pane);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  vuzavovid::vqKeepFocusInView(scroll);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget;
  page->setAutoFillBackground(true);
  tintRole(page, QPalette::Window, AppPalette::canvas());
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(28, 28, 28, 28);
  row->setSpacing(0);
  auto* column = new QWidget(page);
  column->setObjectName("laneColumn");
  column->setMaximumWidth(MacLaneColumn::maximumWidth);
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* content = new QVBoxLayout(column);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(spacing);
  // No alignment: the column takes the width up to its maximum, and the stretch after it the rest.
  row->addWidget(column, 1);
  row->addStretch(0);
  scroll->setWidget(page);
  outer->addWidget(scroll);
  return content;
}

// The page of `pane` is the Tab stop that scrolls it, named by the pane's title, while nothing on it takes the
// focus; once a control is on it, the controls are the stops (and the page still scrolls from them).
void settlePageStop(QWidget* pane, const QString& title, bool holdsControls) {
  auto* scroll = pane->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
  scroll->setFocusPolicy(holdsControls ? Qt::ClickFocus : Qt::StrongFocus);
  scroll->setAccessibleName(title);
}

void clearLayout(QVBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

}  // namespace

MacCard::MacCard(QWidget* parent) : QFrame(parent) {
  setObjectName("card");
  // A card is read as a group, named by what it holds; a bare frame would be read as an unnamed window.
  vuzavovid::vqPresentAsGroup(this);
}

void MacCard::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(AppPalette::card().resolve(this));
  p.setPen(QPen(AppPalette::hairline().resolve(this), 1));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  QFrame::paintEvent(event);
}

// ---- Empty pane ---------------------------------------------------------------------------------

namespace {

// A pane with nothing to show: the canvas, centred, the departing plane over a title in the pane's title font;
// returns the column, for what follows the title.
QVBoxLayout* centredPane(QWidget* pane, QLabel* title, const char* symbolName = nullptr) {
  pane->setAutoFillBackground(true);
  tintRole(pane, QPalette::Window, AppPalette::canvas());
  auto* layout = new QVBoxLayout(pane);
  layout->setSpacing(12);
  layout->addStretch(1);
  auto* symbol = new SymbolView("airplane.departure", 34, AppPalette::inkTertiary(), pane);
  if (symbolName) symbol->setObjectName(symbolName);
  symbol->stackUnder(title);  // made after the title, read before it, as it shows
  layout->addWidget(symbol, 0, Qt::AlignHCenter);
  WLScaledFont{22, WLScaledFont::TextStyle::title, QFont::Normal, WLScaledFont::Design::serif}.apply(title);
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title);
  return layout;
}

}  // namespace

MacEmptyDetail::MacEmptyDetail(QWidget* parent) : QWidget(parent) {
  setObjectName("emptyDetail");
  QVBoxLayout* layout = centredPane(this, plainLabel("Pick a trip", this, AppPalette::ink()), "emptySymbol");
  QLabel* hint = plainLabel("Drag a PDF onto a trip to file it there.", this, AppPalette::inkTertiary(), 0.95);
  hint->setAlignment(Qt::AlignCenter);
  layout->addWidget(hint);
  layout->addStretch(1);
}

MacMissingTripDetail::MacMissingTripDetail(QWidget* parent) : QWidget(parent) {
  setObjectName("missingTripDetail");
  sentence_ = plainLabel(sentence, this, AppPalette::ink());
  sentence_->setObjectName("missingTripSentence");
  centredPane(this, sentence_)->addStretch(1);
}

// ---- Dreams -------------------------------------------------------------------------------------

MacDreamsDetail::MacDreamsDetail(AppModel& model, std::optional<std::string> boardID, QWidget* parent)
    : QWidget(parent), model_(model), boardID_(std::move(boardID)) {
  setObjectName("dreamsDetail");
  content_ = scrollingPage(this, 14);
  model_.onChange(AppModel::Field::dreams, this, [this] { rebuild(); });
  rebuild();
}

std::optional<DreamBoard> MacDreamsDetail::board() const {
  if (!boardID_ || !model_.dreams()) return std::nullopt;
  for (const auto& b : model_.dreams()->boards)
    if (b.id == *boardID_) return b;
  return std::nullopt;
}

std::vector<Dream> MacDreamsDetail::boardDreams() const {
  if (!model_.dreams()) return {};
  if (!boardID_) return model_.dreams()->dreams;
  return model_.dreams()->dreamsOn(*boardID_);
}

std::optional<std::string> MacDreamsDetail::linkOf(const Dream& dream) {
  if (dream.linkURL.empty()) return std::nullopt;
  QUrl url(QString::fromStdString(dream.linkURL), QUrl::StrictMode);
  QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) return std::nullopt;
  return url.toString(QUrl::FullyEncoded).toStdString();
}

void MacDreamsDetail::rebuild() {
  clearLayout(content_);
  QWidget* parent = content_->parentWidget();
  auto shown = board();
  content_->addWidget(laneTitle(shown ? shown->title : "Dreams", parent));
  if (shown && !shown->note.empty())
    content_->addWidget(plainLabel(shown->note, parent, AppPalette::inkSecondary(), 0.95));
  auto dreams = boardDreams();
  settlePageStop(this, shownText(shown ? shown->title : "Dreams"),
                 std::any_of(dreams.begin(), dreams.end(), [](const Dream& d) { return linkOf(d).has_value(); }));
  if (dreams.empty()) {
    QLabel* empty =
        plainLabel(model_.dreams() ? "Save a place from the phone or the web and it shows here." : "Loading…", parent,
                   AppPalette::inkTertiary(), 0.95);
    empty->setContentsMargins(0, 8, 0, 0);
    content_->addWidget(empty);
  }
  for (const Dream& d : dreams) {
    auto* card = new MacCard(parent);
    card->setObjectName(QString::fromStdString("dream:" + d.id));
    card->setAccessibleName(QString::fromStdString(d.title));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(3);
    col->addWidget(plainLabel(d.title, card, AppPalette::ink(), 1.0, QFont::Medium));
    if (!d.location.empty()) col->addWidget(plainLabel(d.location, card, AppPalette::inkSecondary(), 0.95));
    if (!d.notes.empty()) col->addWidget(plainLabel(d.notes, card, AppPalette::inkTertiary(), 0.95));
    if (auto link = linkOf(d)) {
      QPushButton* open = linkButton("Open link", card);
      // Every card has one: the reader hears whose it is.
      open->setAccessibleName(QStringLiteral("Open link: ") + shownText(d.title));
      connect(open, &QPushButton::clicked, card, [url = *link] { UrlOpener::open(url); });
      col->addWidget(open, 0, Qt::AlignLeft);
    }
    content_->addWidget(card);
  }
  content_->addStretch(1);
}

// ---- Today --------------------------------------------------------------------------------------

std::optional<std::string> MacTodayRow::tripLink(const std::string& href) {
  static const std::string marker = "/me/trip/";
  auto at = href.find(marker);
  if (at == std::string::npos) return std::nullopt;
  std::string rest = href.substr(at + marker.size());
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (rest.empty()) return std::nullopt;
  return rest;
}

std::optional<std::string> MacTodayRow::webURL(const std::string& href) {
  if (href.empty()) return std::nullopt;
  QUrl base(QString::fromStdString(ProductSite::origin()));
  QUrl url = base.resolved(QUrl(QString::fromStdString(href)));
  QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) return std::nullopt;
  return url.toString(QUrl::FullyEncoded).toStdString();
}

const char* MacTodayRow::symbolName(TodayKind kind) {
  const std::string_view text = todayKindSymbols.text(kind);
  // The table's texts are string literals, so each ends in '\0'.
  return text.empty() ? "circle" : text.data();
}

const WLDynamicColor& MacTodayRow::tintColor(TodaySeverity severity) {
  switch (severity) {
    case TodaySeverity::critical:
      return AppPalette::danger();
    case TodaySeverity::warning:
      return AppPalette::warningInk();
    case TodaySeverity::info:
      break;
  }
  return AppPalette::accentStrong();
}

QColor MacTodayRow::tint(TodaySeverity severity, const QWidget* widget) { return tintColor(severity).resolve(widget); }

QString MacTodayRow::tripActionName(const AppModel& model, const TodayHubEntry& entry, const std::string& tripID) {
  const TripSummary* trip = nullptr;
  auto look = [&](const std::vector<TripSummary>& list) {
    for (const TripSummary& t : list)
      if (!trip && t.uuid == tripID) trip = &t;
  };
  look(model.trips());
  look(model.pastTrips());
  for (const OthersGroup& group : model.others()) look(group.trips);
  const QString words = shownText(entry.cta) + QStringLiteral(": ");
  if (!trip) return words + shownText(entry.title);
  static const icu::Locale locale = icu::Locale::getDefault();
  const std::string dates = TripDates::rangeLabel(trip->start, trip->end, locale);
  return words + shownText(trip->name) + (dates.empty() ? QString() : QStringLiteral(", ") + shownText(dates)) +
         QStringLiteral(" — ") + shownText(entry.title);
}

void MacTodayRow::nameTripButton() {
  if (auto trip = tripLink(entry_.href); trip && tripButton_)
    tripButton_->setAccessibleName(tripActionName(model_, entry_, *trip));
}

MacTodayRow::MacTodayRow(AppModel& model, TodayHubEntry entry, QWidget* parent)
    : QWidget(parent), model_(model), entry_(entry) {
  setObjectName(QString::fromStdString("today:" + entry.id));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  auto* mark = new SymbolView(symbolName(entry.kind), 16, tintColor(entry.severity), this);
  mark->setObjectName("kindSymbol");
  mark->setFixedSize(20, 20);
  mark->setAccessibleName({});
  row->addWidget(mark, 0, Qt::AlignTop);
  auto* col = new QVBoxLayout;
  col->setSpacing(3);
  col->addWidget(plainLabel(entry.title, this, AppPalette::ink(), 1.0, QFont::Medium));
  if (!entry.detail.empty()) col->addWidget(plainLabel(entry.detail, this, AppPalette::inkSecondary(), 0.95));
  if (!entry.reason.empty()) col->addWidget(plainLabel(entry.reason, this, AppPalette::inkTertiary(), 0.85));
  row->addLayout(col, 1);
  row->addSpacing(8);
  if (entry.cta.empty()) return;
  if (auto trip = tripLink(entry.href)) {
    QPushButton* button = tripButton_ = linkButton(shownText(entry.cta), this);
    button->setObjectName("todayAction");
    nameTripButton();
    connect(button, &QPushButton::clicked, this, [&model, id = *trip] { model.setPendingTrip(id); });
    row->addWidget(button, 0, Qt::AlignTop);
  } else if (auto url = webURL(entry.href)) {
    QPushButton* button = linkButton(shownText(entry.cta), this);
    button->setObjectName("todayLink");
    // Named by its words and the row's title: rows with the same words are told apart.
    button->setAccessibleName(shownText(entry.cta) + QStringLiteral(": ") + shownText(entry.title));
    button->setToolTip(QString::fromStdString(*url));
    // The address is for the eye, on hovering; a screen reader hears where the button goes instead.
    button->setAccessibleDescription(QStringLiteral("Opens in your browser"));
    connect(button, &QPushButton::clicked, this, [u = *url] { UrlOpener::open(u); });
    row->addWidget(button, 0, Qt::AlignTop);
  }
}

MacTodayDetail::MacTodayDetail(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("todayDetail");
  content_ = scrollingPage(this, 18);
  model_.onChange(AppModel::Field::hub, this, [this] { rebuild(); });
  // The trip buttons name their trips: they follow the trip lists.
  for (AppModel::Field lists : {AppModel::Field::trips, AppModel::Field::pastTrips, AppModel::Field::others})
    model_.onChange(lists, this, [this] {
      for (MacTodayRow* row : findChildren<MacTodayRow*>()) row->nameTripButton();
    });
  rebuild();
}

QString MacTodayDetail::cardName(TodaySeverity severity) {
  switch (severity) {
    case TodaySeverity::critical:
      return QStringLiteral("Critical");
    case TodaySeverity::warning:
      return QStringLiteral("Warnings");
    case TodaySeverity::info:
      break;
  }
  return QStringLiteral("For your information");
}

std::vector<TodayHubEntry> MacTodayDetail::entries(TodaySeverity severity) const {
  if (!model_.hub()) return {};
  return model_.hub()->entriesWith(severity);
}

void MacTodayDetail::rebuild() {
  clearLayout(content_);
  QWidget* parent = content_->parentWidget();
  content_->addWidget(laneTitle("Today", parent));
  // "Try again" while the feed is not there; then a row's button where it has words and somewhere to go.
  bool holdsControls = !model_.hub();
  if (model_.hub())
    for (const TodayHubEntry& e : model_.hub()->entries)
      holdsControls =
          holdsControls || (!e.cta.empty() && (MacTodayRow::tripLink(e.href) || MacTodayRow::webURL(e.href)));
  settlePageStop(this, QStringLiteral("Today"), holdsControls);
  if (!model_.hub()) {
    auto* status = new QWidget(parent);
    auto* row = new QHBoxLayout(status);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(plainLabel("Loading…", status, AppPalette::inkTertiary(), 0.95));
    QPushButton* retry = linkButton("Try again", status);
    retry->setObjectName("tryAgain");
    connect(retry, &QPushButton::clicked, this, [this] { model_.loadHub(); });
    row->addWidget(retry);
    row->addStretch(1);
    content_->addWidget(status);
  } else if (model_.hub()->entries.empty()) {
    content_->addWidget(plainLabel("Everything on your trips is in order.", parent, AppPalette::inkSecondary(), 0.95));
  }
  for (TodaySeverity severity : {TodaySeverity::critical, TodaySeverity::warning, TodaySeverity::info}) {
    auto list = entries(severity);
    if (list.empty()) continue;
    auto* card = new MacCard(parent);
    card->setObjectName(severity == TodaySeverity::critical  ? "critical"
                        : severity == TodaySeverity::warning ? "warning"
                                                             : "info");
    card->setAccessibleName(MacTodayDetail::cardName(severity));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    for (std::size_t i = 0; i < list.size(); ++i) {
      col->addWidget(new MacTodayRow(model_, list[i], card));
      if (list[i].id == list.back().id) continue;
      auto* divider = new Hairline(card);
      divider->setObjectName("divider");
      auto* indent = new QHBoxLayout;
      indent->setContentsMargins(MacTodayRow::dividerIndent, 0, 0, 0);
      indent->addWidget(divider);
      col->addLayout(indent);
    }
    content_->addWidget(card);
  }
  content_->addStretch(1);
}

}  // namespace wendlow
