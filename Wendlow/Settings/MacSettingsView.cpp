/*
 * Builds the settings window and the pieces its tabs share. General is built once, Account is
 * rebuilt when the account data it shows changes, and Calendar gets a new MacCalendarPane each
 * time its tab is chosen. The password and export cards start network work through coroutines that
 * report back by callbacks. Each callback is guarded by a QPointer, so a card deleted mid-request
 * is never touched. Shared helpers cover the card colours, labelled rows, flat link buttons and a
 * row pairing an action button with its message. takeWindowAppearance pushes the current
 * appearance into newly built widgets.
 */
#include "Wendlow/Settings/MacSettingsView.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include "VUZavoVid/Accessibility.h"
#include "VUZavoVid/Dialog.h"
#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Core/ProductSite.h"
#include "Wendlow/System/MacLoginRow.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Theme/KitQuestion.h"
#include "Wendlow/Theme/WindowSize.h"
#include "Wendlow/Window/MacTintedLabel.h"
#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/Coding/ShownPrefix.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Coding/Url.h"
#include "WendlowKit/Feedback/UsageCounters.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {

namespace SettingsColors {
// Each colour pair is built once on first call and returned by reference, so callers may hold the
// reference.
const WLDynamicColor& cardGround() {
  static const WLDynamicColor c{QColor("#F8F6F1"), QColor("#1E1810")};
  return c;
}
const WLDynamicColor& inkMuted() {
  static const WLDynamicColor c{QColor("#6E6A5E"), QColor("#B3A88C")};
  return c;
}
const WLDynamicColor& inkFaint() {
  static const WLDynamicColor c{QColor("#706C65"), QColor("#968E74")};
  return c;
}
const WLDynamicColor& accentInk() {
  static const WLDynamicColor c{QColor("#274E5C"), QColor("#A5CBD8")};
  return c;
}
const WLDynamicColor& warning() {
  static const WLDynamicColor c{QColor("#8A551F"), QColor("#E0A268")};
  return c;
}
const WLDynamicColor& danger() {
  static const WLDynamicColor c{QColor("#9A3A34"), QColor("#E39A92")};
  return c;
}
}  // namespace SettingsColors

namespace {

const WLScaledFont bodyFont{13, WLScaledFont::TextStyle::body};
const WLScaledFont monoBody{13, WLScaledFont::TextStyle::body, QFont::Normal, WLScaledFont::Design::monospaced};
const WLScaledFont captionFont{10, WLScaledFont::TextStyle::caption};
const WLScaledFont caption2Font{9, WLScaledFont::TextStyle::caption};

// A word-wrapped tinted label, by default in body type and the app's ink.
MacTintedLabel* plain(const QString& text, WLScaledFont font = bodyFont,
                      const WLDynamicColor& color = AppPalette::ink()) {
  auto* label = new MacTintedLabel(text, font, color);
  label->setWordWrap(true);
  return label;
}

/// A labelled row: the label on the left, the value at the right edge; a value that grows (a text
/// field) takes the rest of the row instead.
QWidget* labelledRow(const QString& label, QWidget* value, const QString& name = {}) {
  // The optional name lets tests and the probe find the row.
  auto* row = new QWidget;
  if (!name.isEmpty()) row->setObjectName(name);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  auto* left = plain(label);
  // The label stays on one line; only the value side gives way.
  left->setWordWrap(false);
  // A field is named by the label beside it.
  if (qobject_cast<QLineEdit*>(value)) left->setBuddy(value);
  layout->addWidget(left);
  // Expanding values such as QLineEdit, whose default horizontal policy is Expanding, take the
  // rest of the row. Anything else is pushed to the right edge by a stretch.
  if (value->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) {
    layout->addWidget(value, 1);
  } else {
    layout->addStretch(1);
    layout->addWidget(value);
  }
  return row;
}

QWidget* labelledRow(const QString& label, const QString& value, const QString& name = {}) {
  auto* right = plain(value);
  right->setWordWrap(false);
  // Named "value" so the shown value can be found within its row.
  right->setObjectName("value");
  return labelledRow(label, right, name);
}

// Cards stack with 14 pixels between them, and the final stretch keeps them at the top of a tall
// page.
QWidget* column(const QList<QWidget*>& cards) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  for (QWidget* card : cards) layout->addWidget(card);
  layout->addStretch(1);
  return content;
}

