#include "Wendlow/Feedback/FeedbackView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

#include "VUZavoVid/FocusInView.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Theme/LiveTint.h"
#include "Wendlow/Theme/SymbolView.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Coding/Uuid.h"
#include "WendlowKit/Feedback/FeedbackReport.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {
namespace {

QString trimmed(const QString& s) {
  return QString::fromStdString(std::string(text::trimWhitespaceAndNewlines(s.toStdString())));
}

// The hub's gold, and the near-black ink drawn on it.
const QColor gold = QColor::fromRgbF(0.784f, 0.659f, 0.447f);
const QColor inkOnGold = QColor(0x1F, 0x1B, 0x16);

QColor withAlpha(QColor c, qreal alpha) {
  c.setAlphaF(float(c.alphaF() * alpha));
  return c;
}

// The text styles the composer is drawn in, at the system's sizes for them, in the app's points.
using Style = WLScaledFont::TextStyle;
const WLScaledFont titleFont{15, Style::title3, QFont::DemiBold};
const WLScaledFont thanksFont{17, Style::title2, QFont::Bold};
const WLScaledFont bodyFont{13, Style::body};
const WLScaledFont bodyBoldFont{13, Style::body, QFont::DemiBold};
const WLScaledFont subheadlineFont{11, Style::subheadline};
const WLScaledFont subheadlineMediumFont{11, Style::subheadline, QFont::Medium};
const WLScaledFont footnoteFont{10, Style::footnote};
const WLScaledFont captionFont{10, Style::caption};
const WLScaledFont codeFont{15, Style::title3, QFont::Bold, WLScaledFont::Design::monospaced};

// The sizes of the symbols drawn beside text of a style.
constexpr int closeSymbolSize = 20;
constexpr int footnoteSymbolSize = 12;
constexpr int calloutSymbolSize = 14;

// A symbol as an icon, drawn for both pixel ratios in one colour.
QIcon symbolIcon(const QString& name, int size, const QColor& color) {
  QIcon icon;
  for (qreal ratio : {1.0, 2.0}) icon.addPixmap(vuzavovid::vqSymbolPixmap(name, size, color, ratio));
  return icon;
}

// Where "How it works" leads: the maker's page on its store credit.
constexpr const char* storeCreditPage = "https://halvornstudios.com/cash";

QLabel* textLabel(const QString& text, const WLScaledFont& font, QWidget* parent) {
  QLabel* label = wrappedLabel(text, parent);
  font.apply(label);
  return label;
}

void drawFocusRing(QWidget* widget, QPainter& p) {
  if (!widget->hasFocus()) return;
  QStyleOptionFocusRect ring;
  ring.initFrom(widget);
  ring.backgroundColor = widget->palette().color(QPalette::Window);
  widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &p, widget);
}

}  // namespace

