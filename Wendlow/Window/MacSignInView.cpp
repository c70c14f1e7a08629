#include "WendlowKit/Coding/Json.h"

#include "Wendlow/Window/MacSignInView.h"

#include <algorithm>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

#include "VUZavoVid/Accessibility.h"
#include "VUZavoVid/FocusInView.h"
#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/ErrorText.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/SignIn/AccountBrowserSignIn.h"
#include "Wendlow/SignIn/GoogleSignIn.h"
#include "Wendlow/SignIn/KeyringServices.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Theme/SymbolView.h"
#include "Wendlow/Window/ShownText.h"
#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/ServiceOrigins.h"
#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Feedback/UsageCounters.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/KeyringItem.h"
#include "WendlowKit/Platform/UrlOpener.h"
#include "WendlowKit/SignIn/GoogleOAuth.h"
#include "WendlowKit/SignIn/HalvornSignIn.h"
#include "WendlowKit/SignIn/WLKeyring.h"

namespace wendlow {

namespace {

constexpr const char* makerSite = "https://halvornstudios.com";

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// Every sign-in form in the app's windows, so that a magic link can tell which address one waits for.
std::vector<MacSignInView*>& liveViews() {
  static std::vector<MacSignInView*> views;
  return views;
}

QString rgb(const WLDynamicColor& c, const QWidget* w) { return c.resolve(w).name(QColor::HexArgb); }

// What a widget is drawn with, kept on the widget so that `MacSignInView::recolour` can apply it again for
// the appearance the window is in now.
constexpr const char* inkLight = "signInInkLight";
constexpr const char* inkDark = "signInInkDark";
constexpr const char* glyphProperty = "signInGlyph";          // a symbol name, or "mark:" and a letter
constexpr const char* prominentProperty = "signInProminent";  // the filled accent button of layout A and the code stage

QLabel* plainLabel(const QString& text, QWidget* parent) {
  QLabel* label = wrappedLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// A wrapped label in a column of known width: its height is settled here, so the page's layout
// never squeezes the controls under it to make room for a second line.
void fitWidth(QLabel* label, int width) {
  label->setFixedWidth(width);
  label->setMinimumHeight(0);  // a label measures no shorter than its minimum: a shorter sentence takes less
  label->setMinimumHeight(std::max(0, label->heightForWidth(width)));  // -1 for an empty text
}

void applyInk(QWidget* w) {
  const QVariant light = w->property(inkLight);
  if (!light.isValid()) return;
  const QColor c = appearanceOf(w) == Appearance::dark ? w->property(inkDark).value<QColor>() : light.value<QColor>();
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::ButtonText, c);
  w->setPalette(p);
}

void colour(QWidget* w, const WLDynamicColor& c) {
  w->setProperty(inkLight, c.light);
  w->setProperty(inkDark, c.dark);
  applyInk(w);
}

MicroLabel* microLabel(const QString& text, const WLDynamicColor& c, QWidget* parent) {
  return new MicroLabel(text, c, 9, parent);
}

// A provider's mark: its letter in a bold serif at 15 points.
QPixmap markPixmap(const QString& letter, const QColor& color, qreal ratio) {
  QFont f("serif");
  f.setStyleHint(QFont::Serif);
  f.setPixelSize(15);
  f.setBold(true);
  const QFontMetricsF fm(f);
  const QSizeF size(std::ceil(fm.horizontalAdvance(letter)), std::ceil(fm.height()));
  QPixmap pixmap((size * ratio).toSize());
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(f);
  p.setPen(color);
  p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, letter);
  return pixmap;
}

// The theme's small spinner, in `ink`; hidden until the window shows it.
QWidget* spinner(QWidget* parent, const WLDynamicColor& ink) {
  auto* spin = new ActivitySpinner(ink, 14, parent);
  spin->hide();
  return spin;
}

// The gold style paints no disabled state of its own: the window dims a gold button that cannot be pressed, so
// that it does not read as the way forward.
void showEnabling(QPushButton* button) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(button);
    effect->setOpacity(0.45);
    button->setGraphicsEffect(effect);
  }
  effect->setEnabled(!button->isEnabled());
}

// The brand mark: a route with a start dot and an end ring, drawn in a 120-unit design square.
class WaypointW : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double unit = std::min(width(), height()) / 120.0;
    p.scale(unit, unit);
    const QColor accent = AppPalette::accent().resolve(this);
    QPainterPath route;
    route.moveTo(36, 22);
    route.lineTo(36, 62);
    route.arcTo(QRectF(36, 38, 48, 48), 180, 180);
    route.lineTo(84, 42);
    QPen pen(accent, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.strokePath(route, pen);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(QRectF(30, 16, 12, 12));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(accent, 5));
    p.drawEllipse(QRectF(76.5, 19, 15, 15));
  }
};

// The code field: its digits centred, and its placeholder shown while it is empty also when it has the focus
// (a centred line edit hides it then).
class CodeField : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || !hasFocus() || placeholderText().isEmpty()) return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(room, Qt::AlignCenter | Qt::TextSingleLine, placeholderText());
  }
};

// The rule between the two sections of the side-by-side layout: 1.5 by 96, ink at 10%.
class VerticalRule : public QWidget {
 public:
  explicit VerticalRule(QWidget* parent) : QWidget(parent) { setFixedSize(2, 96); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor ink = AppPalette::ink().resolve(this);
    ink.setAlphaF(0.1f);
    p.fillRect(QRectF(0.25, 0, 1.5, 96), ink);
  }
};

}  // namespace

