/*
 * Builds the Calendar settings pane, which fetches the account's calendar feeds off the GUI thread
 * each time it is shown and lays them out as a column of cards. The cards are a Subscribe card
 * with the current state line, a "Whose travel" card of checkboxes when the chooser finds people
 * among the feeds, and one card per resolved feed with subscribe, Google and copy buttons and its
 * address. All pane state (feeds_, error_, picked_, copied_, loaded_) is shown only through
 * rebuild, which deletes and recreates every card. Handlers inside the cards therefore queue
 * setPicked or rebuild rather than call them, and a load serial plus the account generation
 * discard stale results.
 */
#include "Wendlow/Settings/MacSettingsView.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "VUZavoVid/FlowLayout.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Window/MacTintedLabel.h"
#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/Coding/ShownPrefix.h"
#include "WendlowKit/Feeds/CalendarFeedChooser.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {

namespace {

constexpr std::string_view subscribeParagraph =
    "Subscribe here, and your calendar app adds the calendar on this computer and keeps it current on its own. "
    "Google Calendar follows your Google account instead: subscribed there, the calendar appears on every device "
    "signed into it. For any other calendar app, copy the link and add it as a calendar from the web.";

// Converts UTF-8 text to a QString using the view's explicit size, so the text need not be
// null-terminated.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// A word-wrapped tinted label, created without a parent until it is placed in a card.
MacTintedLabel* textLabel(const QString& text, WLScaledFont font, const WLDynamicColor& color) {
  auto* label = new MacTintedLabel(text, font, color);
  label->setWordWrap(true);
  return label;
}

const WLScaledFont bodyFont{13, WLScaledFont::TextStyle::body};
const WLScaledFont calloutFont{12, WLScaledFont::TextStyle::callout};
const WLScaledFont captionFont{10, WLScaledFont::TextStyle::caption, QFont::Medium};
const WLScaledFont monoCaption{10, WLScaledFont::TextStyle::caption, QFont::Normal, WLScaledFont::Design::monospaced};

/// An address on one line, shortened in the middle when the card is too narrow for it. Copying
/// from it (keyboard or menu) copies the whole address, whatever part of it shows.
class AddressLabel final : public MacTintedLabel {
 public:
  // Wrapping is turned off because elision in resizeEvent needs one line. The tooltip shows the
  // full address, and the context menu lists only the Copy action added here.
  AddressLabel(QString address, WLScaledFont font, const WLDynamicColor& color)
      : MacTintedLabel(address, font, color), address_(std::move(address)) {
    setWordWrap(false);
    setToolTip(address_);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction("Copy", this);
    connect(copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(address_); });
    addAction(copy);
  }
  const QString& address() const { return address_; }
  // A zero minimum width lets the card squeeze the label below its address's width; resizeEvent
  // then elides instead of the card growing.
  QSize minimumSizeHint() const override { return {0, MacTintedLabel::minimumSizeHint().height()}; }
  QSize sizeHint() const override {
    // Preferred width is the full address plus the same 2 pixels resizeEvent subtracts, so at its
    // size hint nothing is elided.
    return {fontMetrics().horizontalAdvance(address_) + 2, MacTintedLabel::sizeHint().height()};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    MacTintedLabel::resizeEvent(event);
    // Clamped at zero so a label narrower than 2 pixels never asks for a negative elision width.
    const QString shown = fontMetrics().elidedText(address_, Qt::ElideMiddle, std::max(0, width() - 2));
    // Skips setText when the elided text is unchanged, sparing a layout update on every resize.
    if (shown != text()) setText(shown);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Returning without calling the base class keeps the label from copying only its visible,
    // possibly elided, selection.
    if (event->matches(QKeySequence::Copy)) {
      QGuiApplication::clipboard()->setText(address_);
      return;
    }
    MacTintedLabel::keyPressEvent(event);
  }

 private:
  QString address_;
};

// Runs client.feeds() on the network side and awaits it. When the pane is gone it returns without
// calling apply; otherwise it hands apply either the feeds or a plain error message, together with
// the serial it was started with.
QCoro::Task<> loadFeeds(
    QPointer<MacCalendarPane> pane, WLClient client, std::int64_t serial,
    std::function<void(std::int64_t, std::optional<std::vector<CalendarFeed>>, std::optional<std::string>)> apply) {
  auto job = startOnNetwork([client] { return client.feeds(); });
  auto result = co_await job;
  if (!pane) co_return;
  if (result.ok())
    apply(serial, std::move(*result.value), std::nullopt);
  else
    apply(serial, std::nullopt, PlainError::message(result.error));
}

}  // namespace

// The first rebuild gives the pane its Subscribe card before any load has finished.
MacCalendarPane::MacCalendarPane(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("calendarPane");
  auto* content = new QWidget;
  cards_ = new QVBoxLayout(content);
  cards_->setContentsMargins(0, 0, 0, 0);
  cards_->setSpacing(14);
  auto* page = new SettingsPage(QString("Calendar"), content, this);
  page_ = page;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  rebuild();
}

void MacCalendarPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Loads on every show, so coming back to the pane fetches fresh feeds.
  load();
}