namespace {

// The system's control background, on which fields and chips sit.
QColor controlGround(const QWidget* w) { return AppPalette::card().resolve(w); }
// The primary ink at a share of its strength: the fields' edges.
RoundedPanel::Colour inkAt(qreal share) {
  return [share](const QWidget* w) { return withAlpha(AppPalette::ink().resolve(w), share); };
}

// A chip: a 40-point disc (gold when selected, a gold wash otherwise) with the intent's symbol, and the caption
// under it, in a field box that takes a gold edge when selected.
class FeedbackChip : public QToolButton {
 public:
  FeedbackChip(FeedbackIntent intent, QWidget* parent) : QToolButton(parent), intent_(intent) {
    setCheckable(true);
    setAutoExclusive(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(captionFontFor(true));
    return {std::max(fm.horizontalAdvance(text()) + 2 * padding, 72), padding + disc + spacing + fm.height() + padding};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const bool selected = isChecked();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal edge = selected ? 1.5 : 1.0;
    const QRectF box = QRectF(rect()).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    p.setPen(QPen(selected ? withAlpha(gold, 0.7) : inkAt(0.06)(this), edge));
    p.setBrush(controlGround(this));
    p.drawRoundedRect(box, 14 - edge / 2, 14 - edge / 2);
    const QRectF circle((width() - disc) / 2.0, padding, disc, disc);
    p.setPen(Qt::NoPen);
    p.setBrush(selected ? gold : withAlpha(gold, 0.12));
    p.drawEllipse(circle);
    static const char* const symbols[] = {"lightbulb.fill", "ladybug.fill", "text.bubble.fill"};
    const QPixmap symbol = vuzavovid::vqSymbolPixmap(symbols[static_cast<int>(intent_)], 18,
                                                     selected ? inkOnGold : gold, devicePixelRatioF());
    p.drawPixmap(QRectF(circle.center().x() - 9, circle.center().y() - 9, 18, 18), symbol, QRectF());
    const QFont font = captionFontFor(selected);
    p.setFont(font);
    p.setPen((selected ? AppPalette::ink() : AppPalette::inkSecondary()).resolve(this));
    const QFontMetrics fm(font);
    p.drawText(QRect(0, padding + disc + spacing, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, text());
    drawFocusRing(this, p);
  }

 private:
  static constexpr int padding = 12, disc = 40, spacing = 7;
  QFont captionFontFor(bool selected) const {
    return WLScaledFont{10, Style::footnote, selected ? QFont::DemiBold : QFont::Normal}.font(this);
  }
  FeedbackIntent intent_;
};

// The composer's prominent button: gold, as wide as it is given, its label in the ink on gold; a spinner before
// the label while busy.
class FeedbackGoldButton : public QPushButton {
 public:
  FeedbackGoldButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    bodyBoldFont.apply(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    spinner_ = new ActivitySpinner({inkOnGold, inkOnGold}, 12, this);
    spinner_->hide();
  }
  void setBusy(bool busy) {
    spinner_->setVisible(busy);
    placeSpinner();
    update();
  }
  bool busy() const { return !spinner_->isHidden(); }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text()) + 48, fm.height() + 2 * 4 + 2 * 7};
  }
  QSize minimumSizeHint() const override { return {std::min(sizeHint().width(), 120), sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = isDown() ? gold.darker(112) : gold;
    QColor ink = inkOnGold;
    if (!isEnabled()) {
      fill = withAlpha(fill, 0.45);
      ink = withAlpha(ink, 0.5);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setFont(font());
    p.setPen(ink);
    p.drawText(labelRect(), Qt::AlignCenter | Qt::TextSingleLine, text());
    drawFocusRing(this, p);
  }
  void resizeEvent(QResizeEvent* event) override {
    QPushButton::resizeEvent(event);
    placeSpinner();
  }

 private:
  // The label, moved right by half the spinner and its gap while the spinner shows, so the two centre together.
  QRect labelRect() const { return busy() ? rect().adjusted(spinnerRoom, 0, 0, 0) : rect(); }
  void placeSpinner() {
    const QFontMetrics fm(font());
    const int labelWidth = fm.horizontalAdvance(text());
    const int left = (width() - labelWidth - spinnerRoom) / 2;
    spinner_->setGeometry(left, (height() - 12) / 2, 12, 12);
  }
  static constexpr int spinnerRoom = 12 + 8;
  ActivitySpinner* spinner_;
};

// The reference code on a capsule, the copy symbol 8 after it; the capsule is the button.
class FeedbackCodeBadge : public QPushButton {
 public:
  explicit FeedbackCodeBadge(QWidget* parent) : QPushButton(parent) {
    codeFont.apply(this);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(footnoteSymbolSize, footnoteSymbolSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    return {padX + fm.horizontalAdvance(text()) + gap + iconSize().width() + padX,
            padY + std::max(fm.height(), iconSize().height()) + padY};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(inkAt(0.08)(this), 1));
    p.setBrush(isDown() ? AppPalette::well().resolve(this) : controlGround(this));
    p.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    const int contentWidth = textWidth + gap + iconSize().width();
    const int left = (width() - contentWidth) / 2;
    p.setFont(font());
    p.setPen(AppPalette::ink().resolve(this));
    p.drawText(QRect(left, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    const QRect iconRect(left + textWidth + gap, (height() - iconSize().height()) / 2, iconSize().width(),
                         iconSize().height());
    icon().paint(&p, iconRect);
    drawFocusRing(this, p);
  }

 private:
  static constexpr int padX = 18, padY = 10, gap = 8;
};

// A wrapped label that asks for the width of its text on one line: it wraps only where its row is narrower.
class OneLineFirstLabel : public QLabel {
 public:
  OneLineFirstLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
  }
  QSize sizeHint() const override {
    const QMargins m = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 1;
    return {width, heightForWidth(width)};
  }
};

// The footer's ground, with the divider along its top.
class FeedbackFooter : public QWidget {
 public:
  explicit FeedbackFooter(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), AppPalette::bg().resolve(this));
    p.fillRect(QRectF(0, 0, width(), 1), withAlpha(AppPalette::hairline().resolve(this), 0.5));
  }
};

// The snapshot's thumbnail: filled into 40 by 40 and clipped to a rounded square.
QPixmap thumbnailOf(const QPixmap& picture, qreal ratio) {
  QPixmap thumb(QSize(40, 40) * ratio);
  thumb.setDevicePixelRatio(ratio);
  thumb.fill(Qt::transparent);
  QPainter p(&thumb);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, 40, 40), 9, 9);
  p.setClipPath(clip);
  const QPixmap scaled =
      picture.scaled(QSize(40, 40) * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const QSizeF shown = QSizeF(scaled.size()) / ratio;
  p.drawPixmap(QRectF((40 - shown.width()) / 2, (40 - shown.height()) / 2, shown.width(), shown.height()), scaled,
               QRectF());
  return thumb;
}

}  // namespace

