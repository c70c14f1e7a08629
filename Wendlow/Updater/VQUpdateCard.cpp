#include "WendlowKit/Coding/Json.h"

#include "Wendlow/Updater/VQUpdateCard.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "VUZavoVid/Accessibility.h"
#include "Wendlow/Theme/AppIcon.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "WendlowKit/Platform/UrlOpener.h"
#include "WendlowKit/Update/UpdateRules.h"

namespace wendlow {
namespace {

// Sizes in the app's points, one device-independent pixel each, scaled with the desktop's text size like
// every other view's. Half points fall on the pixel below: the body's 12.5 is drawn at 12, the size of
// its link, and the switch's 11.5 at 11.
QFont cardFont(const QWidget* widget, qreal points, QFont::Weight weight = QFont::Normal) {
  return WLScaledFont{std::floor(points), WLScaledFont::TextStyle::body, weight}.font(widget);
}

QLabel* plainLabel(const QString& text, QWidget* parent, qreal points, QFont::Weight weight = QFont::Normal) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(cardFont(parent, points, weight));
  return label;
}

// "See what's new": a link in the accent, its text alone.
QPushButton* linkButton(const QString& url, QWidget* parent) {
  auto* link = new LinkButton(QStringLiteral("See what's new"), AppPalette::accent(), parent);
  link->setObjectName(QStringLiteral("notes"));
  link->setFont(cardFont(parent, 12));
  QObject::connect(link, &QPushButton::clicked, parent, [url] { UrlOpener::open(url.toStdString()); });
  return link;
}

/// Sets the secondary ink, from `w`'s palette as it is now, as the text colour of each widget.
void applySecondaryInk(const QWidget* w, std::initializer_list<QWidget*> widgets) {
  QColor ink = VQUpdateCardPanel::secondaryInk(w->palette());
  for (QWidget* widget : widgets) {
    if (!widget) continue;
    QPalette p = widget->palette();
    for (auto role : {QPalette::WindowText, QPalette::ButtonText}) p.setColor(role, ink);
    widget->setPalette(p);
  }
}

/// The application's icon: the one the app set for its windows, else the desktop theme's icon named
/// after the app's desktop entry, else the app's own drawing (a run from the build tree has no
/// installed icon).
QIcon applicationIcon() {
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull() && !QGuiApplication::desktopFileName().isEmpty())
    icon = QIcon::fromTheme(QGuiApplication::desktopFileName());
  if (icon.isNull()) icon = appIcon();
  return icon;
}

}  // namespace

QColor VQUpdateCardPanel::secondaryInk(const QPalette& palette) {
  QColor window = palette.color(QPalette::Window);
  return window.lightnessF() < 0.5 ? QColor::fromRgbF(1, 1, 1, 0.68f) : QColor::fromRgbF(0, 0, 0, 0.66f);
}

QColor VQUpdatePrimaryButtonStyle::contrastingFill(const QColor& fill) {
  QColor rgb = fill.toRgb();
  if (!rgb.isValid()) return fill;
  auto out = UpdateRules::contrastingFill({rgb.redF(), rgb.greenF(), rgb.blueF()});
  return QColor::fromRgbF(static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2]),
                          rgb.alphaF());
}

void VQUpdatePrimaryButtonStyle::apply(QPushButton* button, const QColor& fill) {
  QColor c = contrastingFill(fill);
  QColor pressed = c;
  pressed.setAlphaF(0.8f);
  button->setFont(cardFont(button, 13, QFont::DemiBold));
  button->setStyleSheet(QStringLiteral("QPushButton { color: white; padding: 7px 18px; "
                                       "border-radius: 14px; border: none; background: %1; }"
                                       "QPushButton:pressed { background: %2; }")
                            .arg(c.name(QColor::HexArgb), pressed.name(QColor::HexArgb)));
}