/// Keeps a flat button's label colour in step with the appearance.
class FlatButtonInk final : public QObject {
 public:
  // Parented to the button so it is deleted with it.
  FlatButtonInk(QPushButton* button, WLDynamicColor ink) : QObject(button), button_(button), ink_(std::move(ink)) {
    button->installEventFilter(this);
    apply();
  }
  // Reapplies the colours on each appearance-change event. Returning false lets the button handle
  // the event as well.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == button_ && event->type() == vuzavovid::vqEnvironmentChangeEvent()) apply();
    return false;
  }

 private:
  void apply() {
    // Colours are resolved against the button itself; a disabled button uses the faint ink.
    button_->setStyleSheet(
        "QPushButton { border: none; padding: 0; text-align: left; color: " + ink_.resolve(button_).name() +
        "; } QPushButton:disabled { color: " + SettingsColors::inkFaint().resolve(button_).name() + "; }");
  }
  QPushButton* button_;
  WLDynamicColor ink_;
};

// Runs setPassword on the network side. A failed call reports its plain message, and a call that
// returns false reports the not-saved message. Success reports "Saved." and then awaits a model
// refresh so the account's password flag updates before refreshed() runs. Both callbacks run only
// while the section still exists.
QCoro::Task<> runPasswordSave(QPointer<MacPasswordSection> section, QPointer<AppModel> model, WLClient client,
                              std::string password, std::function<void(bool, std::optional<std::string>)> done,
                              std::function<void()> refreshed) {
  auto job = startOnNetwork([client, password] { return client.setPassword(password); });
  auto result = co_await job;
  if (!section) co_return;
  if (!result.ok()) {
    done(false, PlainError::message(result.error));
    co_return;
  }
  if (!*result.value) {
    done(false, std::string(MacPasswordSection::notSavedMessage));
    co_return;
  }
  done(true, std::string("Saved."));
  if (model) {
    auto pass = model->refresh();
    co_await pass;
  }
  if (section) refreshed();
}

QCoro::Task<> runExport(QPointer<MacExportCard> card, QPointer<AppModel> model, WLClient client,
                        SettingsEnvironment environment, std::function<void(std::optional<std::string>)> finish) {
  auto job = startOnNetwork([client] { return client.exportData(); });
  auto result = co_await job;
  if (!card) co_return;
  if (!result.ok()) {
    finish(std::string(MacExportCard::failedMessage));
    co_return;
  }
  // Shared so the dialog callback and the worker lambda hold one copy of the export bytes instead
  // of each copying it.
  auto bytes = std::make_shared<const std::string>(std::move(*result.value));
  const Instant now = model ? model->now() : std::chrono::system_clock::now();
  const QString proposed = QString::fromStdString(MacExportCard::proposedName(now, TimeZone::current()));
  environment.chooseSaveFile(card, proposed, [card, bytes, finish](std::optional<QString> path) {
    if (!card) return;
    if (!path || path->isEmpty()) {
      finish(std::nullopt);
      return;
    }
    const std::string target = path->toStdString();
    const QString shown = QFileInfo(*path).fileName();
    // The write runs off the GUI thread; the card hears back only while it exists.
    auto write = QtConcurrent::run([bytes, target] { return AtomicFile::write(target, *bytes); });
    // The watcher and the connection's context are the card, so the result is dropped if the card
    // is deleted before the write ends.
    auto* watcher = new QFutureWatcher<bool>(card);
    QObject::connect(watcher, &QFutureWatcher<bool>::finished, card, [watcher, finish, shown] {
      const bool ok = watcher->result();
      // Deleted later because it is still emitting finished.
      watcher->deleteLater();
      finish(ok ? std::optional<std::string>("Saved to " + shown.toStdString() + ".")
                : std::optional<std::string>(std::string(MacExportCard::failedMessage)));
    });
    watcher->setFuture(write);
  });
}

/// Tab into `group`'s choices lands on the chosen one (the first while none is): only it is a Tab stop, and the
/// arrows move the choice among the others.
void tabToChosen(QButtonGroup* group) {
  // Only the chosen button is a Tab stop and the rest take focus on click; with none chosen, the
  // first is the stop. Re-run on every toggle so the stop follows the choice.
  auto follow = [group] {
    const QList<QAbstractButton*> choices = group->buttons();
    QAbstractButton* stop = group->checkedButton() ? group->checkedButton() : choices.value(0);
    for (QAbstractButton* choice : choices) choice->setFocusPolicy(choice == stop ? Qt::StrongFocus : Qt::ClickFocus);
  };
  QObject::connect(group, &QButtonGroup::buttonToggled, group, follow);
  follow();
}

}  // namespace