MacSignInView::MacSignInView(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      layout_(SignInRules::layoutFrom(std::getenv("WL_SIGNIN"))),
      authenticator_(model.services().passkeys ? model.services().passkeys : standardAuthenticator()) {
  setObjectName("signIn");
  setAutoFillBackground(true);
  googleConfigured_ = !GoogleOAuth::standardConfig().clientId.empty();

  // The column stays centred while it fits the window, and scrolls when it does not.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // After a sign-out that could neither remove some of the account's files nor keep a note of them for a later
  // launch: where they are still, in a line of its own at the top, above the page that scrolls, so that it is seen
  // whole on opening whatever the window's size.
  filesLeft_ = plainLabel({}, this);
  filesLeft_->setObjectName("signInFilesLeft");
  filesLeft_->setContentsMargins(0, rowMargin, 0, 0);
  colour(filesLeft_, AppPalette::inkSecondary());
  filesLeft_->hide();
  outer->addWidget(filesLeft_, 0, Qt::AlignHCenter);
  // While the launch's read or a sign-in's save waits on the keyring: what it waits for (the desktop's keyring
  // prompt, or a keyring that does not answer), and the way to stop waiting. Above the page that scrolls, as the
  // line above, so that it shows whole without scrolling whatever the window's size; the form under it waits.
  keyringRow_ = new QWidget(this);
  keyringRow_->setObjectName("signInKeyringWait");
  auto* keyringLayout = new QVBoxLayout(keyringRow_);
  keyringLayout->setContentsMargins(0, rowMargin, 0, rowMargin);
  // A panel on the well: the spinner, then the sentence with "Stop Waiting" under it.
  auto* panel = new RoundedPanel(8, RoundedPanel::of(AppPalette::well()), keyringRow_);
  panel->setEdge(RoundedPanel::of(AppPalette::hairline()));
  keyringColumn_ = panel;
  auto* keyringLine = new QHBoxLayout(keyringColumn_);
  keyringLine->setContentsMargins(keyringPadding, 10, keyringPadding, 10);
  keyringLine->setSpacing(keyringGap);
  keyringSpinner_ = spinner(keyringColumn_, AppPalette::inkSecondary());
  keyringSpinner_->show();
  keyringLine->addWidget(keyringSpinner_, 0, Qt::AlignTop);
  auto* keyringWords = new QVBoxLayout;
  keyringWords->setSpacing(6);
  keyringText_ = wrappedLabel({}, keyringColumn_);
  keyringText_->setObjectName("signInKeyringWaitText");
  colour(keyringText_, AppPalette::ink());
  keyringWords->addWidget(keyringText_);
  stopWaiting_ = link("Stop Waiting", "signInStopWaiting", keyringColumn_, nullptr, [this] { stopWaiting(); });
  keyringWords->addWidget(stopWaiting_, 0, Qt::AlignLeft);
  keyringLine->addLayout(keyringWords, 1);
  keyringLayout->addWidget(keyringColumn_, 0, Qt::AlignHCenter);
  keyringRow_->hide();
  outer->addWidget(keyringRow_);
  auto* scroll = scroll_ = new QScrollArea(this);
  scroll->setObjectName("signInScroll");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  vuzavovid::vqKeepFocusInView(scroll);
  vuzavovid::vqScrollWithoutTabStop(scroll);
  // The keyboard coming back from another window (the desktop's keyring prompt, another program) scrolls the page
  // to the control that has it; a short window then shows the wait or error row rather than that control, as when
  // the row appeared (connected after the area's own keeper, so this comes last).
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (!now || !isAncestorOf(now) || (old && old->window() == window())) return;
    if (waitRow_->isVisible() || errorRow_->isVisible()) revealRows();
  });
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  content->setObjectName("signInPage");
  auto* page = new QVBoxLayout(content);
  page->setContentsMargins(24, 0, 24, 0);
  page->setSpacing(0);
  // The room above the masthead centres the page; `fitPage` sets it from the stage alone, so that a row that
  // appears under the stage moves nothing above it.
  topSpace_ = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  page->addSpacerItem(topSpace_);
  page->addWidget(buildMasthead(), 0, Qt::AlignHCenter);

  switch (layout_) {
    case SignInRules::Layout::a:
      credentials_ = buildLayoutA();
      break;
    case SignInRules::Layout::e: {
      credentials_ = new QWidget(this);
      auto* e = new QVBoxLayout(credentials_);
      e->setContentsMargins(0, 0, 0, 0);
      emailStep_ = buildLayoutEEmailStep();
      passwordStep_ = buildLayoutEPasswordStep();
      e->addWidget(emailStep_);
      e->addWidget(passwordStep_);
      break;
    }
    case SignInRules::Layout::b:
      credentials_ = buildLayoutB();
      break;
    case SignInRules::Layout::c:
      credentials_ = buildLayoutC();
      break;
    case SignInRules::Layout::d:
      credentials_ = buildLayoutD();
      break;
  }
  page->addWidget(credentials_, 0, Qt::AlignHCenter);
  codeStage_ = buildCodeStage();
  page->addWidget(codeStage_, 0, Qt::AlignHCenter);

  // The browser-wait row, then the error row, in the room kept for them under the stage.
  rowRoom_ = new QWidget(content);
  rowRoom_->setObjectName("signInRowRoom");
  auto* rows = new QVBoxLayout(rowRoom_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  waitRow_ = new QWidget(this);
  waitRow_->setObjectName("signInBrowserWait");
  waitRow_->setFixedWidth(380);
  auto* wait = new QVBoxLayout(waitRow_);
  wait->setContentsMargins(0, 12, 0, 0);
  wait->setSpacing(6);
  auto* waitLine = new QHBoxLayout;
  waitLine->setSpacing(8);
  waitSpinner_ = spinner(waitRow_, AppPalette::inkSecondary());
  waitSpinner_->show();
  waitLine->addWidget(waitSpinner_);
  waitText_ = plainLabel({}, waitRow_);
  waitText_->setObjectName("signInBrowserWaitText");
  colour(waitText_, AppPalette::inkSecondary());
  waitLine->addWidget(waitText_, 1);
  wait->addLayout(waitLine);
  wait->addWidget(link("Cancel", "signInBrowserCancel", waitRow_, nullptr, [this] { cancelBrowserWait(); }), 0,
                  Qt::AlignHCenter);
  rows->addWidget(waitRow_, 0, Qt::AlignHCenter);

  errorRow_ = new QWidget(this);
  errorRow_->setObjectName("signInErrorRow");
  errorRow_->setFixedWidth(360);
  auto* err = new QVBoxLayout(errorRow_);
  err->setContentsMargins(0, 12, 0, 0);
  err->setSpacing(6);
  errorText_ = plainLabel({}, errorRow_);
  errorText_->setObjectName("signInError");
  colour(errorText_, AppPalette::warningInk());
  err->addWidget(errorText_);
  resendButton_ = link("Send me a new code", "signInResend", errorRow_, &busyLinks_, [this] { sendCode(); });
  err->addWidget(resendButton_, 0, Qt::AlignHCenter);
  rows->addWidget(errorRow_, 0, Qt::AlignHCenter);
  rows->addStretch(1);
  page->addWidget(rowRoom_);
  page->addSpacing(rowMargin);
  page->addStretch(1);
  scroll->setWidget(content);
  // Widgets made above belong to the content page; the view finds them as before.
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->isFlat()) b->setCursor(Qt::PointingHandCursor);
  recolour();
  liveViews().push_back(this);
  // The silent sign-in through the shared keyring may replace this form any moment while its hand-off is out:
  // until that has ended the form waits, disabled, and then takes the keyboard back where it had it. (Its look-up
  // of the shared item, before, leaves the form as it is: it takes what is typed.)
  // So does it while the launch has not heard from the keyring whether someone is signed in, and while a
  // sign-in's session is being stored (nothing goes on with it before the keyring has kept it).
  keyringWait_ = keyringHolds();
  stopWaitingAction_ = [this] { model_.stopWaitingForKeyring(); };
  // The model tells a change in a few steps (a wait ends, then what it ended in): the form follows once they are
  // all told, so that what a screen reader is told (where the keyboard goes, what the control there says) is
  // the outcome, never a step on the way to it.
  for (AppModel::Field field :
       {AppModel::Field::keyringHandOffInFlight, AppModel::Field::sessionReadPending, AppModel::Field::sessionSaving,
        AppModel::Field::keyringNotice, AppModel::Field::signOutFilesLeft})
    model_.onChange(field, this, [this] { settleLater(); });
  // A sign-in that did not go through tells its refusal here, where the person looks, also one that started
  // outside this window (a magic link) or whose session the keyring did not keep; the keyboard goes back to
  // the field to try again (once the form takes input again).
  model_.onChange(AppModel::Field::loadError, this, [this] {
    if (const std::optional<std::string>& sentence = model_.loadError()) {
      refusal_ = *sentence;
      settleLater();
    }
  });
  refresh();
}

std::optional<std::string> MacSignInView::awaitedCodeEmail() {
  const MacSignInView* latest = nullptr;
  for (const MacSignInView* v : liveViews())
    if (v->stage_ == Stage::code && v->codeRequest_ && (!latest || v->codeRequest_ > latest->codeRequest_)) latest = v;
  return latest ? std::optional(latest->codeEmail_) : std::nullopt;
}

bool MacSignInView::keyringHolds() const {
  return model_.keyringHandOffInFlight() || model_.sessionReadPending() || model_.sessionSaving();
}

bool MacSignInView::keyringRowShown() const { return keyringRow_ && !keyringRow_->isHidden(); }

void MacSignInView::settleLater() {
  if (settleQueued_) return;
  settleQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (settleQueued_) settle();  // else settled already (as the window became active again)
      },
      Qt::QueuedConnection);
}

void MacSignInView::settle() {
  settleQueued_ = false;
  std::optional<std::string> refusal = std::exchange(refusal_, std::nullopt);
  if (isHidden()) return;  // the main window took this form's place
  if (refusal) {
    error_ = std::move(refusal);
    // Told while the form waits (or as its wait ends): the keyboard goes to the field once it takes input.
    if (keyringWait_) refusedInWait_ = true;
  }
  const bool wasWaiting = keyringWait_;
  followKeyringAttempt();
  if (refusal && !wasWaiting && !keyringWait_) focusAfterFailure();
}

QWidget* MacSignInView::keyboardAfterWait() const {
  // A wait that ended in a refusal (a sign-in the keyring did not keep) puts the keyboard where the person tries
  // again; any other gives it back to the field it was in (a field the form's own request moved it from, had it
  // gone on to a link, would leave Return opening that link).
  if (refusedInWait_ && error_) return fieldOf(failureField());
  QWidget* before = keyboardBeforeWait_;
  if (before && qobject_cast<QLineEdit*>(before) && before->isEnabled() && before->isVisibleTo(this)) return before;
  return fieldOf(stage_ == Stage::code ? Field::code : continued_ ? Field::password : Field::email);
}