VQUpdateCardPanel::VQUpdateCardPanel(const VQUpdateCardContent& c, QWidget* parent)
    // No frame of the window manager's, so no title bar buttons and no edges to resize by: Escape,
    // Ctrl+W and the card's buttons close it, and it is moved by dragging its background.
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("VQUpdateCard"));
  // On a host window, the card takes that window's palette, now and at every appearance change.
  setAttribute(Qt::WA_WindowPropagation);
  if (parent) setParent(parent, windowFlags());
  // Read as its news: the title names the dialog, the body describes it.
  const QString news = c.appName + QStringLiteral(" ") + c.version + QStringLiteral(" is ready");
  setWindowTitle(news);
  auto* stack = new QVBoxLayout(this);
  stack->setSpacing(14);
  stack->setContentsMargins(32, 28, 32, 24);
  QIcon icon = applicationIcon();
  if (!icon.isNull()) {
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("icon"));
    image->setPixmap(icon.pixmap(64, 64));
    image->setAlignment(Qt::AlignHCenter);
    // The app's mark, for the eye: the title already says whose news it is.
    vuzavovid::vqHideFromAccessibility(image);
    stack->addWidget(image);
  }
  auto* title = plainLabel(news, this, 20, QFont::DemiBold);
  title->setObjectName(QStringLiteral("title"));
  title->setAlignment(Qt::AlignHCenter);
  stack->addWidget(title);
  auto* body = plainLabel(
      c.notes.value_or(QStringLiteral("Downloaded and verified in the background. One quick relaunch finishes it.")),
      this, 12.5);
  body->setObjectName(QStringLiteral("body"));
  body->setAlignment(Qt::AlignHCenter);
  body_ = body;
  setAccessibleDescription(body->text());
  // The notes scroll where the screen is too short for all of them; elsewhere the scroll view is not seen. Where
  // they scroll, the keyboard reaches them too (`fitContent`).
  notes_ = new QScrollArea(this);
  notes_->setObjectName(QStringLiteral("notesScroll"));
  notes_->setAccessibleName(QStringLiteral("Release notes"));
  notes_->setFrameShape(QFrame::NoFrame);
  notes_->setWidgetResizable(true);
  notes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  notes_->setFocusPolicy(Qt::NoFocus);
  notes_->setAutoFillBackground(false);
  notes_->viewport()->setAutoFillBackground(false);
  notes_->setWidget(body);
  stack->addWidget(notes_);
  if (c.notesURL) stack->addWidget(linkButton(*c.notesURL, this), 0, Qt::AlignHCenter);
  auto* silent = new QCheckBox(QStringLiteral("From now on, update silently even while I'm working"), this);
  silent->setObjectName(QStringLiteral("silent"));
  silent->setFont(cardFont(this, 11.5));
  silent->setChecked(c.silentFromNowOn);
  silent_ = silent;
  connect(silent, &QCheckBox::toggled, this, [this](bool on) {
    if (onSilentChanged) onSilentChanged(on);
  });
  stack->addWidget(silent, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  row->addStretch();
  if (!c.critical) {
    auto* later = new QPushButton(QStringLiteral("Later"), this);
    later->setObjectName(QStringLiteral("later"));
    later->setAutoDefault(false);
    // A bordered button of the large size, as tall as "Update Now" beside it.
    later->setFont(cardFont(this, 13));
    makeBorderedButton(later, false, QMargins(18, 7, 18, 7));
    connect(later, &QPushButton::clicked, this, [this] {
      if (onLater) onLater();
    });
    row->addWidget(later);
    // The focus starts on the first action, as a person meets the card.
    later->setFocus();
  }
  auto* now = new QPushButton(QStringLiteral("Update Now"), this);
  now->setObjectName(QStringLiteral("updateNow"));
  now->setDefault(true);
  VQUpdatePrimaryButtonStyle::apply(now, c.accent);
  connect(now, &QPushButton::clicked, this, [this] {
    if (onUpdateNow) onUpdateNow();
  });
  row->addWidget(now);
  if (c.critical) now->setFocus();
  row->addStretch();
  stack->addSpacing(2);
  stack->addLayout(row);
  applySecondaryInk(this, {body_, silent_});
  fitContent();
}

void VQUpdateCardPanel::fitContent() {
  // 380 wide, as high as its content at that width, and neither wider nor higher; on a screen too short for that,
  // as high as the screen's area less 20 above and below, the notes scrolling in what is left for them (at least
  // three lines).
  const QMargins margins = layout()->contentsMargins();
  const int inner = cardWidth - margins.left() - margins.right();
  const int notes = body_->heightForWidth(inner);
  notes_->setFixedHeight(notes);
  const int natural = layout()->totalHeightForWidth(cardWidth);
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  const int room = screen ? screen->availableGeometry().height() - 2 * 20 : natural;
  if (natural > room) {
    const int least = std::min(notes, 3 * body_->fontMetrics().lineSpacing());
    notes_->setFixedHeight(std::max(least, notes - (natural - room)));
  }
  // Notes cut short are a stop of Tab, where the arrows and Page Up and Down scroll them; whole, they are not.
  notes_->setFocusPolicy(notes_->maximumHeight() < notes ? Qt::StrongFocus : Qt::NoFocus);
  setFixedSize(cardWidth, layout()->totalHeightForWidth(cardWidth));
}