void makeLinkButton(QPushButton* button, const WLDynamicColor& ink) {
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  // The ink keeper is parented to the button and lives as long as it.
  new FlatButtonInk(button, ink);
}

// Sends the environment-change event synchronously to the widget and every descendant, so
// listeners such as FlatButtonInk take the current appearance now instead of at the next
// appearance change.
void takeWindowAppearance(QWidget* widget) {
  QList<QWidget*> all{widget};
  all += widget->findChildren<QWidget*>();
  for (QWidget* w : all) {
    QEvent changed(vuzavovid::vqEnvironmentChangeEvent());
    QCoreApplication::sendEvent(w, &changed);
  }
}

SettingsEnvironment SettingsEnvironment::standard() {
  SettingsEnvironment e;
  e.usageDefaults = &DefaultsStore::standard();
  // Opens a window-modal save dialog that deletes itself on close. fileSelected marks the answer
  // before finished fires, so done runs once: with the path, or with nullopt when the dialog
  // closes without a choice.
  e.chooseSaveFile = [](QWidget* parent, const QString& proposed, std::function<void(std::optional<QString>)> done) {
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, "Export My Data");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter("JSON (*.json)");
    dialog->setDefaultSuffix("json");
    dialog->selectFile(proposed);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [done, answered](const QString& path) {
      *answered = true;
      done(path);
    });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [done, answered](int) {
      if (!*answered) done(std::nullopt);
    });
    dialog->open();
  };
  // Left empty when the site origin does not parse.
  if (auto url = Url::parse(ProductSite::origin())) e.webDomain = url->host;
  return e;
}

// ---- Action row ----

SettingsActionRow::SettingsActionRow(const QString& name, Message place, bool spinner, QWidget* parent)
    : QWidget(parent) {
  // Button and message names derive from the given name, for example "passwordAction" and
  // "passwordMessage".
  setObjectName(name + "Action");
  button_ = new QPushButton;
  makeBorderedButton(button_, false);  // the room round its label of the window's other buttons
  // Hidden until present is given a message.
  message_ = plain({}, captionFont, SettingsColors::inkMuted());
  message_->setObjectName(name + "Message");
  message_->setVisible(false);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(button_, 0, Qt::AlignVCenter);
  if (spinner) {
    auto* bar = new QProgressBar;
    // A 0–0 range makes the progress bar an indeterminate busy indicator.
    bar->setRange(0, 0);
    bar->setMaximumWidth(60);
    bar->setTextVisible(false);
    bar->setVisible(false);
    spinner_ = bar;
    row->addWidget(spinner_, 0, Qt::AlignVCenter);
  }
  // Beside: the message takes the row's remaining width. Below: a stretch ends the row and the
  // message sits under it.
  if (place == Message::beside) {
    row->addWidget(message_, 1, Qt::AlignVCenter);
  } else {
    row->addStretch(1);
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addLayout(row);
  if (place == Message::below) column->addWidget(message_);
}

// Sets the whole row's state in one call. The message is cut to a sentence-sized prefix and tinted
// as a warning when isError is set.
void SettingsActionRow::present(const QString& title, bool enabled, bool busy,
                                const std::optional<std::string>& message, bool isError) {
  button_->setText(title);
  button_->setEnabled(enabled);
  if (spinner_) spinner_->setVisible(busy);
  message_->setVisible(message.has_value());
  message_->setText(message ? QString::fromStdString(text::shownPrefix(*message, text::shownSentenceBytes))
                            : QString());
  message_->setColor(isError ? SettingsColors::warning() : SettingsColors::inkMuted());
}

// ---- Password card ----

MacPasswordSection::MacPasswordSection(AppModel& model, std::string email, bool hasPassword, std::string webDomain,
                                       QWidget* parent)
    : QWidget(parent),
      model_(model),
      email_(std::move(email)),
      hasPassword_(hasPassword),
      webDomain_(std::move(webDomain)) {
  setObjectName("passwordSection");
  // Disabled: the email is shown for context and for password managers, not edited.
  auto* username = username_ = new QLineEdit(QString::fromStdString(email_));
  username->setObjectName("username");
  username->setEnabled(false);
  field_ = new QLineEdit;
  field_->setObjectName("newPassword");
  field_->setEchoMode(QLineEdit::Password);
  action_ = new SettingsActionRow("password", SettingsActionRow::Message::beside, false);
  action_->button()->setObjectName("savePassword");
  auto* emailRow = labelledRow("Email", username);

  // The single-space subtitle reserves a label that refresh later fills with the wording.
  auto* card =
      new SettingsCard(QString("Password"), QString(" "), SettingsColors::cardGround(), {emailRow, field_, action_});
  // Falls back to the first label in the card, then prefers the one whose text is the reserved
  // single space.
  line_ = card->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively);
  for (QLabel* l : card->findChildren<QLabel*>())
    if (l->text() == " ") line_ = l;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card);

  connect(action_->button(), &QPushButton::clicked, this, &MacPasswordSection::save);
  connect(field_, &QLineEdit::returnPressed, this, &MacPasswordSection::save);
  connect(field_, &QLineEdit::textChanged, this, &MacPasswordSection::refresh);
  refresh();
}