// The thank-you card's seal: a gold wash disc with the seal symbol, grown from 0.4 to full size while it fades in.
class FeedbackSeal : public QWidget {
 public:
  explicit FeedbackSeal(QWidget* parent) : QWidget(parent) {
    setObjectName("feedback.seal");
    // The disc is 96 across; the spring overshoots it by up to a tenth, so the widget leaves room round it.
    setFixedSize(96 + 2 * overshoot, 96 + 2 * overshoot);
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(450);
    animation_.setEasingCurve(QEasingCurve::OutBack);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      progress_ = v.toReal();
      update();
    });
  }
  void reveal() {
    if (revealed_) return;
    revealed_ = true;
    animation_.start();
  }
  qreal progress() const { return progress_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (progress_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(std::clamp(progress_, 0.0, 1.0));
    const qreal scale = 0.4 + 0.6 * progress_;
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(gold, 0.12));
    p.drawEllipse(QRectF(-48, -48, 96, 96));
    p.drawPixmap(QRectF(-23, -23, 46, 46),
                 vuzavovid::vqSymbolPixmap("checkmark.seal.fill", 46, gold, devicePixelRatioF() * std::max(scale, 1.0)),
                 QRectF());
  }

 private:
  static constexpr int overshoot = 10;
  QVariantAnimation animation_;
  qreal progress_ = 0;
  bool revealed_ = false;
};

FeedbackIntentTexts FeedbackIntentTexts::of(FeedbackIntent intent) {
  switch (intent) {
    case FeedbackIntent::idea:
      return {"Idea",
              "Share an idea",
              "What would make this better for you?",
              "Email (for a reply, and your reward)",
              "Add a line about your idea, then Send.",
              "idea",
              true};
    case FeedbackIntent::bug:
      return {"Bug",
              "Report a bug",
              "What went wrong? What did you expect to happen instead?",
              "Email (for a reply, and your reward)",
              "Add a line about what went wrong, then Send.",
              "report",
              true};
    case FeedbackIntent::praise:
      return {"Feedback",
              "Send feedback",
              "What's on your mind? We read every word.",
              "Email (optional, if you'd like a reply)",
              "Add a line, then Send.",
              "feedback",
              false};
  }
  return of(FeedbackIntent::idea);
}

QToolButton* FeedbackView::makeCloseButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName("feedback.close");
  button->setAccessibleName("Close");
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setIconSize(QSize(closeSymbolSize, closeSymbolSize));
  followAppearance(button, [button] {
    button->setIcon(symbolIcon("xmark.circle.fill", closeSymbolSize, AppPalette::inkSecondary().resolve(button)));
  });
  connect(button, &QToolButton::clicked, this, [this] { close(); });
  return button;
}