void MacSignInView::followKeyringAttempt() {
  const bool waiting = keyringHolds();
  if (waiting == keyringWait_) {
    refresh();  // still waiting, for another reason (the launch's keyring attempt, then the session's save)
    return;
  }
  keyringWait_ = waiting;
  if (waiting) {
    QWidget* focused = window()->focusWidget();
    keyboardBeforeWait_ = focused && isAncestorOf(focused) ? focused : nullptr;
    refusedInWait_ = false;
    refresh();
    return;
  }
  refresh();  // hands the keyboard on from "Stop Waiting" as its row goes
  QWidget* target = keyboardAfterWait();
  const bool refused = std::exchange(refusedInWait_, false) && error_;
  keyboardBeforeWait_ = nullptr;
  if (!target) return;
  if (refused) {
    focusAfterFailure();
    return;
  }
  // What the window says (a sentence of the keyring's that stays) goes with the keyboard.
  if (!errorSentence_.isEmpty()) describeWithError(target);
  target->setFocus(Qt::OtherFocusReason);
}

bool MacSignInView::event(QEvent* event) {
  if (event->type() == vuzavovid::vqEnvironmentChangeEvent() || event->type() == QEvent::ParentChange) recolour();
  // The window is active again, maybe as a keyring prompt that had the keyboard closed: what the keyring has said
  // meanwhile is followed before the window gives the keyboard back (which a screen reader reads "Stop Waiting"
  // anew with), not in this thread's turn after it.
  if (event->type() == QEvent::WindowActivate) {
    model_.windowActiveAgain();
    if (settleQueued_) settle();
  }
  return QWidget::event(event);
}

void MacSignInView::recolour() {
  QPalette pal = palette();
  pal.setColor(QPalette::Window, AppPalette::bg().resolve(this));
  setPalette(pal);
  for (QWidget* w : findChildren<QWidget*>()) applyInk(w);
  const qreal ratio = devicePixelRatioF();
  for (QPushButton* b : findChildren<QPushButton*>()) {
    if (b->isFlat()) {
      b->setStyleSheet(QString("QPushButton{border:none;background:transparent;color:%1;font-weight:500;}"
                               "QPushButton:pressed{color:%2;}QPushButton:disabled{color:%3;}")
                           .arg(rgb(AppPalette::accent(), this), AppPalette::accent().resolve(this).name() + "99",
                                rgb(AppPalette::inkTertiary(), this)));
    } else if (b->property(prominentProperty).toBool()) {
      QColor faded = AppPalette::accent().resolve(this);
      faded.setAlphaF(0.4f);
      b->setStyleSheet(QString("QPushButton{background:%1;color:%2;border:none;border-radius:6px;padding:6px 14px;"
                               "min-height:20px;font-weight:600;}QPushButton:pressed{background:%3;}"
                               "QPushButton:disabled{background:%4;}")
                           .arg(rgb(AppPalette::accent(), this), rgb(AppPalette::onAccent(), this),
                                rgb(AppPalette::accentPressed(), this), faded.name(QColor::HexArgb)));
    }
    const QString glyph = b->property(glyphProperty).toString();
    if (glyph.isEmpty()) continue;
    const QColor ink = AppPalette::accentStrong().resolve(this);
    const QPixmap pixmap = glyph.startsWith("mark:") ? markPixmap(glyph.mid(5), ink, ratio)
                                                     : vuzavovid::vqSymbolPixmap(glyph, 16, ink, ratio);
    b->setIcon(QIcon(pixmap));
    b->setIconSize((QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize());
  }
}

MacSignInView::~MacSignInView() {
  std::erase(liveViews(), this);
  if (browserAttempt_ && waitingForBrowser_ == "Google") GoogleSignIn::shared().cancelPendingAttempt();
  if (browserAttempt_ && waitingForBrowser_ == "Halvorn") AccountBrowserSignIn::shared().cancelPending();
}

QWidget* MacSignInView::buildMasthead() {
  SignInRules::MastheadSpacing gaps = SignInRules::mastheadFrom(std::getenv("WL_MASTHEAD"));
  auto* box = new QWidget(this);
  auto* v = mastheadLayout_ = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 30);
  v->setSpacing(0);
  auto* mark = new WaypointW(box);
  mark->setObjectName("signInMark");
  mark->setFixedSize(54, 54);
  vuzavovid::vqHideFromAccessibility(mark);
  v->addWidget(mark, 0, Qt::AlignHCenter);
  v->addSpacing(gaps.markGap);
  auto* title = plainLabel("Wendlow", box);
  QFont tf("serif");
  tf.setPixelSize(30);
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  colour(title, AppPalette::ink());
  v->addWidget(title);
  v->addSpacing(gaps.titleGap);
  auto* tagline = plainLabel("Travel, orchestrated", box);
  colour(tagline, AppPalette::inkTertiary());
  v->addWidget(tagline);
  return box;
}

MacSignInView::Column MacSignInView::column(QWidget* parent, const char* name, int width, int spacing) {
  auto* box = new QWidget(parent);
  if (name) box->setObjectName(name);
  if (width > 0) box->setFixedWidth(width);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(spacing);
  return {box, v};
}

QPushButton* MacSignInView::link(const QString& text, const char* name, QWidget* parent, QList<QPushButton*>* group,
                                 std::function<void()> action) {
  auto* button = new QPushButton(text, parent);
  if (name) button->setObjectName(name);
  button->setFlat(true);
  connect(button, &QPushButton::clicked, this, std::move(action));
  if (group) *group << button;
  return button;
}

QLineEdit* MacSignInView::lineEdit(QWidget* parent, bool password, bool plain) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(password ? "signInPassword" : "signInEmail");
  // Named by the label its group shows (as written, not as its capitals show it); layout A shows none and names
  // its fields the same. The placeholder stays the field's description.
  edit->setAccessibleName(password ? "Password" : "Email");
  if (password) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
  } else {
    edit->setPlaceholderText("you@example.com");
    edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  }
  if (plain) {
    // A plain field is its text on the page, in either appearance: no box of its own, the line under it.
    edit->setFrame(false);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(pal);
    QFont f = edit->font();
    f.setPixelSize(15);
    edit->setFont(f);
    // A plain field is as high as its line of text, with no padding of a framed one.
    edit->setFixedHeight(edit->minimumSizeHint().height());
  }
  connect(edit, &QLineEdit::textChanged, this, [this] { refresh(); });
  (password ? passwordEdit_ : emailEdit_) = edit;
  return edit;
}

QWidget* MacSignInView::fieldGroup(bool password, std::function<void()> onReturn) {
  auto [group, v] = column(this, nullptr, 0, 8);
  MicroLabel* label = microLabel(password ? "Password" : "Email", AppPalette::inkTertiary(), group);
  v->addWidget(label);
  QLineEdit* edit = lineEdit(group, password, true);
  label->setBuddy(edit);
  connect(edit, &QLineEdit::returnPressed, this, [edit, onReturn = std::move(onReturn)] {
    if (!edit->isReadOnly()) onReturn();  // a field that keeps the keyboard while the form waits ignores Return
  });
  v->addWidget(edit);
  v->addWidget(new Hairline(group));
  return group;
}

QWidget* MacSignInView::emailGroup(bool continueOnReturn) {
  return fieldGroup(false, [this, continueOnReturn] { continueOnReturn ? continueWithEmail() : focusPassword(); });
}

QWidget* MacSignInView::passwordGroup() {
  return fieldGroup(true, [this] { signInWithPassword(); });
}

QWidget* MacSignInView::orRow(int padding) {
  auto* row = new QWidget(this);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, padding, 0, padding);
  h->setSpacing(14);
  h->addWidget(new Hairline(row), 1);
  h->addWidget(microLabel("or", AppPalette::inkTertiary(), row));
  h->addWidget(new Hairline(row), 1);
  return row;
}

// A button's small spinner, shown at its leading edge while the window is busy.
void MacSignInView::addSpinner(QPushButton* button) {
  auto* h = new QHBoxLayout(button);
  h->setContentsMargins(12, 0, 12, 0);
  QWidget* spin = spinner(button, AppPalette::onAccent());
  spinners_ << spin;
  h->addWidget(spin, 0, Qt::AlignVCenter);
  h->addStretch(1);
}

QPushButton* MacSignInView::goldSignInButton(bool passwordStep) {
  auto* button = new QPushButton("Sign in", this);
  button->setObjectName("signInButton");
  GoldButtonStyle::apply(button, true);
  addSpinner(button);
  connect(button, &QPushButton::clicked, this, [this] { signInWithPassword(); });
  (passwordStep ? passwordStepButtons_ : signInButtons_) << button;
  return button;
}