void MacPasswordSection::refresh() {
  if (line_) {
    line_->setTextFormat(Qt::PlainText);
    line_->setText(hasPassword()
                       ? QString::fromStdString("Sign in with this password or your Halvorn password. Your password "
                                                "manager can keep it for " +
                                                webDomain_ + ".")
                       : QString("No Wendlow password yet. Choose one (8 characters or more) so your password manager "
                                 "can keep it, or keep signing in with your Halvorn password, a passkey, "
                                 "Google or an emailed code."));
  }
  // The placeholder and accessible name follow whether a password already exists.
  field_->setPlaceholderText(hasPassword() ? "New password" : "Choose a password");
  // No label beside it: named by what its placeholder says.
  field_->setAccessibleName(field_->placeholderText());
  const std::string typed = field_->text().toStdString();
  // The button is enabled only when idle and at least 8 graphemes are typed. Eight accented
  // letters count as 8 even though they take more than 8 UTF-8 bytes.
  action_->present(busy_           ? "Saving…"
                   : hasPassword() ? "Change password"
                                   : "Set a password",
                   !busy_ && text::graphemeCount(typed) >= 8, busy_, message_, isError_);
}

void MacPasswordSection::setEmail(const std::string& email) {
  email_ = email;
  if (username_) username_->setText(QString::fromStdString(email_));
}

void MacPasswordSection::setHasPassword(bool hasPassword) {
  // Unchanged flag: no refresh, so nothing is redrawn.
  if (hasPassword_ == hasPassword) return;
  hasPassword_ = hasPassword;
  refresh();
}

void MacPasswordSection::save() {
  // Checked again here because Return in the field calls save directly, bypassing the button's
  // enabled state.
  if (busy_) return;
  const std::string password = field_->text().toStdString();
  if (text::graphemeCount(password) < 8) return;
  // Busy and cleared message go on screen before the request starts, disabling the button.
  busy_ = true;
  message_.reset();
  refresh();
  QPointer<MacPasswordSection> self(this);
  runPasswordSave(
      self, QPointer<AppModel>(&model_), model_.client(), password,
      [self](bool ok, std::optional<std::string> message) {
        if (!self) return;
        self->message_ = std::move(message);
        self->isError_ = !ok;
        // On success the section stays busy until the model refresh completes, and the second
        // callback then clears it. On failure it is released at once.
        if (ok) {
          self->saved_ = true;
          self->field_->clear();  // the saved password does not stay on screen
        } else {
          self->busy_ = false;
          Q_EMIT self->saveFinished();
        }
        self->refresh();
      },
      [self] {
        if (!self) return;
        self->busy_ = false;
        self->refresh();
        Q_EMIT self->saveFinished();
      });
}

// ---- Export card ----

MacExportCard::MacExportCard(AppModel& model, const SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), model_(model), environment_(environment) {
  setObjectName("exportCard");
  action_ = new SettingsActionRow("export", SettingsActionRow::Message::below, true);
  action_->button()->setObjectName("exportButton");
  auto* card = new SettingsCard(QString("Your data"), QString("Your trips, plans and settings as one file you keep."),
                                SettingsColors::cardGround(), {action_});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card);
  connect(action_->button(), &QPushButton::clicked, this, &MacExportCard::startExport);
  // Re-presents when the session changes, so the button is enabled only while signed in.
  model_.onChange(AppModel::Field::session, this, [this] { refresh(); });
  refresh();
}