void MacCalendarPane::load() {
  // Each load takes a new serial and only the newest may apply: if loads 1 and 2 overlap and 1
  // answers last, its result is dropped.
  const std::int64_t serial = ++loadSerial_;
  QPointer<MacCalendarPane> self(this);
  // Captured so a result that arrives after a sign-out or account switch is emptied rather than
  // showing another account's feeds or error.
  const std::int64_t generation = model_.accountGeneration();
  loadFeeds(self, model_.client(), serial,
            [self, generation](std::int64_t s, std::optional<std::vector<CalendarFeed>> feeds,
                               std::optional<std::string> error) {
              if (!self || s != self->loadSerial_) return;  // a newer load replaces this one
              if (self->model_.accountGeneration() != generation) {
                feeds.reset();
                error.reset();
              }
              // No feeds (an error or a stale account) becomes an empty list, which stateText
              // reports.
              self->feeds_ = feeds ? std::move(*feeds) : std::vector<CalendarFeed>{};
              self->error_ = std::move(error);
              // Ticks reset to the chooser's default on every load, so earlier picks do not carry
              // over.
              self->picked_ = CalendarFeedChooser::defaultPicked(self->feeds_);
              self->loaded_ = true;
              self->rebuild();
              Q_EMIT self->loadFinished();
            });
}

QString MacCalendarPane::stateText() const {
  // Checked in order: not loaded, then an error (cut to a sentence-sized prefix), then no feeds.
  // An empty result means no state line is shown.
  if (!loaded_) return "Finding your calendars…";
  if (error_) return QString::fromStdString(text::shownPrefix(*error_, text::shownSentenceBytes));
  if (feeds_.empty()) return "Your calendar appears here once you have a trip.";
  return {};
}

bool MacCalendarPane::hasWhoseTravelCard() const { return !CalendarFeedChooser::people(feeds_).empty(); }

// Uses the same resolved call as rebuild, so these are the scopes of the feed cards in the order
// they appear.
std::vector<std::string> MacCalendarPane::cardScopes() const {
  std::vector<std::string> out;
  for (const CalendarFeed& f : CalendarFeedChooser::resolved(picked_, feeds_)) out.push_back(f.scope);
  return out;
}

// Reached only through queued calls from the tick and toggle handlers, since rebuild deletes the
// widget that fired.
void MacCalendarPane::setPicked(std::set<std::string> picked) {
  picked_ = std::move(picked);
  rebuild();
}

void MacCalendarPane::rebuild() {
  // The trailing stretch item has no widget, so deleting its null widget is harmless.
  while (QLayoutItem* item = cards_->takeAt(0)) {
    delete item->widget();  // rebuilds run from queued calls, never inside a handler of these widgets
    delete item;
  }
  // Subscribe card.
  QList<QWidget*> rows;
  rows << textLabel(q(subscribeParagraph), calloutFont, SettingsColors::inkMuted());
  // The state line exists only while there is a state to tell (the card owns it).
  const QString state = stateText();
  // The old state label was deleted above; clearing the pointer keeps it from dangling when there
  // is no state to show.
  state_ = nullptr;
  if (!state.isEmpty()) {
    state_ = textLabel(state, bodyFont, SettingsColors::inkMuted());
    state_->setObjectName("calendarState");
    rows << state_;
  }
  cards_->addWidget(new SettingsCard(QString("Subscribe"), std::nullopt, SettingsColors::cardGround(), rows));

  if (hasWhoseTravelCard()) {
    QString line = q(CalendarFeedChooser::pickHint);
    // The chooser's note, when there is one, follows the pick hint on the same line.
    if (auto note = CalendarFeedChooser::reconciledNote(picked_, feeds_)) line += " " + QString::fromStdString(*note);
    QList<QWidget*> ticks;
    for (const CalendarFeed& f : CalendarFeedChooser::rows(feeds_)) {
      auto* box = new QCheckBox(QString::fromStdString(CalendarFeedChooser::label(f)));
      box->setObjectName("tick:" + QString::fromStdString(f.scope));
      box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
      // Ticks reflect picked_ as rebuilt, so they always agree with which feed cards follow.
      box->setChecked(picked_.count(f.scope) > 0);
      // Starts from the current picked_ and adds or drops this scope; the queued setPicked avoids
      // deleting the checkbox inside its own toggled signal.
      connect(box, &QCheckBox::toggled, this, [this, scope = f.scope](bool on) {
        std::set<std::string> next = picked_;
        if (on)
          next.insert(scope);
        else
          next.erase(scope);
        QMetaObject::invokeMethod(
            this, [this, next] { setPicked(next); }, Qt::QueuedConnection);
      });
      ticks << box;
    }
    // The button offers the opposite of the current pick: with everyone ticked it says "Just me"
    // and returns to the chooser's default, otherwise it says "Everyone".
    const bool all = picked_ == CalendarFeedChooser::everyone(feeds_);
    auto* toggle = new QPushButton(all ? "Just me" : "Everyone");
    toggle->setObjectName("pickToggle");
    makeLinkButton(toggle, SettingsColors::accentInk());
    toggle->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Capturing `all` at build time is enough, because any change to picked_ rebuilds this button.
    connect(toggle, &QPushButton::clicked, this, [this, all] {
      auto next = all ? CalendarFeedChooser::defaultPicked(feeds_) : CalendarFeedChooser::everyone(feeds_);
      QMetaObject::invokeMethod(
          this, [this, next] { setPicked(next); }, Qt::QueuedConnection);
    });
    ticks << toggle;
    auto* card = new SettingsCard(QString("Whose travel"), line, SettingsColors::cardGround(), ticks);
    card->setObjectName("whoseTravel");
    cards_->addWidget(card);
  }
  // One card per resolved feed, in the chooser's order.
  for (const CalendarFeed& f : CalendarFeedChooser::resolved(picked_, feeds_)) cards_->addWidget(feedCard(f));
  cards_->addStretch(1);
  // Sends the appearance event to each new card and its children so their colours match the
  // current appearance from the start.
  for (int i = 0; i < cards_->count(); ++i)
    if (QWidget* card = cards_->itemAt(i)->widget()) takeWindowAppearance(card);
  // The page sizes its column for the new cards (the scroll area re-reads the column's height).
  if (auto* page = qobject_cast<QScrollArea*>(page_)) {
    // Deferred to the next event-loop pass so the new cards' layouts settle first. The column
    // takes the viewport's width and at least its height: viewport 460×300 with a column needing
    // 520 gives 460×520, and one needing 200 gives 460×300.
    QTimer::singleShot(0, page, [page] {
      if (QWidget* column = page->widget()) {
        column->updateGeometry();
        const int width = page->viewport()->width();
        column->resize(width, std::max(column->heightForWidth(width), page->viewport()->height()));
      }
    });
  }
}

