#include "Wendlow/Window/MacLanePanes.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <unicode/locid.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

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

// Shows `text` in `label`; a route's arrow in it is read as "to".
void retext(QLabel* label, const QString& text) {
  label->setText(text);
  const QString spoken = spokenText(text);
  label->setAccessibleName(spoken == text ? QString() : spoken);
}

QLabel* plainLabel(const std::string& text, QWidget* parent, const WLDynamicColor& color, qreal scale = 1.0,
                   QFont::Weight weight = QFont::Normal) {
  QLabel* label = wrappedLabel(shownText(text), parent);
  retext(label, shownText(text));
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

// The scroll area of a pane made by `scrollingPage`: its page.
QScrollArea* pageOf(QWidget* pane) { return pane->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly); }

// The page of `pane` is the Tab stop that scrolls it, named by the pane's title, while nothing on it takes the
// focus; once a control is on it, the controls are the stops (and the page still scrolls from them).
void settlePageStop(QWidget* pane, const QString& title, bool holdsControls) {
  QScrollArea* scroll = pageOf(pane);
  scroll->setFocusPolicy(holdsControls ? Qt::ClickFocus : Qt::StrongFocus);
  scroll->setAccessibleName(title);
}

bool takesFocus(const QWidget* w) { return w->isEnabled() && (w->focusPolicy() & Qt::TabFocus); }

// The controls of a row that take the keyboard, in the order they were made (a row's order on screen).
QList<QWidget*> controlsIn(QWidget* row) {
  QList<QWidget*> controls;
  if (takesFocus(row)) controls << row;
  for (QWidget* w : row->findChildren<QWidget*>())
    if (takesFocus(w)) controls << w;
  return controls;
}

// The control of `to` that stands where `focused` stands in `from`: the same kind and name, in the same place among
// them; none when there is no such control or it cannot take the focus.
QWidget* counterpart(QWidget* focused, QWidget* from, QWidget* to) {
  if (focused == from) return takesFocus(to) && to->metaObject() == from->metaObject() ? to : nullptr;
  const QList<QWidget*> mine = from->findChildren<QWidget*>(focused->objectName());
  const QList<QWidget*> theirs = to->findChildren<QWidget*>(focused->objectName());
  const qsizetype at = mine.indexOf(focused);
  if (at < 0 || at >= theirs.size()) return nullptr;
  QWidget* same = theirs[at];
  return takesFocus(same) && same->metaObject() == focused->metaObject() ? same : nullptr;
}

// The rows of a pane before and after a change, each list in the order the rows show, and the rows made again in
// place of rows of the same data.
struct RowChange {
  QList<QWidget*> before, after;
  std::unordered_map<QWidget*, QWidget*> replacedBy;
};

// Keeps the keyboard in the pane while rows leave it. A focused control whose row stays keeps the focus; in a row
// made again in its place, the control standing where it stood takes it; otherwise the nearest control from where
// the row stood on down, then up, and without one the page. Runs before the leaving rows hide, as hiding a focused
// widget hands the focus along the window's chain, and deleting it drops it.
void keepFocus(QWidget* pane, const RowChange& change) {
  QWidget* focused = pane->window()->focusWidget();
  if (!focused) return;
  auto now = [&](QWidget* row) {
    const auto replaced = change.replacedBy.find(row);
    return change.after.indexOf(replaced == change.replacedBy.end() ? row : replaced->second);
  };
  for (qsizetype i = 0; i < change.before.size(); ++i) {
    QWidget* row = change.before[i];
    if (row != focused && !row->isAncestorOf(focused)) continue;
    if (change.after.contains(row)) return;
    QWidget* next = nullptr;
    if (const auto replaced = change.replacedBy.find(row); replaced != change.replacedBy.end())
      next = counterpart(focused, row, replaced->second);
    // Where the row stood among the rows now: before the first row after it that is still there, else after the
    // last one before it.
    qsizetype at = now(row);
    for (qsizetype k = i + 1; at < 0 && k < change.before.size(); ++k) at = now(change.before[k]);
    for (qsizetype k = i - 1; at < 0 && k >= 0; --k)
      if (const qsizetype found = now(change.before[k]); found >= 0) at = found + 1;
    at = std::clamp<qsizetype>(at, 0, change.after.size());
    for (qsizetype k = at; !next && k < change.after.size(); ++k)
      if (const QList<QWidget*> controls = controlsIn(change.after[k]); !controls.isEmpty()) next = controls.front();
    for (qsizetype k = at - 1; !next && k >= 0; --k)
      if (const QList<QWidget*> controls = controlsIn(change.after[k]); !controls.isEmpty()) next = controls.back();
    (next ? next : pageOf(pane))->setFocus(Qt::OtherFocusReason);
    return;
  }
}