std::string MacExportCard::proposedName(Instant now, const TimeZone& zone) {
  // The day is the current day in the given zone, in ISO form, so exports from different days get
  // distinct names.
  return "wendlow-export-" + zone.day(now).iso() + ".json";
}

void MacExportCard::refresh() {
  action_->present(busy_ ? "Preparing your file…" : "Export My Data…", !busy_ && model_.session().has_value(), busy_,
                   message_);
}

void MacExportCard::startExport() {
  // Ignored while an export runs or when signed out, matching the button's disabled state.
  if (busy_ || !model_.session()) return;
  busy_ = true;
  message_.reset();
  refresh();
  QPointer<MacExportCard> self(this);
  runExport(self, QPointer<AppModel>(&model_), model_.client(), environment_,
            [self](std::optional<std::string> message) {
              if (self) self->finish(std::move(message));
            });
}

void MacExportCard::finish(std::optional<std::string> message) {
  busy_ = false;
  // A nullopt message (a cancelled save) clears any earlier outcome.
  message_ = std::move(message);
  refresh();
  Q_EMIT exportFinished();
}

// ---- Window ----

MacSettingsView::MacSettingsView(AppModel& model, SettingsEnvironment environment, QWidget* parent)
    : QWidget(parent), model_(model), environment_(std::move(environment)) {
  setObjectName("settings");
  setWindowTitle("Settings");
  vuzavovid::vqPresentAsWindow(this);
  // Opens at 500×480 (the helper's exact use of its sizes and flag is its own).
  giveWindowFirstSize(this, QSize(500, 480), QSize(500, 480), true);
  tabs_ = new QTabWidget;
  tabs_->setObjectName("settingsTabs");
  tabs_->addTab(generalPage(), "General");
  account_ = new QWidget;
  account_->setObjectName("accountTab");
  auto* accountLayout = new QVBoxLayout(account_);
  accountLayout->setContentsMargins(0, 0, 0, 0);
  tabs_->addTab(account_, "Account");
  // The calendar pane is made anew each time its tab is chosen: no feeds, nothing ticked or copied.
  auto* calendarHost = new QWidget;
  calendarHost->setObjectName("calendarTab");
  auto* calendarLayout = new QVBoxLayout(calendarHost);
  calendarLayout->setContentsMargins(0, 0, 0, 0);
  tabs_->addTab(calendarHost, "Calendar");
  // One symbol per tab, in the order the three tabs were added above.
  const char* symbols[] = {"gear", "person.crop.circle", "calendar.badge.plus"};
  // The kit's drawings in the window's text colour, whatever the appearance (they follow its palette).
  for (int i = 0; i < tabs_->count(); ++i) tabs_->setTabIcon(i, vuzavovid::vqSymbolIcon(symbols[i], tabs_));
  // Choosing the Calendar tab swaps in a new pane; the old one is deleted later because this runs
  // inside a signal. The new pane loads when shown.
  connect(tabs_, &QTabWidget::currentChanged, this, [this, calendarHost, calendarLayout](int index) {
    if (tabs_->widget(index) != calendarHost) return;
    if (calendar_) calendar_->deleteLater();
    calendar_ = new MacCalendarPane(model_);
    calendarLayout->addWidget(calendar_);
    takeWindowAppearance(calendar_);
  });
  rebuildAccount();
  // Queued so a rebuild never deletes widgets while one of their own handlers runs.
  model_.onChange(AppModel::Group::account, this, [this] {
    QMetaObject::invokeMethod(
        this, [this] { rebuildAccount(); }, Qt::QueuedConnection);
  });

  auto* footer = new MacTintedLabel(QString::fromStdString("Wendlow " + appVersionLabel()), caption2Font,
                                    SettingsColors::inkFaint());
  footer->setObjectName("footer");
  footer->setAlignment(Qt::AlignHCenter);
  footer->makeSelectable();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addWidget(tabs_, 1);
  layout->addWidget(footer);
}

QString MacSettingsView::tab() const {
  static const char* tags[] = {"general", "account", "calendar"};
  const int i = tabs_->currentIndex();
  // Index -1 (no tab) or any index past the three tags reads as "general".
  return i >= 0 && i < 3 ? tags[i] : "general";
}