void VQUpdateCardPanel::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // The card's edge, where a frame would be: a hairline of the ink over the window colour.
  QPainter painter(this);
  QColor edge = palette().color(QPalette::WindowText);
  edge.setAlphaF(0.18f);
  painter.setPen(QPen(edge, 1));
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void VQUpdateCardPanel::mousePressEvent(QMouseEvent* event) {
  // Without a title bar, the background moves the card.
  if (event->button() == Qt::LeftButton && windowHandle() && windowHandle()->startSystemMove()) {
    event->accept();
    return;
  }
  QDialog::mousePressEvent(event);
}

void VQUpdateCardPanel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) applySecondaryInk(this, {body_, silent_});
  QDialog::changeEvent(event);
}

bool VQUpdateCardPanel::runDismiss() {
  if (!onDismiss) return false;
  auto dismiss = std::move(onDismiss);
  onDismiss = nullptr;  // at most once
  dismiss();
  return true;
}

void VQUpdateCardPanel::keyPressEvent(QKeyEvent* event) {
  bool closeKey = event->key() == Qt::Key_Escape || event->matches(QKeySequence::Close);
  if (closeKey && runDismiss()) return;
  // Page Up and Down scroll notes cut short wherever the focus is on the card.
  const bool pageKey = event->matches(QKeySequence::MoveToNextPage) || event->matches(QKeySequence::MoveToPreviousPage);
  if (pageKey && notes_->focusPolicy() != Qt::NoFocus) {
    QCoreApplication::sendEvent(notes_, event);
    return;
  }
  QDialog::keyPressEvent(event);
}

void VQUpdateCardPanel::closeEvent(QCloseEvent* event) {
  runDismiss();
  QDialog::closeEvent(event);
}

VQUpdateToastView::VQUpdateToastView(const QString& appName, const QString& version,
                                     const std::optional<QString>& notesURL)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
  setObjectName(QStringLiteral("VQUpdateToast"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(10);
  row->setContentsMargins(14, 10, 14, 10);
  QIcon icon = applicationIcon();
  if (!icon.isNull()) {
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("icon"));
    image->setPixmap(icon.pixmap(22, 22));
    vuzavovid::vqHideFromAccessibility(image);
    row->addWidget(image);
  }
  auto* text = plainLabel(appName + QStringLiteral(" updated to ") + version, this, 12, QFont::Medium);
  text->setObjectName(QStringLiteral("text"));
  text->setWordWrap(false);
  row->addWidget(text);
  if (notesURL) {
    dot_ = plainLabel(QStringLiteral("\u00b7"), this, 12);
    // A separator for the eye: a screen reader would say its character.
    vuzavovid::vqHideFromAccessibility(dot_);
    row->addWidget(dot_);
    row->addWidget(linkButton(*notesURL, this));
  }
  auto* close = new QPushButton(QStringLiteral("\u2715"), this);
  close->setObjectName(QStringLiteral("close"));
  close->setFlat(true);
  close->setFont(cardFont(this, 9, QFont::DemiBold));
  close->setAccessibleName(QStringLiteral("Close"));
  close_ = close;
  connect(close, &QPushButton::clicked, this, [this] {
    if (onClose) onClose();
  });
  row->addSpacing(2);
  row->addWidget(close);
  setAutoFillBackground(true);
  applySecondaryInk(this, {dot_, close_});
  adjustSize();
}

void VQUpdateToastView::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) applySecondaryInk(this, {dot_, close_});
  QWidget::changeEvent(event);
}

void VQUpdateToastView::enterEvent(QEnterEvent* event) {
  if (onHover) onHover(true);
  QWidget::enterEvent(event);
}

void VQUpdateToastView::leaveEvent(QEvent* event) {
  if (onHover) onHover(false);
  QWidget::leaveEvent(event);
}

}  // namespace wendlow