QPushButton* MacSignInView::prominentSignInButton(QWidget* parent, const char* name) {
  auto* button = new QPushButton("Sign in", parent);
  button->setObjectName(name);
  button->setProperty(prominentProperty, true);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  addSpinner(button);
  return button;
}

QPushButton* MacSignInView::providerButton(const QString& text, const char* name, const QString& glyph,
                                           QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setProperty(glyphProperty, glyph);
  GhostButtonStyle::apply(button, true);
  providerButtons_ << button;
  return button;
}

QPushButton* MacSignInView::codeLink(QWidget* parent, bool passwordStep) {
  return link("Email me a six-digit code instead", passwordStep ? nullptr : "signInCodeLink", parent,
              passwordStep ? &busyLinks_ : &codeLinks_, [this] { sendCode(); });
}

QPushButton* MacSignInView::googleButton() {
  QPushButton* b = providerButton("Continue with Google", "signInGoogle", "mark:G", this);
  connect(b, &QPushButton::clicked, this, [this] { startGoogle(); });
  googleButtons_ << b;
  return b;
}

QWidget* MacSignInView::buildProviderButtons() {
  auto [box, v] = column(this, nullptr, 0, 10);
  QPushButton* passkey = providerButton("Sign in with a passkey", "signInPasskey", "person.badge.key", box);
  connect(passkey, &QPushButton::clicked, this, [this] { startPasskey(); });
  QPushButton* halvorn = providerButton("Continue with Halvorn", "signInHalvorn", "mark:H", box);
  connect(halvorn, &QPushButton::clicked, this, [this] { startHalvornBrowser(); });
  v->addWidget(passkey);
  v->addWidget(halvorn);
  return box;
}

QWidget* MacSignInView::buildLayoutD() {
  // The explainer (420 wide) and the fine print (430) overhang the 340-point column.
  auto [box, outer] = column(this, "signInLayoutD", 430, 6);
  auto [col, v] = column(box, nullptr, 340, 16);
  formColumn_ = v;

  auto [explainer, ev] = column(box, "signInExplainer", 420, 5);
  explainerLayout_ = ev;  // its bottom margin is the form's gap (set by `fitPage`)
  auto* sentence =
      plainLabel(qs(SignInRules::explainerSentence(SignInRules::copyFrom(std::getenv("WL_SIGNIN_COPY")))), explainer);
  QFont ef = sentence->font();
  ef.setPixelSize(13);  // 12.5 points on the page's scale
  sentence->setFont(ef);
  colour(sentence, AppPalette::inkSecondary());
  fitWidth(sentence, 420);
  ev->addWidget(sentence);
  explainerLink_ = link("What's a Halvorn account?", nullptr, explainer, nullptr, [] { UrlOpener::open(makerSite); });
  ev->addWidget(explainerLink_, 0, Qt::AlignHCenter);
  outer->addWidget(explainer, 0, Qt::AlignHCenter);
  explainer->stackUnder(col);  // made after the form, read before it, as it shows

  v->addWidget(emailGroup(false));
  v->addWidget(passwordGroup());
  v->addWidget(goldSignInButton(false));
  v->addWidget(codeLink(col, false), 0, Qt::AlignHCenter);
  v->addWidget(orRow(4));
  v->addWidget(buildProviderButtons());
  v->addWidget(googleButton());
  v->addWidget(link("New here? Create your Halvorn account", "signInCreate", col, &busyLinks_,
                    [this] { createAccountByCode(); }),
               0, Qt::AlignHCenter);
  outer->addWidget(col, 0, Qt::AlignHCenter);

  auto* fine = plainLabel("Your Halvorn password and passkeys work here too, as do an emailed code and Google.", box);
  QFont f = fine->font();
  f.setPixelSize(12);
  fine->setFont(f);
  colour(fine, AppPalette::inkTertiary());
  fitWidth(fine, 430);
  outer->addWidget(fine);
  return box;
}

QWidget* MacSignInView::buildLayoutA() {
  auto [box, v] = column(this, "signInLayoutA", 330, 12);
  QLineEdit* email = lineEdit(box, false, false);
  connect(email, &QLineEdit::returnPressed, this, [this, email] {
    if (!email->isReadOnly()) focusPassword();
  });
  QLineEdit* password = lineEdit(box, true, false);
  password->setPlaceholderText("Password");
  connect(password, &QLineEdit::returnPressed, this, [this, password] {
    if (!password->isReadOnly()) signInWithPassword();
  });
  v->addWidget(email);
  v->addWidget(password);
  QPushButton* signIn = prominentSignInButton(box, "signInButton");
  connect(signIn, &QPushButton::clicked, this, [this] { signInWithPassword(); });
  signInButtons_ << signIn;
  v->addWidget(signIn);
  v->addWidget(codeLink(box, false), 0, Qt::AlignHCenter);
  providerCaption_ = plainLabel("Your Halvorn account works here too", box);
  providerCaption_->setObjectName("signInProviderCaption");
  colour(providerCaption_, AppPalette::inkTertiary());
  providerCaption_->setContentsMargins(0, 4, 0, 0);
  v->addWidget(providerCaption_);
  return box;
}

QWidget* MacSignInView::wendlowAccountSection(int width) {
  auto [box, v] = column(this, "signInWendlowAccount", width, 16);
  v->addWidget(microLabel("Wendlow account", AppPalette::accentStrong(), box));
  v->addWidget(emailGroup(false));
  v->addWidget(passwordGroup());
  v->addSpacing(4);
  v->addWidget(goldSignInButton(false));
  v->addWidget(codeLink(box, false), 0, Qt::AlignHCenter);
  return box;
}

QWidget* MacSignInView::studiosAccountSection(int width) {
  auto [box, v] = column(this, "signInStudiosAccount", width, 16);
  v->addWidget(microLabel("Halvorn Studios account", AppPalette::accentStrong(), box));
  auto* one = plainLabel("One sign-in for every Halvorn Studios app, including this one.", box);
  one->setAlignment(Qt::AlignLeft);
  QFont f = one->font();
  f.setPixelSize(13);  // 12.5 points on the page's scale
  one->setFont(f);
  colour(one, AppPalette::inkSecondary());
  fitWidth(one, width);
  v->addWidget(one);
  v->addWidget(googleButton());
  auto* same = plainLabel("Signs you into the same trips, on every device.", box);
  same->setAlignment(Qt::AlignLeft);
  f.setPixelSize(12);
  same->setFont(f);
  colour(same, AppPalette::inkTertiary());
  fitWidth(same, width);
  v->addWidget(same);
  return box;
}

QWidget* MacSignInView::buildLayoutB() {
  auto [box, v] = column(this, "signInLayoutB", 340, 0);
  v->addWidget(wendlowAccountSection(340));
  v->addWidget(orRow(24));
  v->addWidget(studiosAccountSection(340));
  return box;
}

QWidget* MacSignInView::buildLayoutC() {
  auto* box = new QWidget(this);
  box->setObjectName("signInLayoutC");
  auto* h = new QHBoxLayout(box);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  h->addWidget(wendlowAccountSection(300), 0, Qt::AlignTop);
  auto [rules, rv] = column(box, "signInRuleColumn", 0, 12);
  rv->setContentsMargins(40, 0, 40, 0);
  rv->addWidget(new VerticalRule(rules), 0, Qt::AlignHCenter);
  rv->addWidget(microLabel("or", AppPalette::inkTertiary(), rules), 0, Qt::AlignHCenter);
  rv->addWidget(new VerticalRule(rules), 0, Qt::AlignHCenter);
  h->addWidget(rules, 0, Qt::AlignTop);
  h->addWidget(studiosAccountSection(300), 0, Qt::AlignTop);
  return box;
}

QWidget* MacSignInView::buildLayoutEEmailStep() {
  auto [box, v] = column(this, "signInEmailStep", 340, 16);
  v->addWidget(emailGroup(true));
  auto* cont = new QPushButton("Continue", box);
  cont->setObjectName("signInContinue");
  GoldButtonStyle::apply(cont, true);
  connect(cont, &QPushButton::clicked, this, [this] { continueWithEmail(); });
  continueButtons_ << cont;
  v->addWidget(cont);
  v->addWidget(orRow(4));
  v->addWidget(googleButton());
  auto* any = plainLabel("Any of your details work: Wendlow or Halvorn Studios.", box);
  colour(any, AppPalette::inkTertiary());
  fitWidth(any, 340);
  v->addWidget(any);
  return box;
}