void MacSettingsView::setTab(const QString& tag) {
  // Any unknown tag selects General.
  tabs_->setCurrentIndex(tag == "account" ? 1 : tag == "calendar" ? 2 : 0);
}

QWidget* MacSettingsView::generalPage() {
  // Appearance.
  auto* choices = new QWidget;
  auto* choiceLayout = new QVBoxLayout(choices);
  choiceLayout->setContentsMargins(0, 0, 0, 0);
  auto* group = new QButtonGroup(choices);
  const std::pair<const char*, ThemeSetting> options[] = {
      {"Daylight", ThemeSetting::daylight}, {"Midnight", ThemeSetting::midnight}, {"System", ThemeSetting::system}};
  for (const auto& [title, setting] : options) {
    auto* radio = new QRadioButton(title);
    radio->setObjectName(QString("appearance:") + title);
    radio->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The initial choice reflects the model's theme setting.
    radio->setChecked(model_.themeSetting() == setting);
    group->addButton(radio);
    choiceLayout->addWidget(radio);
    connect(radio, &QRadioButton::toggled, this, [this, setting = setting](bool on) {
      // toggled fires for the button going off as well; only the one turning on sets the theme.
      if (on) model_.setThemeSetting(setting);
    });
  }
  tabToChosen(group);
  auto* appearance = new SettingsCard(QString("Appearance"),
                                      QString("Daylight is light, Midnight is dark, and System follows your desktop."),
                                      SettingsColors::cardGround(), {choices});

  // Shortcut and startup; the open-at-login row goes into its slot.
  auto* keys = new MacTintedLabel(hotKeyRowText(), monoBody, AppPalette::ink());
  loginRowSlot_ = new QWidget;
  loginRowSlot_->setObjectName("loginRowSlot");
  auto* slotLayout = new QVBoxLayout(loginRowSlot_);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  slotLayout->addWidget(new MacLoginRow(loginRowSlot_));
  auto* shortcut = new SettingsCard(
      QString("Shortcut and startup"),
      QString("Works from any app. Chosen to stay clear of your desktop's launcher and search shortcuts."),
      SettingsColors::cardGround(), {labelledRow("Summon Wendlow", keys), loginRowSlot_});

  // Usage counts, read once when the page is built.
  QList<QWidget*> usageRows;
  // Uses the injected defaults store when one is given, otherwise the standard defaults.
  UsageCounters counters =
      environment_.usageDefaults ? UsageCounters(*environment_.usageDefaults) : UsageCounters::standardDefaults();
  const UsageCounts counts = counters.allCounts();
  auto countRow = [](const std::pair<UsageCounter, std::int64_t>& c) {
    return labelledRow(QString::fromUtf8(label(c.first).data(), static_cast<int>(label(c.first).size())),
                       QString::number(c.second), "usage:" + QString::fromUtf8(rawValue(c.first).data()));
  };
  // Only the app and trip open counts sit at the top; sign-in counters go into the collapsible
  // group below.
  for (const auto& c : counts)
    if (c.first == UsageCounter::appOpened || c.first == UsageCounter::tripOpened) usageRows << countRow(c);
  auto* signingIn = new QWidget;
  signingIn->setObjectName("signingInRows");
  auto* signingLayout = new QVBoxLayout(signingIn);
  signingLayout->setContentsMargins(12, 0, 0, 0);
  for (const auto& c : counts)
    if (isSignIn(c.first)) signingLayout->addWidget(countRow(c));
  // Collapsed at first; the disclosure's toggle shows it and turns the arrow down.
  signingIn->setVisible(false);
  auto* disclosure = new QToolButton;
  disclosure->setObjectName("signingIn");
  disclosure->setText("Signing in");
  disclosure->setCheckable(true);
  disclosure->setArrowType(Qt::RightArrow);
  disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure->setAutoRaise(true);
  disclosure->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  connect(disclosure, &QToolButton::toggled, signingIn, [disclosure, signingIn](bool open) {
    disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    signingIn->setVisible(open);
  });
  usageRows << disclosure << signingIn;
  auto* usage =
      new SettingsCard(QString("On this computer"),
                       QString("Counts of what you open and of sign-in steps, kept on this computer and sent only "
                               "with diagnostics. They tell us which parts of Wendlow to make better first."),
                       SettingsColors::cardGround(), usageRows);
  auto* page = new SettingsPage(QString("General"), column({appearance, shortcut, usage}));
  page->setObjectName("generalTab");
  return page;
}