// Puts the widgets of `order` into `layout` from `first` on, in that order, moving only those out of place. Returns
// whether any moved.
bool placeInOrder(QBoxLayout* layout, int first, const QList<QWidget*>& order) {
  bool moved = false;
  for (qsizetype i = 0; i < order.size(); ++i) {
    const int at = first + static_cast<int>(i);
    if (QLayoutItem* item = layout->itemAt(at); item && item->widget() == order[i]) continue;
    moved = true;
    layout->removeWidget(order[i]);
    layout->insertWidget(at, order[i]);
  }
  return moved;
}

// A screen reader reads a widget's children in the order they were made, and Tab follows the order in which they
// joined the window: after rows were made or moved, both are set to the order on screen again.
void followScreenOrder(const QList<QWidget*>& widgets) {
  for (QWidget* w : widgets) w->raise();  // to the end of its parent's children
}

void orderTabStops(QWidget* pane, const QList<QWidget*>& rows) {
  QWidget* previous = pageOf(pane);
  for (QWidget* row : rows)
    for (QWidget* control : controlsIn(row)) {
      QWidget::setTabOrder(previous, control);
      previous = control;
    }
}

void showMade(QWidget* pane, const QList<QWidget*>& made) {
  if (!pane->isVisible()) return;
  for (QWidget* w : made) w->show();
}

void removeAll(QLayout* layout, const QList<QWidget*>& widgets) {
  for (QWidget* w : widgets) layout->removeWidget(w);
}