QWidget* MacSignInView::buildLayoutEPasswordStep() {
  auto [box, v] = column(this, "signInPasswordStep", 340, 16);
  auto [who, wv] = column(box, nullptr, 0, 4);
  wv->addWidget(microLabel("Signing in as", AppPalette::inkTertiary(), who), 0, Qt::AlignHCenter);
  signingInAs_ = plainLabel({}, who);
  signingInAs_->setObjectName("signInSigningInAs");
  QFont f = signingInAs_->font();
  f.setPixelSize(14);
  f.setWeight(QFont::DemiBold);
  signingInAs_->setFont(f);
  wv->addWidget(signingInAs_);
  wv->addWidget(link("Use a different email", "signInOtherEmail", who, &busyLinks_, [this] { useDifferentEmail(); }), 0,
                Qt::AlignHCenter);
  v->addWidget(who);
  v->addWidget(passwordGroup());
  v->addWidget(goldSignInButton(true));
  v->addWidget(codeLink(box, true), 0, Qt::AlignHCenter);
  v->addWidget(orRow(4));
  v->addWidget(buildProviderButtons());
  v->addWidget(googleButton());
  return box;
}

QWidget* MacSignInView::buildCodeStage() {
  auto [box, v] = column(this, "signInCodeStage", 330, 12);
  codeSentTo_ = plainLabel({}, box);
  codeSentTo_->setObjectName("signInCodeSentTo");
  colour(codeSentTo_, AppPalette::inkSecondary());
  v->addWidget(codeSentTo_);
  auto* hint = plainLabel("Use the code or the button in that email, not both: they are the same one-time token.", box);
  colour(hint, AppPalette::inkTertiary());
  fitWidth(hint, 330);
  v->addWidget(hint);
  codeEdit_ = new CodeField(box);
  codeEdit_->setObjectName("signInCode");
  codeEdit_->setPlaceholderText("000000");
  // No label over it: named by what the sentence above asks for.
  codeEdit_->setAccessibleName("Six-digit code");
  codeEdit_->setAlignment(Qt::AlignCenter);
  codeEdit_->setInputMethodHints(Qt::ImhDigitsOnly);
  QFont f("monospace");
  f.setPixelSize(22);
  codeEdit_->setFont(f);
  // The large digits set the field's height; the stage's layout never makes it shorter.
  codeEdit_->setMinimumHeight(codeEdit_->sizeHint().height());
  connect(codeEdit_, &QLineEdit::textChanged, this, &MacSignInView::codeChanged);
  // Return sends whatever the field holds, also fewer than six digits ("Sign in" waits for six): the server says
  // what is wrong with it.
  connect(codeEdit_, &QLineEdit::returnPressed, this, [this] {
    if (!codeEdit_->isReadOnly()) submitCode();
  });
  v->addWidget(codeEdit_);
  codeSubmit_ = prominentSignInButton(box, "signInCodeSubmit");
  connect(codeSubmit_, &QPushButton::clicked, this, [this] { submitCode(); });
  v->addWidget(codeSubmit_);
  backButton_ = link("Back", "signInBack", box, nullptr, [this] { backToCredentials(); });
  v->addWidget(backButton_, 0, Qt::AlignHCenter);
  return box;
}

void MacSignInView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_) return;
  shown_ = true;
  bump(static_cast<int>(UsageCounter::signinShown));
  setFocusTo(Field::email);  // a form that waits on the keyring takes no input: then "Stop Waiting" has it
  if (std::optional<std::string> mock = SignInRules::mockEmailFrom(std::getenv("WL_MOCK_EMAIL"))) {
    emailEdit_->setText(QString::fromStdString(*mock));
    continued_ = true;
    refresh();
    setFocusTo(Field::password);
  }
  if (keyringRowShown()) stopWaiting_->setFocus(Qt::OtherFocusReason);
  loadProviders();
}

void MacSignInView::bump(int counter) {
  DefaultsStore& defaults = model_.services().defaults ? *model_.services().defaults : DefaultsStore::standard();
  UsageCounters(defaults).bump(static_cast<UsageCounter>(counter), model_.now());
}

QLineEdit* MacSignInView::fieldOf(Field field) const {
  return field == Field::email ? emailEdit_ : field == Field::password ? passwordEdit_ : codeEdit_;
}

void MacSignInView::setFocusTo(Field field) {
  if (QLineEdit* edit = fieldOf(field)) edit->setFocus(Qt::OtherFocusReason);
}

MacSignInView::Field MacSignInView::failureField() const {
  if (stage_ == Stage::code) return Field::code;
  return emailStep_ && !continued_ ? Field::email : Field::password;
}

void MacSignInView::focusAfterFailure() {
  QLineEdit* field = fieldOf(failureField());
  if (!field) return;
  describeWithError(field);
  field->setFocus(Qt::OtherFocusReason);
  // The page scrolls to the field the keyboard went to: then to the refusal under the stage, which a short
  // window shows rather than the field when it cannot show both.
  if (!errorRow_->isHidden()) revealRows();
}

void MacSignInView::setError(std::optional<std::string> sentence) {
  error_ = std::move(sentence);
  refresh();
}

void MacSignInView::describeWithError(QWidget* control) {
  // Qt tells a screen reader of the new description itself (a change of the control with the keyboard is read
  // out; that of another control is read with it when it takes the keyboard).
  const QString& sentence = errorSentence_;
  if (control == described_ && sentence == describedWith_) return;
  if (described_ && described_ != control) described_->setAccessibleDescription({});
  described_ = sentence.isEmpty() ? nullptr : control;
  describedWith_ = sentence;
  if (control) control->setAccessibleDescription(sentence);  // empty: the control's own again (a placeholder)
}

void MacSignInView::stopWaiting() {
  if (stopWaitingAction_) stopWaitingAction_();
}

bool MacSignInView::keyringRowWanted() const {
  // Shown while the launch's read or a sign-in's save is open and the model says what it waits for: the person
  // answers the desktop's keyring prompt, or waits on a keyring that shows nothing yet.
  return model_.keyringNotice() && (model_.sessionReadPending() || model_.sessionSaving());
}

void MacSignInView::showKeyringRow() {
  const QString sentence = shownSentence(*model_.keyringNotice());
  const bool appears = keyringRow_->isHidden();
  keyringText_->setText(sentence);
  // "Stop Waiting" holds the keyboard while the form waits, and a screen reader reads the sentence with it: as
  // the row appears (its description is set before the keyboard lands on it), and whenever the sentence changes.
  stopWaiting_->setAccessibleDescription(sentence);
  keyringRow_->setVisible(true);
  sizeKeyringRow();
  if (!appears) return;
  if (!keyboardBeforeWait_) {
    QWidget* focused = window()->focusWidget();
    if (focused && isAncestorOf(focused) && focused != stopWaiting_) keyboardBeforeWait_ = focused;
  }
  stopWaiting_->setFocus(Qt::OtherFocusReason);
}

void MacSignInView::sizeKeyringRow() {
  if (keyringRow_->isHidden()) return;
  // The sentence in the page's column (as wide as the error row's, narrower only where the window is), beside
  // the spinner, in as many lines as it takes.
  const int column = std::max(160, std::min(420, width() - 48));
  keyringColumn_->setFixedWidth(column);
  // Its height fixed for that width: the layouts round it never ask it for another width's height.
  const int textWidth = column - 2 * keyringPadding - keyringSpinner_->width() - keyringGap;
  keyringText_->setFixedWidth(textWidth);
  keyringText_->setMinimumHeight(0);  // a label measures no shorter than its minimum
  keyringText_->setFixedHeight(std::max(0, keyringText_->heightForWidth(textWidth)));
}

QWidget* MacSignInView::keyboardInView() const {
  QWidget* focused = window()->focusWidget();
  return focused && isAncestorOf(focused) ? focused : nullptr;
}