void MacSettingsView::rebuildAccount() {
  // Rebuilt only when what the tab shows changes, so a refresh does not reset a card in use.
  // Whether the account has a password only changes the password card's wording: the card keeps its
  // outcome (the "Saved." of a first password is followed by a refresh that sets the flag).
  const auto& session = model_.session();
  const auto& me = model_.me();
  const bool hasPassword = me && me->hasPassword.value_or(false);
  // Key of what the tab shows: "signed out", or the session email, me's email and me's name on
  // three lines, with "-" for a missing value. When the key is unchanged, only the password flag
  // is passed on.
  const std::string shown = !session ? std::string("signed out")
                                     : session->email + "\n" + (me && me->email ? *me->email : "-") + "\n" +
                                           (me && me->name ? *me->name : "-");
  if (accountShown_ && *accountShown_ == shown) {
    if (password_) password_->setHasPassword(hasPassword);
    return;
  }
  accountShown_ = shown;
  // The password card outlives a rebuild for the same account: its outcome ("Saved.", an error), a
  // save under way and what is typed stay when `me` arrives or changes.
  QPointer<MacPasswordSection> kept;
  // Kept only for the same account, and detached from the old page so deleting that page below
  // does not delete it.
  if (password_ && session && passwordAccount_ == session->account) {
    kept = password_;
    kept->setParent(nullptr);
  }
  QLayout* layout = account_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();  // rebuilds run from queued calls, never inside a handler of these widgets
    delete item;
  }
  QList<QWidget*> cards;
  if (session) {
    // The email from me is preferred and the session's email is the fallback.
    const std::string email = me && me->email ? *me->email : session->email;
    QList<QWidget*> rows{labelledRow("Signed in as", QString::fromStdString(email), "signedInAs")};
    if (me && me->name && !me->name->empty()) rows << labelledRow("Name", QString::fromStdString(*me->name), "name");
    auto* signedIn = new SettingsCard(QString("Signed in"), QString("Your trips follow this account to every device."),
                                      SettingsColors::cardGround(), rows);
    signedIn->setObjectName("signedInCard");
    cards << signedIn;
    if (kept) {
      password_ = kept;
      password_->setEmail(email);
      password_->setHasPassword(hasPassword);
    } else {
      password_ = new MacPasswordSection(model_, email, hasPassword, environment_.webDomain);
    }
    passwordAccount_ = session->account;
    cards << password_;
  }
  // The export card is made anew on each rebuild.
  export_ = new MacExportCard(model_, environment_);
  cards << export_;
  signOut_ = new QPushButton("Sign Out");
  signOut_->setObjectName("signOut");
  makeLinkButton(signOut_, SettingsColors::danger());
  // Disabled when signed out, though the button is still shown.
  signOut_->setEnabled(session.has_value());
  connect(signOut_, &QPushButton::clicked, this, &MacSettingsView::askSignOut);
  cards << new SettingsCard(std::nullopt, std::nullopt, SettingsColors::cardGround(), {signOut_});
  auto* page = new SettingsPage(QString("Account"), column(cards));
  layout->addWidget(page);
  if (kept) kept->show();  // taken out of the old page, it was hidden
  // New account cards take the current appearance at once.
  takeWindowAppearance(page);
}

void MacSettingsView::askSignOut() {
  // Marks a question as pending; answerSignOut acts only on an answer to a pending question, and
  // only once.
  confirmSignOut_ = true;
  vuzavovid::VQDialogContent question;
  question.title = "Sign out of Wendlow?";
  question.message = "Your trips stay in your account. Sign in again any time.";
  question.confirm = "Sign Out";
  question.cancel = "Stay Signed In";
  question.destructive = true;
  QPointer<MacSettingsView> self = this;
  // The callback reaches the view only while it still exists.
  auto* host = KitQuestion::ask(question, this, [self](const vuzavovid::VQDialogResult& result) {
    if (self) self->answerSignOut(result.kind() == vuzavovid::VQDialogResult::Kind::confirmed);
  });
  host->setObjectName("signOutConfirmation");
}

void MacSettingsView::answerSignOut(bool confirm) {
  if (!confirmSignOut_) return;
  confirmSignOut_ = false;
  // Only a confirmed answer signs out; a cancelled one just clears the pending flag.
  if (confirm) model_.signOutAndDeclineKeyring();
}

}  // namespace wendlow