QWidget* MacCalendarPane::feedCard(const CalendarFeed& feed) {
  auto* buttons = new QWidget;
  // The buttons run on as one row and wrap onto a second where the card is too narrow for the three.
  auto* row = new vuzavovid::FlowLayout(buttons, 8);
  row->setContentsMargins(0, 0, 0, 0);
  auto* subscribe = new QPushButton("Subscribe in your calendar app");
  subscribe->setObjectName("subscribeCalendar");
  // The subscribe button is the default, so Return on the card triggers it.
  subscribe->setDefault(true);
  auto* google = new QPushButton("Google Calendar");
  google->setObjectName("subscribeGoogle");
  // copied_ holds a single scope, so at most one card reads "Copied"; copying on another card
  // moves it there.
  auto* copy = new QPushButton(copied_ == feed.scope ? "Copied" : "Copy link");
  copy->setObjectName("copyLink");
  // Bordered buttons with room round their labels; subscribing is the prominent one.
  makeBorderedButton(subscribe, true);
  makeBorderedButton(google, false);
  makeBorderedButton(copy, false);
  row->addWidget(subscribe);
  row->addWidget(google);
  row->addWidget(copy);
  const CalendarClientLinks links = feed.feedLinks();
  // The desktop's calendar app takes the webcal forms (and https); Google's page is https only.
  connect(subscribe, &QPushButton::clicked, this, [webcal = links.webcal] {
    UrlOpener::open(webcal, {"webcal", "webcals"});
  });
  connect(google, &QPushButton::clicked, this, [g = links.google] { UrlOpener::open(g); });
  // Copies the raw feed URL, records the scope, and queues a rebuild so this card's button reads
  // "Copied" without deleting it during its own click.
  connect(copy, &QPushButton::clicked, this, [this, url = feed.url, scope = feed.scope] {
    QGuiApplication::clipboard()->setText(QString::fromStdString(url));
    copied_ = scope;
    QMetaObject::invokeMethod(
        this, [this] { rebuild(); }, Qt::QueuedConnection);
  });

  QList<QWidget*> rows{buttons};
  // The summary is worked out against the model's clock. Without one, a present seenBy gives the
  // not-yet-checked line, and with neither no line is shown.
  if (auto summary = feed.seenBySummary(model_.now())) {
    auto* seen = textLabel("⟳ " + QString::fromStdString(*summary), captionFont, SettingsColors::accentInk());
    seen->setObjectName("seenBy");
    // The arrow is for the eye: a reader hears the sentence alone.
    seen->setAccessibleName(QString::fromStdString(*summary));
    rows << seen;
  } else if (feed.seenBy) {
    auto* seen = textLabel("No calendar app has checked this link yet.", captionFont, SettingsColors::inkFaint());
    seen->setObjectName("seenBy");
    rows << seen;
  }
  // Selectable so part of the address can be picked out, while Copy still takes the whole of it.
  auto* address = new AddressLabel(QString::fromStdString(feed.url), monoCaption, SettingsColors::inkFaint());
  address->makeSelectable();
  address->setObjectName("feedUrl");
  rows << address;
  auto* card = new SettingsCard(
      QString::fromStdString(feed.displayName()),
      QString("Your calendar app keeps it on this computer; Google Calendar keeps it in your Google account."),
      SettingsColors::cardGround(), rows);
  card->setObjectName("feed:" + QString::fromStdString(feed.scope));
  return card;
}

}  // namespace wendlow