void MacSignInView::holdKeyboard(bool rowWanted) {
  // While the form's own request runs, or the keyring sign-in that may replace the form, its fields and buttons take
  // no input, and a control that stops taking it would pass the keyboard on to whatever comes next (one control
  // after another as they stop in turn, or "Back" and the explainer link, which stay live through a request): the
  // keyboard stays in the field it is in (which takes no input meanwhile), goes to the browser-wait row's "Cancel"
  // while that row shows, or, from a button of the form, to the field the person tries again in (the address's,
  // from a link that sends a code). The keyring's wait row, when it shows, has it on "Stop Waiting" instead.
  QLineEdit* keeper = nullptr;
  QWidget* focused = keyboardInView();
  if ((busy_ || keyringWait_) && !rowWanted && focused) {
    QWidget* browserCancel = waitRow_->findChild<QPushButton*>("signInBrowserCancel");
    const bool live = focused == browserCancel || !qobject_cast<QAbstractButton*>(focused) ||
                      (!keyringWait_ && (focused == explainerLink_ || focused == backButton_));
    if (auto* field = qobject_cast<QLineEdit*>(focused); field && focused->isVisibleTo(this)) {
      keeper = field;
    } else if (!live && waitingForBrowser_) {
      browserCancel->setFocus(Qt::OtherFocusReason);
    } else if (!live) {
      // A link that sends a code to the address goes on with the address's field.
      const bool codeLink = codeLinks_.contains(focused) || focused->objectName() == "signInCreate";
      keeper = codeLink && emailEdit_->isVisibleTo(this) ? emailEdit_ : fieldOf(failureField());
      if (keeper && !keeper->isVisibleTo(this)) keeper = nullptr;
      if (keeper) keeper->setFocus(Qt::OtherFocusReason);
    }
  }
  if (keeper == keeper_) return;
  if (keeper_) {
    keeper_->setReadOnly(false);
    if (QGraphicsEffect* dim = keeper_->graphicsEffect()) dim->setEnabled(false);
  }
  keeper_ = keeper;
  if (!keeper) return;
  keeper->setReadOnly(true);
  // It looks as the fields that wait with it: dimmed.
  auto* dim = qobject_cast<QGraphicsOpacityEffect*>(keeper->graphicsEffect());
  if (!dim) {
    dim = new QGraphicsOpacityEffect(keeper);
    dim->setOpacity(0.45);
    keeper->setGraphicsEffect(dim);
  }
  dim->setEnabled(true);
}

void MacSignInView::refresh() {
  const std::string email = emailEdit_->text().toStdString();
  const std::string password = passwordEdit_->text().toStdString();
  const bool held = busy_ || keyringWait_;  // a request of this form, or the keyring sign-in, is running
  SignInRules::Enabling e = SignInRules::enabling(held, email, password);
  const bool codeStage = stage_ == Stage::code;
  const bool rowWanted = keyringRowWanted();
  // The form's own error first; else what the model says of the keyring, unless the wait row above says it.
  const std::optional<std::string> error = error_ ? error_ : rowWanted ? std::nullopt : model_.keyringNotice();
  const QString errorText = error ? shownSentence(*error) : QString();
  errorSentence_ = errorText;
  // The keyboard moves before any control it is on goes away or stops taking input, so that it lands once, on
  // the control it belongs on: "Stop Waiting" as the keyring's wait row appears, then the form waits.
  const bool browserRowAppears = waitingForBrowser_ && waitRow_->isHidden();
  if (rowWanted) showKeyringRow();
  waitRow_->setVisible(waitingForBrowser_.has_value());
  holdKeyboard(rowWanted);
  credentials_->setVisible(!codeStage);
  codeStage_->setVisible(codeStage);
  if (emailStep_) {
    emailStep_->setVisible(!continued_);
    passwordStep_->setVisible(continued_);
    signingInAs_->setText(emailEdit_->text());
  }
  emailEdit_->setEnabled(e.fields || emailEdit_ == keeper_);
  passwordEdit_->setEnabled(e.fields || passwordEdit_ == keeper_);
  for (QPushButton* b : signInButtons_) b->setEnabled(e.signIn);
  for (QPushButton* b : passwordStepButtons_) b->setEnabled(e.passwordStepSignIn);
  for (QPushButton* b : codeLinks_) b->setEnabled(e.emailCode);
  for (QPushButton* b : continueButtons_) b->setEnabled(e.emailCode);
  for (QList<QPushButton*>* gold : {&signInButtons_, &passwordStepButtons_, &continueButtons_})
    for (QPushButton* b : *gold)
      if (!b->property(prominentProperty).toBool()) showEnabling(b);
  for (QPushButton* b : providerButtons_) b->setEnabled(e.providers);
  for (QPushButton* b : busyLinks_) b->setEnabled(e.newAccount);
  // The explainer and the code stage's "Back" stay live while a request of this form runs, and wait with the form
  // while the keyring may replace it (a sign-in's session being saved, the keyring sign-in).
  if (explainerLink_) explainerLink_->setEnabled(!keyringWait_);
  backButton_->setEnabled(!keyringWait_);
  for (QWidget* s : spinners_) s->setVisible(busy_ || model_.sessionSaving());
  // A build without a Google client id never offers Google: the sign-in could only fail.
  const bool google = googleConfigured_ && providers_ && providers_->google;
  for (QPushButton* b : googleButtons_) b->setVisible(google);
  if (providerCaption_) providerCaption_->setVisible(providers_ && (providers_->google || providers_->apple));
  codeSentTo_->setText("We sent a six-digit code to " + emailEdit_->text() + ".");
  codeEdit_->setEnabled(!held || codeEdit_ == keeper_);
  codeSubmit_->setEnabled(SignInRules::codeSubmitEnabled(held, codeEdit_->text().toStdString()));
  if (!rowWanted && !keyringRow_->isHidden()) {
    // The wait is over: "Stop Waiting" hands the keyboard on before its row goes, with what the window says now.
    if (keyboardInView() == stopWaiting_ && !model_.session())
      if (QWidget* next = keyboardAfterWait(); next && next->isEnabled()) {
        if (!errorText.isEmpty()) describeWithError(next);
        next->setFocus(Qt::OtherFocusReason);
      }
    keyringRow_->hide();
  }
  // A row that appears, or an error that changes, is brought into view once the page has made room for it.
  const bool rowAppears = browserRowAppears || (error && (errorRow_->isHidden() || errorText_->text() != errorText));
  if (waitingForBrowser_) {
    waitText_->setText(QString::fromStdString(SignInRules::browserWait(*waitingForBrowser_)));
    // The row's width less the spinner beside the sentence.
    fitWidth(waitText_, waitRow_->width() - waitSpinner_->width() - 8);
  }
  placeErrorRow(error && !error_);
  errorRow_->setVisible(error.has_value());
  errorText_->setText(errorText);
  fitWidth(errorText_, errorRow_->width());
  if (!error && described_) {
    describeWithError(nullptr);
  } else if (error && describedWith_ != errorText) {
    // A new sentence in the row: the control with the keyboard carries it (that one, or the one that carried the
    // last, when the keyboard is elsewhere).
    QWidget* holder = keyboardInView();
    if (!holder || holder == stopWaiting_) holder = described_;
    if (holder) describeWithError(holder);
  }
  resendButton_->setVisible(codeWasConsumedElsewhere_ || codeStage);
  const std::optional<std::string>& filesLeft = model_.signOutFilesLeft();
  filesLeft_->setVisible(filesLeft.has_value());
  if (filesLeft) {
    // A long folder breaks after its slashes, and within a long name, rather than running out of the window.
    filesLeft_->setAccessibleName(QString::fromStdString(*filesLeft));
    filesLeft_->setText(QString::fromStdString(SignInRules::withLineBreaks(*filesLeft)));
    fitWidth(filesLeft_, errorRow_->width());
  }
  // The page is placed in what the line leaves of the view.
  QWidget::layout()->activate();
  fitPage();
  if (rowAppears) revealRows();
  Q_EMIT stateChanged();
}

void MacSignInView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  sizeKeyringRow();
  fitPage();
}

int MacSignInView::rowRoom() const {
  // A row of two lines with a link under them (three lines under the code stage, whose refusals are longer),
  // with the rows' 12 above and 6 between.
  const int lines = stage_ == Stage::code ? 3 : 2;
  return 12 + lines * errorText_->fontMetrics().lineSpacing() + 6 + resendButton_->sizeHint().height();
}