FeedbackView::FeedbackView(FeedbackIntent intent, std::optional<QByteArray> screenshot, QString contact,
                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      intent_(intent),
      screenshot_(std::move(screenshot)),
      onClose_(std::move(onClose)),
      clientReportID_(randomUuid()) {
  // 460 wide. No height of its own to keep: on a screen too short for the window's 560, the form scrolls between
  // the header and the footer, and Send stays in the window.
  setMinimumWidth(460);
  // The composer's ground, under the fields and chips of the control colour.
  setAutoFillBackground(true);
  tintRole(this, QPalette::Window, AppPalette::canvas());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);

  // The composer: the header, the form in a vertical scroll view, and the footer with Send.
  auto* composer = new QWidget(pages_);
  auto* composerLayout = new QVBoxLayout(composer);
  composerLayout->setContentsMargins(0, 0, 0, 0);
  composerLayout->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(20, 18, 20, 12);
  header->setSpacing(12);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(3);
  auto* title = textLabel("Make " + QString::fromStdString(Feedback::appName()) + " better", titleFont, composer);
  title->setObjectName("feedback.title");
  titles->addWidget(title);
  auto* subtitle = textLabel("Goes straight to the people who build it.", subheadlineFont, composer);
  tintRole(subtitle, QPalette::WindowText, AppPalette::inkSecondary());
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  header->addSpacing(8);
  header->addWidget(makeCloseButton(composer), 0, Qt::AlignTop);
  composerLayout->addLayout(header);

  scroll_ = new QScrollArea(composer);
  scroll_->setObjectName("feedback.scroll");
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Tab goes from field to field; the scroll view itself is no stop (it follows the focus into view).
  scroll_->setFocusPolicy(Qt::NoFocus);
  vuzavovid::vqKeepFocusInView(scroll_);
  auto* form = new QWidget;
  form->setObjectName("feedback.form");
  auto* col = new QVBoxLayout(form);
  col->setContentsMargins(formMargin, 4, formMargin, 12);
  // The scroll bar, when it shows, lies in the form's right margin: the rows keep their width.
  scroll_->verticalScrollBar()->installEventFilter(this);
  col->setSpacing(14);

  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(10);
  for (FeedbackIntent each : {FeedbackIntent::idea, FeedbackIntent::bug, FeedbackIntent::praise}) {
    auto* chip = new FeedbackChip(each, form);
    chip->setText(FeedbackIntentTexts::of(each).caption);
    chip->setAccessibleName(FeedbackIntentTexts::of(each).accessibleName);
    chip->setObjectName(QString("chip:") + QString::fromUtf8(rawValue(each).data(), int(rawValue(each).size())));
    connect(chip, &QToolButton::clicked, this, [this, each] { selectIntent(each); });
    chips_[static_cast<int>(each)] = chip;
    chipRow->addWidget(chip, 1);
  }
  col->addLayout(chipRow);

  // The message box: the editor on a field box that takes a gold edge while the editor has focus.
  messageBox_ = new RoundedPanel(14, controlGround, form);
  messageBox_->setObjectName("feedback.message");
  messageBox_->setEdge(inkAt(0.06), 1);
  auto* messageLayout = new QVBoxLayout(messageBox_);
  // The editor keeps a margin of 4 round its text: 12 and 8 in all.
  messageLayout->setContentsMargins(8, 4, 8, 4);
  message_ = new QPlainTextEdit(messageBox_);
  // No label over it: named by what its placeholder asks for, which is its description (an editor of many lines
  // does not offer its placeholder to assistive tools by itself).
  message_->setAccessibleName("Message");
  message_->setFrameShape(QFrame::NoFrame);
  // 120 high with the box's margins; a longer message scrolls inside the editor, the form keeps its rows in view.
  message_->setFixedHeight(120 - 8);
  message_->setTabChangesFocus(true);
  bodyFont.apply(message_);
  message_->viewport()->setAutoFillBackground(false);
  message_->setAutoFillBackground(false);
  {
    QPalette clear = message_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    message_->setPalette(clear);
  }
  message_->installEventFilter(this);
  messageBox_->onClick = [this] { message_->setFocus(Qt::MouseFocusReason); };
  connect(message_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
  messageLayout->addWidget(message_);
  col->addWidget(messageBox_);

  // The snapshot row: the thumbnail, what it is, and the switch whose label only accessibility reads.
  attach_ = new QCheckBox(form);
  attach_->setObjectName("feedback.attach");
  attach_->setAccessibleName("Attach snapshot");
  attach_->setChecked(true);
  {
    QPalette tint = attach_->palette();
    tint.setColor(QPalette::Highlight, gold);
    tint.setColor(QPalette::HighlightedText, inkOnGold);
    attach_->setPalette(tint);
  }
  if (screenshot_) {
    auto* row = new RoundedPanel(14, controlGround, form);
    row->setObjectName("feedback.snapshot");
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(12, 12, 12, 12);
    rowLayout->setSpacing(12);
    QPixmap picture;
    if (picture.loadFromData(*screenshot_)) {
      auto* image = new QLabel(row);
      image->setObjectName("feedback.snapshot.thumbnail");
      image->setAccessibleName("Snapshot of this screen");
      image->setPixmap(thumbnailOf(picture, std::max<qreal>(2.0, devicePixelRatioF())));
      image->setFixedSize(40, 40);
      rowLayout->addWidget(image, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel("Attach a snapshot of this screen", subheadlineMediumFont, row));
    auto* helps = textLabel("Helps us see exactly what you saw.", captionFont, row);
    tintRole(helps, QPalette::WindowText, AppPalette::inkSecondary());
    texts->addWidget(helps);
    rowLayout->addLayout(texts, 1);
    rowLayout->addSpacing(8);
    attach_->setParent(row);
    rowLayout->addWidget(attach_, 0, Qt::AlignVCenter);
    col->addWidget(row);
  } else {
    attach_->hide();
  }

  // The contact row: the envelope, then the address, in a field box.
  auto* contactBox = new RoundedPanel(14, controlGround, form);
  contactBox->setObjectName("feedback.contact");
  contactBox->setEdge(inkAt(0.06), 1);
  auto* contactRow = new QHBoxLayout(contactBox);
  contactRow->setContentsMargins(14, 13, 14, 13);
  contactRow->setSpacing(10);
  contactSymbol_ = new SymbolView("envelope", calloutSymbolSize, AppPalette::inkSecondary(), contactBox);
  contactSymbol_->setObjectName("feedback.contact.symbol");
  contactRow->addWidget(contactSymbol_, 0, Qt::AlignVCenter);
  contact_ = new QLineEdit(std::move(contact), contactBox);
  // Named by what its placeholder asks for; the placeholder stays its description.
  contact_->setAccessibleName("Email");
  contact_->setFrame(false);
  bodyFont.apply(contact_);
  {
    QPalette clear = contact_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    contact_->setPalette(clear);
  }
  contactBox->onClick = [this] { contact_->setFocus(Qt::MouseFocusReason); };
  contactRow->addWidget(contact_, 1);
  col->addWidget(contactBox);

  // The reward line: the gold dollar symbol beside the rewards copy and what the credit is.
  rewardRow_ = new QWidget(form);
  auto* rewardLayout = new QHBoxLayout(rewardRow_);
  rewardLayout->setContentsMargins(4, 0, 4, 0);
  rewardLayout->setSpacing(8);
  auto* dollar = new SymbolView("dollarsign.circle.fill", 13, {gold, gold}, rewardRow_);
  dollar->setObjectName("feedback.reward.symbol");
  rewardLayout->addWidget(dollar, 0, Qt::AlignTop);
  auto* rewardTexts = new QVBoxLayout;
  rewardTexts->setSpacing(3);
  reward_ = textLabel({}, footnoteFont, rewardRow_);
  tintRole(reward_, QPalette::WindowText, AppPalette::inkSecondary());
  rewardTexts->addWidget(reward_);
  // What the credit is, then the gold link to how it works: a link button of its own, one Tab stop read as what it
  // does (a link inside a label is two stops, the label and then its link, read alike).
  credit_ = textLabel(QString("It is store credit, good toward anything Halvorn sells."), footnoteFont, rewardRow_);
  credit_->setObjectName("feedback.reward.credit");
  tintRole(credit_, QPalette::WindowText, AppPalette::inkSecondary());
  rewardTexts->addWidget(credit_);
  // The gold, deepened in Daylight to read at 4.5:1 on the composer's light ground.
  creditLink_ = new LinkButton(QString("How it works"), {QColor("#86652A"), gold}, rewardRow_);
  creditLink_->setObjectName("feedback.reward.link");
  footnoteFont.apply(creditLink_);
  creditLink_->setToolTip(QString::fromLatin1(storeCreditPage));
  creditLink_->setAccessibleDescription(QString("Opens in your browser"));
  connect(creditLink_, &QPushButton::clicked, this, [] { UrlOpener::open(storeCreditPage); });
  rewardTexts->addWidget(creditLink_, 0, Qt::AlignLeft);
  rewardLayout->addLayout(rewardTexts, 1);
  col->addWidget(rewardRow_);

  // The error row: the Wi-Fi warning symbol and the sentence, on a wash of the warning colour.
  auto* errorRow = new RoundedPanel(
      12, [](const QWidget* w) { return withAlpha(AppPalette::warning().resolve(w), 0.12); }, form);
  errorRow_ = errorRow;
  errorRow_->setObjectName("feedback.error");
  auto* errorLayout = new QHBoxLayout(errorRow_);
  errorLayout->setContentsMargins(12, 12, 12, 12);
  errorLayout->setSpacing(8);
  auto* wifi = new SymbolView("wifi.exclamationmark", footnoteSymbolSize, AppPalette::warning(), errorRow_);
  wifi->setObjectName("feedback.error.symbol");
  errorLayout->addWidget(wifi, 0, Qt::AlignVCenter);
  error_ = textLabel({}, footnoteFont, errorRow_);
  error_->setObjectName("feedback.error.text");
  errorLayout->addWidget(error_, 1);
  errorRow_->hide();
  col->addWidget(errorRow_);
  col->addStretch(1);
  scroll_->setWidget(form);
  composerLayout->addWidget(scroll_, 1);

  // The footer: the divider, then Send and, while there is nothing to send, the hint.
  auto* footer = new FeedbackFooter(composer);
  footer->setObjectName("feedback.footer");
  auto* footerLayout = new QVBoxLayout(footer);
  footerLayout->setContentsMargins(20, 12, 20, 12);
  footerLayout->setSpacing(6);
  sendButton_ = new FeedbackGoldButton("Send", footer);
  sendButton_->setObjectName("feedback.send");
  sendButton_->setDefault(true);
  connect(sendButton_, &QPushButton::clicked, this, [this] { send(); });
  footerLayout->addWidget(sendButton_);
  hint_ = textLabel({}, footnoteFont, footer);
  hint_->setAlignment(Qt::AlignCenter);
  tintRole(hint_, QPalette::WindowText, AppPalette::inkSecondary());
  footerLayout->addWidget(hint_);
  composerLayout->addWidget(footer);
  pages_->addWidget(composer);

  // The thank-you card: Close at the top right; the seal, the thanks, the code and what follows in the middle;
  // Done at the bottom.
  auto* card = new QWidget(pages_);
  auto* cardCol = new QVBoxLayout(card);
  cardCol->setContentsMargins(0, 0, 0, 0);
  cardCol->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(20, 18, 20, 0);
  top->addStretch(1);
  top->addWidget(makeCloseButton(card));
  cardCol->addLayout(top);
  cardCol->addStretch(1);
  auto* middle = new QVBoxLayout;
  middle->setSpacing(18);
  seal_ = new FeedbackSeal(card);
  middle->addWidget(seal_, 0, Qt::AlignHCenter);
  auto* thanksTitle = new QVBoxLayout;
  thanksTitle->setSpacing(6);
  auto* thanks = textLabel("Thank you!", thanksFont, card);
  thanks->setAlignment(Qt::AlignCenter);
  thanksTitle->addWidget(thanks);
  thanksLine_ = textLabel({}, subheadlineFont, card);
  thanksLine_->setAlignment(Qt::AlignCenter);
  tintRole(thanksLine_, QPalette::WindowText, AppPalette::inkSecondary());
  thanksTitle->addWidget(thanksLine_);
  middle->addLayout(thanksTitle);
  codeButton_ = new FeedbackCodeBadge(card);
  codeButton_->setObjectName("feedback.code");
  followAppearance(codeButton_, [this] { showCopied(copied_); });
  connect(codeButton_, &QPushButton::clicked, this, [this] { copyCode(); });
  middle->addWidget(codeButton_, 0, Qt::AlignHCenter);
  followUp_ = textLabel({}, footnoteFont, card);
  followUp_->setAlignment(Qt::AlignCenter);
  followUp_->setContentsMargins(28, 0, 28, 0);
  tintRole(followUp_, QPalette::WindowText, AppPalette::inkSecondary());
  middle->addWidget(followUp_);
  screenshotNoteRow_ = new QWidget(card);
  auto* noteLayout = new QHBoxLayout(screenshotNoteRow_);
  noteLayout->setContentsMargins(28, 0, 28, 0);
  noteLayout->setSpacing(6);
  noteLayout->addStretch(1);
  auto* noteSymbol =
      new SymbolView("photo.badge.exclamationmark", footnoteSymbolSize, AppPalette::inkSecondary(), screenshotNoteRow_);
  noteSymbol->setObjectName("feedback.note.symbol");
  noteLayout->addWidget(noteSymbol, 0, Qt::AlignTop);
  screenshotNote_ = new OneLineFirstLabel("Screenshot didn't upload; your words were sent.", screenshotNoteRow_);
  footnoteFont.apply(screenshotNote_);
  screenshotNote_->setAccessibleName(screenshotNote_->text());
  tintRole(screenshotNote_, QPalette::WindowText, AppPalette::inkSecondary());
  noteLayout->addWidget(screenshotNote_, 0);
  noteLayout->addStretch(1);
  screenshotNote_->hide();
  screenshotNoteRow_->hide();
  middle->addWidget(screenshotNoteRow_);
  cardCol->addLayout(middle);
  cardCol->addStretch(1);
  auto* doneRow = new QHBoxLayout;
  doneRow->setContentsMargins(20, 0, 20, 16);
  auto* done = done_ = new FeedbackGoldButton("Done", card);
  done->setObjectName("feedback.done");
  connect(done, &QPushButton::clicked, this, [this] { close(); });
  doneRow->addWidget(done);
  cardCol->addLayout(doneRow);
  pages_->addWidget(card);

  refresh();
}

void FeedbackView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (std::exchange(shownOnce_, true)) return;
  // The composer opens with the keyboard in the message field, where the person writes; the Close button above it
  // comes first in the Tab order, and would otherwise take the keys (a Space or Return closing the window).
  QWidget* focused = window()->focusWidget();
  if (!showsThankYou() && (!focused || !isAncestorOf(focused))) message_->setFocus(Qt::OtherFocusReason);
}

bool FeedbackView::eventFilter(QObject* watched, QEvent* event) {
  if (scroll_ && watched == scroll_->verticalScrollBar() &&
      (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    QScrollBar* bar = scroll_->verticalScrollBar();
    const int taken = event->type() == QEvent::Show ? bar->sizeHint().width() : 0;
    if (QLayout* col = scroll_->widget() ? scroll_->widget()->layout() : nullptr) {
      QMargins m = col->contentsMargins();
      m.setRight(std::max(0, formMargin - taken));
      col->setContentsMargins(m);
    }
  }
  // The message box takes a gold edge while its editor has focus.
  if (watched == message_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    if (message_->hasFocus())
      messageBox_->setEdge([](const QWidget*) { return withAlpha(gold, 0.55); }, 1.5);
    else
      messageBox_->setEdge(inkAt(0.06), 1);
  }
  return QWidget::eventFilter(watched, event);
}

void FeedbackView::selectIntent(FeedbackIntent intent) {
  intent_ = intent;
  refresh();
}

bool FeedbackView::hasMessage() const { return !trimmed(message_->toPlainText()).isEmpty(); }

std::optional<QString> FeedbackView::errorText() const {
  if (errorRow_->isHidden()) return std::nullopt;
  return error_->text();
}

bool FeedbackView::showsThankYou() const { return pages_->currentIndex() == 1; }

QString FeedbackView::followUpLine() const {
  QString contact = trimmed(contact_->text());
  switch (intent_) {
    case FeedbackIntent::idea:
      if (contact.isEmpty()) return "We read every idea. Hang onto the code above; it's your reference.";
      return QString::fromStdString(FeedbackRewards::current().copy.confirm_idea) + " " + contact + ".";
    case FeedbackIntent::bug:
      if (contact.isEmpty()) return "We triage every report. Hang onto the code above; it's your reference.";
      return QString::fromStdString(FeedbackRewards::current().copy.confirm_bug) + " " + contact + ".";
    case FeedbackIntent::praise:
      break;
  }
  return "It goes straight to the people who build " + QString::fromStdString(Feedback::appName()) + ".";
}

void FeedbackView::refresh() {
  auto texts = FeedbackIntentTexts::of(intent_);
  for (FeedbackIntent each : {FeedbackIntent::idea, FeedbackIntent::bug, FeedbackIntent::praise}) {
    chips_[static_cast<int>(each)]->setChecked(each == intent_);
    chips_[static_cast<int>(each)]->update();
  }
  message_->setPlaceholderText(texts.placeholder);
  message_->setAccessibleDescription(texts.placeholder);
  contact_->setPlaceholderText(texts.contactPlaceholder);
  reward_->setText(QString::fromStdString(FeedbackRewards::current().copy.sheet_line));
  reward_->setVisible(texts.showsReward);
  rewardRow_->setVisible(texts.showsReward);
  sendButton_->setText(sending_ ? "Sending…" : "Send");
  static_cast<FeedbackGoldButton*>(sendButton_)->setBusy(sending_);
  sendButton_->setEnabled(!sending_ && hasMessage());
  hint_->setText(texts.hint);
  hint_->setAccessibleName("Send is unavailable. " + texts.hint);
  hint_->setVisible(!hasMessage() && !sending_);
}
void FeedbackView::send() {
  if (sending_ || !hasMessage()) return;
  sending_ = true;
  errorRow_->hide();
  // Send is disabled while the report goes, and the focus it held moves on down the chain; a failure gives
  // it back, so the next Space or Return tries again.
  refocusSend_ = window()->focusWidget() == sendButton_;
  refresh();
  focusLeftBySend_ = window()->focusWidget();
  std::string message = trimmed(message_->toPlainText()).toStdString();
  QString contactText = trimmed(contact_->text());
  std::string contact = contactText.toStdString();
  std::optional<std::string> shot;
  if (screenshot_ && attach_->isChecked()) shot = screenshot_->toStdString();
  FeedbackIntent intent = intent_;
  std::string id = clientReportID_;
  QPointer<FeedbackView> self(this);
  // A send that is under way when the window closes runs to its end; its contact is still remembered.
  startOnNetworkPool([self, message, contact, contactText, shot, intent, id] {
    std::string address;
    std::optional<std::string> failure;
    if (shot) {
      auto upload = FeedbackReport::uploadScreenshot(*shot, "image/jpeg");
      if (auto* url = std::get_if<std::string>(&upload))
        address = *url;
      else
        failure = std::get<FeedbackUploadError>(upload).description();
    }
    FeedbackSendResult result = FeedbackReport::sendReport(intent, message, contact, address, failure, id);
    if (result.kind == FeedbackSendResult::Kind::sent) FeedbackReport::rememberContact(contact);
    QMetaObject::invokeMethod(
        qApp,
        [self, failure, result, contactText] {
          if (self) self->finish(failure.has_value(), static_cast<int>(result.kind), result.text, contactText);
        },
        Qt::QueuedConnection);
  });
}

void FeedbackView::finish(bool uploadFailed, int resultKind, std::string text, QString) {
  sending_ = false;
  auto kind = static_cast<FeedbackSendResult::Kind>(resultKind);
  if (kind == FeedbackSendResult::Kind::sent) {
    code_ = text;
    screenshotNote_->setVisible(uploadFailed);
    screenshotNoteRow_->setVisible(uploadFailed);
    thanksLine_->setText("Your " + FeedbackIntentTexts::of(intent_).word + " is in.");
    codeButton_->setText(QString::fromStdString(text));
    codeButton_->setAccessibleName("Copy reference code " + QString::fromStdString(text));
    followUp_->setText(followUpLine());
    pages_->setCurrentIndex(1);
    // The card's action is "Done": the keyboard goes to it rather than to the card's first control, its Close.
    done_->setFocus(Qt::OtherFocusReason);
    seal_->reveal();
    Q_EMIT sent(QString::fromStdString(text));
  } else {
    error_->setText(kind == FeedbackSendResult::Kind::refused
                        ? QString::fromStdString(text)
                        : QString("Couldn't send. Check your connection and try again."));
    errorRow_->show();
    // The row comes in under the form's last row: bring it into view once the form has made room for it.
    QTimer::singleShot(0, this, [this] {
      if (!errorRow_->isHidden()) scroll_->ensureWidgetVisible(errorRow_, 0, 12);
    });
  }
  refresh();
  // Unless the person has moved the focus meanwhile.
  const bool refocus = std::exchange(refocusSend_, false);
  if (refocus && kind != FeedbackSendResult::Kind::sent && window()->focusWidget() == focusLeftBySend_.data())
    sendButton_->setFocus(Qt::OtherFocusReason);
}

void FeedbackView::copyCode() {
  if (!code_) return;
  QApplication::clipboard()->setText(QString::fromStdString(*code_));
  showCopied(true);
  // Earlier resets are not cancelled: the first to finish clears the mark.
  QTimer::singleShot(1800, this, [this] { showCopied(false); });
}

void FeedbackView::showCopied(bool copied) {
  copied_ = copied;
  codeButton_->setIcon(
      copied ? symbolIcon("checkmark", footnoteSymbolSize, gold)
             : symbolIcon("doc.on.doc", footnoteSymbolSize, AppPalette::inkSecondary().resolve(codeButton_)));
  codeButton_->update();
}

qreal FeedbackView::sealProgress() const { return seal_->progress(); }

void FeedbackView::close() {
  if (onClose_) onClose_();
}

}  // namespace wendlow
