/*
 * Builds the startup row of the settings window and decides what it shows for each startup-item
 * state. LoginRowPresentation::present needs no widget: it maps a state, its sentence, the last
 * change's note and an optional settings-opening failure to the switch, the second line, the
 * colour flag and the button. MacLoginRow owns the widgets and calls present from refresh. Every
 * event that can change the state ends in refresh, which reads StartupItems and the
 * registered-once flag again. Those events are construction, showing, the app becoming active, the
 * switch, Repair and Open Login Items. note_ and openFailure_ carry the last action's outcome into
 * that refresh.
 */
#include "Wendlow/System/MacLoginRow.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Wendlow/System/GlobalHotKey.h"
#include "Wendlow/System/LoginItemGate.h"
#include "Wendlow/Theme/LiveTint.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {

LoginRowPresentation LoginRowPresentation::present(StartupItems::State state, const std::string& sentence,
                                                   const std::optional<std::string>& note, bool registeredOnce,
                                                   const std::function<std::optional<int>()>& rawStatus,
                                                   const std::optional<std::string>& openFailure) {
  using S = StartupItems::State;
  // A trouble reading before any registration has ever succeeded is checked with the gate again.
  // If the raw status is not registered or not found (0 or 3), the row shows plain off rather than
  // a problem. Example: first launch, appStatus gives trouble, rawStatus returns 3, so the state
  // becomes off, the switch shows unchecked and no button appears.
  if (state == S::trouble && !registeredOnce && rawStatus) {
    auto raw = rawStatus();
    if (raw && (*raw == LoginItemGate::notRegistered || *raw == LoginItemGate::notFound)) state = S::off;
  }
  LoginRowPresentation p;
  p.state = state;
  // needsApproval keeps the switch on, because the entry exists and only the desktop's own setting
  // holds it back.
  p.switchOn = state == S::on || state == S::needsApproval;
  p.switchEnabled = state != S::unavailable;
  p.problem = state == S::needsApproval || state == S::dangling || state == S::trouble;
  if (p.problem) {
    p.text = sentence;
    // Only dangling is repaired in place; every other problem sends the person to the desktop's
    // settings.
    p.button = state == S::dangling ? "Repair" : "Open Login Items";
    // The open failure is added only under the Open Login Items button, so it sits next to the
    // action that failed; under Repair it is dropped.
    if (openFailure && p.button == "Open Login Items") p.text += ". " + *openFailure;
  } else {
    // With no problem, the last change's note takes priority over the standing hint.
    p.text = note ? *note : hint;
  }
  return p;
}

QString hotKeyRowText() {
  return GlobalHotKey::isAvailable() ? QStringLiteral("Ctrl+Alt+U") : QStringLiteral("not available on this desktop");
}

MacLoginRow::MacLoginRow(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  toggle_ = new QCheckBox(QStringLiteral("Open Wendlow when I log in"), this);
  column->addWidget(toggle_);
  auto* second = new QHBoxLayout;
  line_ = new QLabel(this);
  line_->setObjectName(QStringLiteral("loginRowLine"));
  line_->setTextFormat(Qt::PlainText);
  line_->setWordWrap(true);
  QFont caption = line_->font();
  // The second line is drawn as a caption at 85% of the label's point size.
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  line_->setFont(caption);
  button_ = new QPushButton(this);
  second->addWidget(line_, 1, Qt::AlignVCenter);
  second->addWidget(button_, 0, Qt::AlignVCenter);
  column->addLayout(second);
  connect(toggle_, &QCheckBox::toggled, this, &MacLoginRow::setOpenAtLogin);
  connect(button_, &QPushButton::clicked, this, &MacLoginRow::pressButton);
  // The second line's colour follows the appearance the row is drawn in, whenever that changes.
  followAppearance(line_, [this] { tintLine(); });
  // A change made in the desktop's settings shows when the person comes back to the app.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    // Only a visible row reads again here; a hidden row is refreshed by showEvent when it appears.
    if (s == Qt::ApplicationActive && isVisible()) refresh();
  });
  refresh();
}

void MacLoginRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void MacLoginRow::refresh() {
  ++redraw_;
  auto [state, sentence] = StartupItems::appStatus();
  // A flag that was never stored counts as never registered.
  bool once = DefaultsStore::standard().boolean(StartupItems::registeredOnceKey).value_or(false);
  shown_ = LoginRowPresentation::present(
      state, sentence, note_, once, [] { return LoginItemGate::status(LoginItemGate::Item::mainApp()); }, openFailure_);
  // Signals are blocked while the checkbox is synced. Without this, setting the check from the
  // state would fire toggled and call setOpenAtLogin, which would change the login item.
  QSignalBlocker block(toggle_);
  toggle_->setChecked(shown_.switchOn);
  toggle_->setEnabled(shown_.switchEnabled);
  line_->setText(QString::fromStdString(shown_.text));
  // The tint runs after shown_ is replaced, because the colour depends on shown_.problem.
  tintLine();
  button_->setVisible(!shown_.button.empty());
  button_->setText(QString::fromStdString(shown_.button));
}

void MacLoginRow::tintLine() {
  QPalette p = line_->palette();
  p.setColor(QPalette::WindowText,
             (shown_.problem ? AppPalette::warningInk() : AppPalette::inkTertiary()).resolve(line_));
  line_->setPalette(p);
}

void MacLoginRow::setOpenAtLogin(bool on) {
  // A new change clears the old open failure, so it is not attached to the new state.
  openFailure_.reset();
  note_ = StartupItems::setAppEnabled(on);
  // The flag is set only when switching on actually reached the on state. From then on, a trouble
  // reading shows as a problem instead of off.
  if (on && StartupItems::appStatus().first == StartupItems::State::on)
    DefaultsStore::standard().setBool(StartupItems::registeredOnceKey, true);
  refresh();
}

void MacLoginRow::repair() {
  note_ = StartupItems::repair();
  refresh();
}

void MacLoginRow::pressButton() {
  // The button acts on the state last shown, not on a fresh reading, so it matches what the person
  // saw.
  if (shown_.state == StartupItems::State::dangling) {
    repair();
    return;
  }
  // A successful open clears any earlier failure. A failed one keeps its sentence until the next
  // change or the next successful open.
  if (StartupItems::openLoginItemsSettings())
    openFailure_.reset();
  else
    openFailure_ = StartupItems::noSettingsSentence();
  refresh();
}

}  // namespace wendlow