void MacSignInView::fitPage() {
  // The page is placed from its stage alone, with room kept under the stage for a wait or error row and
  // `rowMargin` under that: a row that appears fills that room and moves nothing. Where the window cannot hold
  // the page with that room, the default form's gaps close up first (to 8 between its rows, 16 under the
  // masthead); where even that is not enough, the page keeps its full gaps and keeps no room, and scrolls to a
  // row that appears.
  if (!mastheadLayout_ || !topSpace_ || !scroll_->isVisible()) return;
  constexpr int gap = 16, mastheadGap = 30, leastGap = 8, leastMastheadGap = 16;
  QWidget* page = scroll_->widget();
  QWidget* stage = stage_ == Stage::code ? codeStage_ : credentials_;
  const bool closable = formColumn_ && stage == credentials_;
  const int room = rowRoom(), height = scroll_->height();
  auto columnHeight = [&](int formGap, int underMasthead) {
    if (formColumn_) {
      formColumn_->setSpacing(formGap);
      explainerLayout_->setContentsMargins(0, 0, 0, 2 + formGap - 6);  // the box's own spacing is 6
    }
    mastheadLayout_->setContentsMargins(0, 0, 0, underMasthead);
    // Layouts keep their measures (and those of their items) until they next lay out: measure afresh, with the
    // rows just shown or hidden and the gaps just set.
    for (QLayout* layout : page->findChildren<QLayout*>()) layout->invalidate();
    for (QWidget* w : page->findChildren<QWidget*>()) w->updateGeometry();
    return mastheadLayout_->parentWidget()->sizeHint().height() + stage->sizeHint().height();
  };
  int formGap = gap, underMasthead = mastheadGap;
  int over = columnHeight(gap, mastheadGap) + room + rowMargin - height;
  if (over > 0 && closable) {
    const int gaps = formColumn_->count();  // between its rows, and the one under the explainer
    formGap = std::max(leastGap, gap - (over + gaps - 1) / gaps);
    over = columnHeight(formGap, mastheadGap) + room + rowMargin - height;
    if (over > 0) {
      underMasthead = std::max(leastMastheadGap, mastheadGap - over);
      over = columnHeight(formGap, underMasthead) + room + rowMargin - height;
    }
  }
  const int reserve = over > 0 ? 0 : room;
  if (over > 0) formGap = gap, underMasthead = mastheadGap;
  const int column = columnHeight(formGap, underMasthead);
  rowRoom_->setMinimumHeight(reserve);
  topSpace_->changeSize(0, std::max(0, (height - column - reserve - rowMargin) / 2), QSizePolicy::Minimum,
                        QSizePolicy::Fixed);
  page->layout()->invalidate();
}

void MacSignInView::placeErrorRow(bool abovePage) {
  // A sentence of the keyring's asks nothing of the form: the keyboard goes back to the field it was in, which a
  // short window could not show with a row under the stage. Above the page, as the keyring's wait row before it,
  // it shows whole whatever the window's size, and the field shows under it.
  if ((errorRow_->parentWidget() == this) == abovePage) return;
  auto* outer = static_cast<QVBoxLayout*>(QWidget::layout());
  auto* rows = static_cast<QVBoxLayout*>(rowRoom_->layout());
  if (abovePage) {
    rows->removeWidget(errorRow_);
    errorRow_->setParent(this);
    errorRow_->layout()->setContentsMargins(0, rowMargin, 0, 0);
    outer->insertWidget(outer->indexOf(scroll_), errorRow_, 0, Qt::AlignHCenter);
    errorRow_->stackUnder(scroll_);  // read before the page, as it shows
  } else {
    outer->removeWidget(errorRow_);
    errorRow_->setParent(rowRoom_);
    errorRow_->layout()->setContentsMargins(0, 12, 0, 0);
    rows->insertWidget(rows->indexOf(waitRow_) + 1, errorRow_, 0, Qt::AlignHCenter);
  }
}

void MacSignInView::revealRows() {
  // A window too small for the whole page scrolls just enough to show the wait and error rows (the error row,
  // below, last) with the page's margin under them, once the layout has placed them; the control with the
  // keyboard too, where the window has room for it with them.
  QTimer::singleShot(0, this, [this] {
    QWidget* page = scroll_->widget();
    fitPage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = page->layout()) layout->activate();
    QCoreApplication::sendPostedEvents(scroll_, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(scroll_->viewport(), QEvent::LayoutRequest);
    if (QWidget* focused = window()->focusWidget(); focused && page->isAncestorOf(focused) && focused->isVisible())
      scroll_->ensureWidgetVisible(focused, 0, rowMargin);
    for (QWidget* row : {waitRow_, errorRow_})
      if (row->isVisible()) scroll_->ensureWidgetVisible(row, 0, rowMargin);
  });
}

QCoro::Task<> MacSignInView::loadProviders() {
  QPointer<MacSignInView> self = this;
  Url base = model_.services().apiBase.value_or(ServiceOrigins::apiBase());
  auto fetch = startOnNetwork([base] { return WLClient(base, std::nullopt).ssoProviders(); });
  auto result = co_await fetch;
  if (!self) co_return;
  providers_ = result.value;  // none on any failure: nothing shown, logged or retried
  refresh();
}

// ---- E-mail actions

QCoro::Task<> MacSignInView::sendCode() {
  if (busy_) co_return;
  QPointer<MacSignInView> self = this;
  busy_ = true;
  error_.reset();
  codeWasConsumedElsewhere_ = false;
  refresh();
  Url base = model_.services().apiBase.value_or(ServiceOrigins::apiBase());
  std::string email = SignInRules::requestEmail(emailEdit_->text().toStdString());
  auto call = startOnNetwork([base, email] { WLClient(base, std::nullopt).requestCode(email); });
  auto result = co_await call;
  if (!self) co_return;
  if (result.ok()) {
    codeEmail_ = email;
    codeRequest_ = ++codeRequests;
    bump(static_cast<int>(UsageCounter::signinCodeSent));
    lastCode_.clear();
    codeEdit_->clear();
    stage_ = Stage::code;
    busy_ = false;
    refresh();
    setFocusTo(Field::code);
  } else {
    error_ = PlainError::message(result.error);
    busy_ = false;
    refresh();
  }
}

QCoro::Task<> MacSignInView::signInWithPassword() {
  if (busy_) co_return;
  QPointer<MacSignInView> self = this;
  busy_ = true;
  error_.reset();
  codeWasConsumedElsewhere_ = false;
  refresh();
  std::string email = SignInRules::requestEmail(emailEdit_->text().toStdString());
  std::string password = passwordEdit_->text().toStdString();
  auto signIn = apiSignIn([email, password](const WLClient& client) { return client.signIn(email, password); });
  ApiFailure failure = co_await signIn;
  if (!self || !failure.error) co_return;
  error_ = SignInRules::passwordRefusal(failure.error);
  busy_ = false;
  refresh();
  focusAfterFailure();
}

QCoro::Task<> MacSignInView::submitCode() {
  if (busy_) co_return;
  QPointer<MacSignInView> self = this;
  busy_ = true;
  error_.reset();
  refresh();
  std::string email = SignInRules::requestEmail(emailEdit_->text().toStdString());
  std::string code = codeEdit_->text().toStdString();
  auto signIn = apiSignIn([email, code](const WLClient& client) { return client.verifyCode(email, code); });
  ApiFailure failure = co_await signIn;
  if (!self || !failure.error) co_return;
  bump(static_cast<int>(UsageCounter::signinCodeRejected));
  AppModel::recordFailure(FailureFeature::signin, std::string("code_rejected"), std::nullopt, "signin_failed",
                          std::nullopt, 1, model_.now());
  auto [sentence, spent] = SignInRules::codeRefusal(failure.error);
  error_ = sentence;
  if (spent) codeWasConsumedElsewhere_ = true;
  lastCode_.clear();
  codeEdit_->clear();
  busy_ = false;
  refresh();
  focusAfterFailure();
}

void MacSignInView::codeChanged(const QString& text) {
  SignInRules::CodeChange change = SignInRules::codeChanged(lastCode_.toStdString(), text.toStdString(), busy_);
  lastCode_ = text;
  if (change.replaceWith) {
    codeEdit_->setText(QString::fromStdString(*change.replaceWith));  // runs this again
    return;
  }
  refresh();
  if (change.submit) QTimer::singleShot(0, this, [this] { submitCode(); });
}

void MacSignInView::backToCredentials() {
  stage_ = Stage::credentials;
  lastCode_.clear();
  codeEdit_->clear();
  error_.reset();
  codeWasConsumedElsewhere_ = false;
  refresh();
  setFocusTo(Field::email);
}