void dispose(const QList<QWidget*>& widgets) {
  for (QWidget* w : widgets) {
    w->hide();
    w->deleteLater();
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
  title_ = laneTitle("Dreams", content_->parentWidget());
  content_->addWidget(title_);
  content_->addStretch(1);
  model_.onChange(AppModel::Field::dreams, this, [this] { sync(); });
  sync();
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

QWidget* MacDreamsDetail::makeCard(const Dream& d) {
  auto* card = new MacCard(content_->parentWidget());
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
    open->setObjectName("dreamLink");
    // Every card has one: the reader hears whose it is.
    open->setAccessibleName(QStringLiteral("Open link: ") + shownText(d.title));
    connect(open, &QPushButton::clicked, card, [url = *link] { UrlOpener::open(url); });
    col->addWidget(open, 0, Qt::AlignLeft);
  }
  return card;
}

void MacDreamsDetail::sync() {
  QWidget* column = content_->parentWidget();
  const auto shown = board();
  const std::vector<Dream> dreams = boardDreams();
  retext(title_, shownText(shown ? shown->title : "Dreams"));
  settlePageStop(this, shownText(shown ? shown->title : "Dreams"),
                 std::any_of(dreams.begin(), dreams.end(), [](const Dream& d) { return linkOf(d).has_value(); }));

  QList<QWidget*> made, leaving;
  const bool hasNote = shown && !shown->note.empty();
  if (hasNote && !note_) made << (note_ = plainLabel(shown->note, column, AppPalette::inkSecondary(), 0.95));
  if (!hasNote && note_) leaving << std::exchange(note_, nullptr);
  if (note_) retext(note_, shownText(shown->note));
  const char* emptyText = model_.dreams() ? "Save a place from the phone or the web and it shows here." : "Loading…";
  if (dreams.empty() && !empty_) {
    made << (empty_ = plainLabel(emptyText, column, AppPalette::inkTertiary(), 0.95));
    empty_->setContentsMargins(0, 8, 0, 0);
  }
  if (!dreams.empty() && empty_) leaving << std::exchange(empty_, nullptr);
  if (empty_) retext(empty_, shownText(emptyText));

  // A card stays while its dream is unchanged; a dream that changed gets a new card in its old one's place.
  RowChange rows;
  std::unordered_map<std::string, std::size_t> cardOf;
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    cardOf.emplace(cards_[i].dream.id, i);
    rows.before << cards_[i].card;
  }
  std::vector<bool> kept(cards_.size(), false);
  std::vector<Card> next;
  next.reserve(dreams.size());
  for (const Dream& d : dreams) {
    const auto was = cardOf.find(d.id);
    if (was != cardOf.end() && !kept[was->second] && cards_[was->second].dream == d) {
      kept[was->second] = true;
      next.push_back(std::move(cards_[was->second]));
    } else {
      QWidget* card = makeCard(d);
      if (was != cardOf.end() && !kept[was->second]) rows.replacedBy.emplace(cards_[was->second].card, card);
      next.push_back({d, card});
      made << card;
    }
    rows.after << next.back().card;
  }
  for (std::size_t i = 0; i < cards_.size(); ++i)
    if (!kept[i]) leaving << cards_[i].card;
  cards_ = std::move(next);

  QList<QWidget*> order;
  if (note_) order << note_;
  if (empty_) order << empty_;
  order << rows.after;
  removeAll(content_, leaving);
  const bool moved = placeInOrder(content_, 1, order);
  showMade(this, made);
  keepFocus(this, rows);
  dispose(leaving);
  if (moved || !made.isEmpty()) {
    followScreenOrder(order);
    orderTabStops(this, rows.after);
  }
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
  if (!trip) return spokenText(words + shownText(entry.title));
  static const icu::Locale locale = icu::Locale::getDefault();
  const std::string dates = TripDates::rangeLabel(trip->start, trip->end, locale);
  return spokenText(words + shownText(trip->name) +
                    (dates.empty() ? QString() : QStringLiteral(", ") + shownText(dates)) + QStringLiteral(" — ") +
                    shownText(entry.title));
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
  content_->addWidget(laneTitle("Today", content_->parentWidget()));
  content_->addStretch(1);
  model_.onChange(AppModel::Field::hub, this, [this] { sync(); });
  // The trip buttons name their trips: they follow the trip lists.
  for (AppModel::Field lists : {AppModel::Field::trips, AppModel::Field::pastTrips, AppModel::Field::others})
    model_.onChange(lists, this, [this] {
      for (MacTodayRow* row : findChildren<MacTodayRow*>()) row->nameTripButton();
    });
  sync();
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

std::vector<bool> MacTodayDetail::dividersAfter(const std::vector<TodayHubEntry>& section) {
  std::vector<bool> after;
  after.reserve(section.size());
  for (const TodayHubEntry& e : section) after.push_back(e.id != section.back().id);
  return after;
}

std::vector<TodayHubEntry> MacTodayDetail::entries(TodaySeverity severity) const {
  if (!model_.hub()) return {};
  return model_.hub()->entriesWith(severity);
}

QWidget* MacTodayDetail::makeStatus() {
  auto* status = new QWidget(content_->parentWidget());
  auto* row = new QHBoxLayout(status);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(plainLabel("Loading…", status, AppPalette::inkTertiary(), 0.95));
  QPushButton* retry = linkButton("Try again", status);
  retry->setObjectName("tryAgain");
  connect(retry, &QPushButton::clicked, this, [this] { model_.loadHub(); });
  row->addWidget(retry);
  row->addStretch(1);
  return status;
}

void MacTodayDetail::sync() {
  QWidget* column = content_->parentWidget();
  const auto& hub = model_.hub();
  // "Try again" while the feed is not there; then a row's button where it has words and somewhere to go.
  bool holdsControls = !hub;
  if (hub)
    for (const TodayHubEntry& e : hub->entries)
      holdsControls =
          holdsControls || (!e.cta.empty() && (MacTodayRow::tripLink(e.href) || MacTodayRow::webURL(e.href)));
  settlePageStop(this, QStringLiteral("Today"), holdsControls);

  RowChange rows;
  if (status_) rows.before << status_;
  if (allClear_) rows.before << allClear_;
  for (const auto& card : rows_)
    for (MacTodayRow* row : card) rows.before << row;

  QList<QWidget*> made, leaving, leavingCards;
  if (!hub && !status_) made << (status_ = makeStatus());
  if (hub && status_) leaving << std::exchange(status_, nullptr);
  const bool allClear = hub && hub->entries.empty();
  if (allClear && !allClear_)
    made << (allClear_ = plainLabel("Everything on your trips is in order.", column, AppPalette::inkSecondary(), 0.95));
  if (!allClear && allClear_) leaving << std::exchange(allClear_, nullptr);
  if (status_) rows.after << status_;
  if (allClear_) rows.after << allClear_;

  // A row stays while its entry is unchanged (and so in its severity's card); an entry that changed gets a new row
  // in its old one's place.
  std::vector<MacTodayRow*> shownRows;
  std::unordered_map<std::string, MacTodayRow*> shownRow;
  for (const auto& card : rows_)
    for (MacTodayRow* row : card) {
      shownRows.push_back(row);
      shownRow.emplace(row->entry().id, row);
    }
  std::unordered_set<MacTodayRow*> kept;
  bool cardChanged[severities] = {};
  const TodaySeverity order[severities] = {TodaySeverity::critical, TodaySeverity::warning, TodaySeverity::info};
  for (int s = 0; s < severities; ++s) {
    const std::vector<TodayHubEntry> list = entries(order[s]);
    if (list.empty()) {
      if (cards_[s]) leavingCards << std::exchange(cards_[s], nullptr);
      cardChanged[s] = !rows_[s].empty();
      rows_[s].clear();
      continue;
    }
    if (!cards_[s]) {
      auto* card = cards_[s] = new MacCard(column);
      card->setObjectName(order[s] == TodaySeverity::critical  ? "critical"
                          : order[s] == TodaySeverity::warning ? "warning"
                                                               : "info");
      card->setAccessibleName(MacTodayDetail::cardName(order[s]));
      auto* col = new QVBoxLayout(card);
      col->setContentsMargins(0, 0, 0, 0);
      col->setSpacing(0);
      made << card;
    }
    std::vector<MacTodayRow*> next;
    next.reserve(list.size());
    for (const TodayHubEntry& e : list) {
      const auto was = shownRow.find(e.id);
      const bool stays = was != shownRow.end() && !kept.contains(was->second);
      if (stays && was->second->entry() == e && was->second->parentWidget() == cards_[s]) {
        kept.insert(was->second);
        next.push_back(was->second);
      } else {
        auto* row = new MacTodayRow(model_, e, cards_[s]);
        if (stays) rows.replacedBy.emplace(was->second, row);
        next.push_back(row);
        made << row;
      }
      rows.after << next.back();
    }
    cardChanged[s] = next != rows_[s];
    rows_[s] = std::move(next);
  }
  for (MacTodayRow* row : shownRows)
    if (!kept.contains(row)) leaving << row;

  // Each changed card lays out its rows again, each followed by its divider where it has one.
  for (int s = 0; s < severities; ++s) {
    if (!cardChanged[s] || !cards_[s]) continue;
    auto* col = static_cast<QVBoxLayout*>(cards_[s]->layout());
    while (QLayoutItem* item = col->takeAt(0)) {
      if (QLayout* indent = item->layout())
        while (QLayoutItem* inner = indent->takeAt(0)) {
          if (QWidget* divider = inner->widget()) dispose({divider});
          delete inner;
        }
      delete item;
    }
    std::vector<TodayHubEntry> section;
    section.reserve(rows_[s].size());
    for (MacTodayRow* row : rows_[s]) section.push_back(row->entry());
    const std::vector<bool> dividers = dividersAfter(section);
    QList<QWidget*> inCard;
    for (std::size_t i = 0; i < rows_[s].size(); ++i) {
      col->addWidget(rows_[s][i]);
      inCard << rows_[s][i];
      if (!dividers[i]) continue;
      auto* divider = new Hairline(cards_[s]);
      divider->setObjectName("divider");
      auto* indent = new QHBoxLayout;
      indent->setContentsMargins(MacTodayRow::dividerIndent, 0, 0, 0);
      indent->addWidget(divider);
      col->addLayout(indent);
      inCard << divider;
      made << divider;
    }
    followScreenOrder(inCard);
  }

  QList<QWidget*> shownOrder;
  if (status_) shownOrder << status_;
  if (allClear_) shownOrder << allClear_;
  for (MacCard* card : cards_)
    if (card) shownOrder << card;
  removeAll(content_, leaving + leavingCards);
  const bool moved = placeInOrder(content_, 1, shownOrder);
  showMade(this, made);
  keepFocus(this, rows);
  dispose(leaving);
  dispose(leavingCards);
  if (moved || !made.isEmpty() || !leaving.isEmpty()) {
    followScreenOrder(shownOrder);
    orderTabStops(this, rows.after);
  }
}

}  // namespace wendlow