void MacSignInView::useDifferentEmail() {
  continued_ = false;
  passwordEdit_->clear();
  refresh();
  setFocusTo(Field::email);
}

void MacSignInView::createAccountByCode() {
  if (!SignInRules::hasAtSign(SignInRules::requestEmail(emailEdit_->text().toStdString()))) {
    setError(std::string(SignInRules::typeEmailFirst));
    setFocusTo(Field::email);
    return;
  }
  QTimer::singleShot(0, this, [this] { sendCode(); });
}

void MacSignInView::continueWithEmail() {
  if (busy_ || !SignInRules::hasAtSign(emailEdit_->text().toStdString())) return;
  continued_ = true;
  error_.reset();
  refresh();
  setFocusTo(Field::password);
}

void MacSignInView::focusPassword() { setFocusTo(Field::password); }

// ---- Provider sign-ins

std::uint64_t MacSignInView::beginBrowserWait(const std::string& label) {
  browserAttempt_ = ++browserSerial_;
  watchBrowser(browserAttempt_, label);
  return browserAttempt_;
}

bool MacSignInView::beginProviderAction(std::optional<std::string> browser, int counter) {
  if (busy_) return false;
  busy_ = true;
  error_.reset();
  codeWasConsumedElsewhere_ = false;
  if (browser) waitingForBrowser_ = std::move(browser);
  refresh();
  bump(counter);
  return true;
}

void MacSignInView::startHalvornBrowser() {
  if (beginProviderAction("Halvorn", static_cast<int>(UsageCounter::signinHalvornStarted))) signInWithHalvorn();
}

QCoro::Task<> MacSignInView::signInWithHalvorn() {
  QPointer<MacSignInView> self = this;
  QPointer<AppModel> model = &model_;
  std::exception_ptr failure;
  std::optional<AuthSession> session;
  try {
    std::string verifier = HalvornSignIn::randomToken(HalvornSignIn::verifierBytes);
    std::string state = HalvornSignIn::randomToken(HalvornSignIn::stateBytes);
    WLKeyring::Env env = standardKeyringEnv();
    std::string authorize =
        HalvornSignIn::authorizeURL(env.accountOrigin, state, HalvornSignIn::codeChallenge(verifier)).text();
    beginBrowserWait("Halvorn");
    AccountBrowserSignIn::Attempt attempt = AccountBrowserSignIn::shared().start(state, authorize);
    QFuture<std::string> future = attempt.code;
    std::string code = co_await future;
    if (!self) co_return;
    auto trade = startOnNetwork([env, code, verifier] {
      std::string token = HalvornSignIn::exchange(env.accountOrigin, code, verifier);
      WLKeyring::save(WLKeyring::sharedItem(), token, [](const std::string& line) { diag(line); });
      return WLKeyring::webHandoff(env, token);
    });
    auto traded = co_await trade;
    session = traded.value;  // none on failure
    failure = traded.error;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self || !model) co_return;
  browserAttempt_ = 0;
  waitingForBrowser_.reset();
  finishMakerSignIn(session, failure);
}

namespace {

bool isCancel(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const SignInCancelled&) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace

void MacSignInView::recordSignInFailure(std::exception_ptr failure) {
  AppModel::recordFailure(FailureFeature::signin, std::nullopt, errorIdentity(failure), "signin_failed", std::nullopt,
                          1, model_.now());
}

void MacSignInView::finishMakerSignIn(const std::optional<AuthSession>& session, std::exception_ptr failure) {
  busy_ = false;
  if (session) {
    model_.adopt(*session, false);  // replaces this view
    return;
  }
  if (!isCancel(failure)) {
    recordSignInFailure(failure);
    error_ = PlainError::message(failure);
  }
  refresh();
  if (error_) focusAfterFailure();
}

void MacSignInView::watchBrowser(std::uint64_t attempt, std::string label) {
  // Keyed by the attempt: a finished attempt's timer never ends a newer one.
  QTimer::singleShot(browserPatience_, this, [this, attempt, label] {
    if (browserAttempt_ != attempt || waitingForBrowser_ != label) return;
    GoogleSignIn::shared().cancelPendingAttempt();
    AccountBrowserSignIn::shared().cancelPending();
    error_ = SignInRules::browserTimedOut(label);
    refresh();
  });
}

void MacSignInView::cancelBrowserWait() {
  GoogleSignIn::shared().cancelPendingAttempt();
  AccountBrowserSignIn::shared().cancelPending();
}

void MacSignInView::startPasskey() {
  if (beginProviderAction(std::nullopt, static_cast<int>(UsageCounter::signinPasskeyStarted))) signInWithPasskey();
}

QCoro::Task<> MacSignInView::signInWithPasskey() {
  QPointer<MacSignInView> self = this;
  WLKeyring::Env env = standardKeyringEnv();
  std::shared_ptr<PasskeyAuthenticator> authenticator = authenticator_;
  auto run = startOnNetwork([env, authenticator] {
    auto log = [](const std::string& line) { diag(line); };
    std::string token = HalvornPasskey::keyringToken(env.accountOrigin, *authenticator, log);
    WLKeyring::save(WLKeyring::sharedItem(), token, log);
    return WLKeyring::webHandoff(env, token);
  });
  auto result = co_await run;
  if (!self) co_return;
  finishMakerSignIn(result.value, result.error);
}

void MacSignInView::startGoogle() {
  if (beginProviderAction("Google", static_cast<int>(UsageCounter::signinGoogleStarted))) signInWithGoogle();
}

QCoro::Task<> MacSignInView::signInWithGoogle() {
  QPointer<MacSignInView> self = this;
  std::exception_ptr failure;
  std::optional<std::string> idToken;
  try {
    const GoogleOAuth::Config config = GoogleOAuth::standardConfig();
    std::string verifier = HalvornSignIn::randomToken(GoogleOAuth::verifierBytes);
    beginBrowserWait("Google");
    GoogleSignIn::Attempt attempt = GoogleSignIn::shared().start(config, verifier);
    QFuture<std::string> future = attempt.code;
    std::string code = co_await future;
    if (!self) co_return;
    auto trade = startOnNetwork([config, redirect = attempt.redirect, code, verifier] {
      return GoogleOAuth::exchangeCode(config, redirect, code, verifier);
    });
    auto traded = co_await trade;
    idToken = traded.value;  // none on failure
    failure = traded.error;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  browserAttempt_ = 0;
  waitingForBrowser_.reset();  // the browser part is over
  if (!idToken) {
    busy_ = false;
    if (!isCancel(failure)) {
      recordSignInFailure(failure);
      error_ = PlainError::message(failure) + std::string(SignInRules::googleAlternative);
    }
    refresh();
    if (error_) focusAfterFailure();
    co_return;
  }
  refresh();
  auto sso = finishSSO("google", *idToken, "Google account");
  co_await sso;
  if (!self) co_return;
  busy_ = false;
  refresh();
  if (error_) focusAfterFailure();
}

QCoro::Task<> MacSignInView::finishSSO(std::string provider, std::string idToken, std::string label) {
  QPointer<MacSignInView> self = this;
  auto signIn = apiSignIn([provider, idToken](const WLClient& client) { return client.signInSSO(provider, idToken); });
  ApiFailure failure = co_await signIn;
  if (!self || !failure.error) co_return;
  recordSignInFailure(failure.error);
  if (std::optional<std::string> notLinked = SignInRules::notLinked(failure.error, label)) {
    bump(static_cast<int>(UsageCounter::signinNotLinked));
    error_ = *notLinked;
  } else {
    error_ = PlainError::message(failure.error);
  }
}

QCoro::Task<MacSignInView::ApiFailure> MacSignInView::apiSignIn(std::function<AuthSession(const WLClient&)> call) {
  QPointer<MacSignInView> self = this;
  QPointer<AppModel> model = &model_;
  Url base = model_.services().apiBase.value_or(ServiceOrigins::apiBase());
  auto run = startOnNetwork([base, call] { return call(WLClient(base, std::nullopt)); });
  auto result = co_await run;
  if (!self || !model) co_return ApiFailure{};
  if (!result.ok()) co_return ApiFailure{result.error};
  busy_ = false;
  model->adopt(*result.value, false);  // replaces this view
  co_return ApiFailure{};
}

}  // namespace wendlow
