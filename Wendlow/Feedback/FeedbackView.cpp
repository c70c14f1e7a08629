#include "Wendlow/Feedback/FeedbackView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "VUZavoVid/Symbols.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Theme/DesignSystem.h"
#include "Wendlow/Theme/LiveTint.h"
#include "Wendlow/Theme/SymbolView.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Coding/Uuid.h"
#include "WendlowKit/Feedback/FeedbackReport.h"

namespace wendlow {
namespace {

QString trimmed(const QString& s) {
  return QString::fromStdString(std::string(text::trimWhitespaceAndNewlines(s.toStdString())));
}

// The hub's gold, and the near-black ink drawn on it.
const QColor gold = QColor::fromRgbF(0.784f, 0.659f, 0.447f);
const QColor inkOnGold = QColor(0x1F, 0x1B, 0x16);

// A symbol as an icon, drawn for both pixel ratios in one colour.
QIcon symbolIcon(const QString& name, int size, const QColor& color) {
  QIcon icon;
  for (qreal ratio : {1.0, 2.0}) icon.addPixmap(vuzavovid::vqSymbolPixmap(name, size, color, ratio));
  return icon;
}

// Where "How it works" leads: the maker's page on its store credit.
constexpr const char* storeCreditPage = "https://halvornstudios.com/cash";

}  // namespace

// The thank-you card's seal: a gold wash disc with the seal symbol, grown from 0.4 to full size while it fades in.
class FeedbackSeal : public QWidget {
 public:
  explicit FeedbackSeal(QWidget* parent) : QWidget(parent) {
    setObjectName("feedback.seal");
    setFixedSize(96, 96);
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
    p.translate(48, 48);
    p.scale(scale, scale);
    QColor wash = gold;
    wash.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawEllipse(QRectF(-48, -48, 96, 96));
    p.drawPixmap(QRectF(-23, -23, 46, 46),
                 vuzavovid::vqSymbolPixmap("checkmark.seal.fill", 46, gold, devicePixelRatioF() * std::max(scale, 1.0)),
                 QRectF());
  }

 private:
  QVariantAnimation animation_;
  qreal progress_ = 0;
  bool revealed_ = false;
};

namespace {

// A chip's picture: a 40-point disc (gold when selected, a gold wash otherwise) with the intent's symbol.
QIcon chipIcon(FeedbackIntent intent, bool selected, qreal ratio) {
  static const char* const symbols[] = {"lightbulb.fill", "ladybug.fill", "text.bubble.fill"};
  QPixmap disc(QSize(40, 40) * ratio);
  disc.setDevicePixelRatio(ratio);
  disc.fill(Qt::transparent);
  QPainter p(&disc);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill = gold;
  if (!selected) fill.setAlphaF(0.12f);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(0, 0, 40, 40));
  const QPixmap symbol =
      vuzavovid::vqSymbolPixmap(symbols[static_cast<int>(intent)], 20, selected ? inkOnGold : gold, ratio);
  p.drawPixmap(QPointF(10, 10), symbol);
  p.end();
  QIcon icon;
  icon.addPixmap(disc, QIcon::Normal, QIcon::Off);
  icon.addPixmap(disc, QIcon::Normal, QIcon::On);
  return icon;
}

}  // namespace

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

FeedbackView::FeedbackView(FeedbackIntent intent, std::optional<QByteArray> screenshot, QString contact,
                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      intent_(intent),
      screenshot_(std::move(screenshot)),
      onClose_(std::move(onClose)),
      clientReportID_(randomUuid()) {
  setMinimumSize(460, 560);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pages_ = new QStackedWidget(this);
  outer->addWidget(pages_);

  // The form.
  auto* form = new QWidget(pages_);
  auto* col = new QVBoxLayout(form);
  col->setContentsMargins(20, 18, 20, 12);
  col->setSpacing(14);
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  auto* title = wrappedLabel("Make " + QString::fromStdString(Feedback::appName()) + " better", form);
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  big.setBold(true);
  title->setFont(big);
  titles->addWidget(title);
  titles->addWidget(wrappedLabel("Goes straight to the people who build it.", form));
  header->addLayout(titles, 1);
  auto* closeButton = new QToolButton(form);
  closeButton->setObjectName("feedback.close");
  closeButton->setAccessibleName("Close");
  closeButton->setAutoRaise(true);
  closeButton->setIconSize(QSize(22, 22));
  followAppearance(closeButton, [closeButton] {
    closeButton->setIcon(symbolIcon("xmark.circle.fill", 22, AppPalette::inkSecondary().resolve(closeButton)));
  });
  connect(closeButton, &QToolButton::clicked, this, [this] { close(); });
  header->addWidget(closeButton, 0, Qt::AlignTop);
  col->addLayout(header);

  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(10);
  for (FeedbackIntent each : {FeedbackIntent::idea, FeedbackIntent::bug, FeedbackIntent::praise}) {
    auto* chip = new QToolButton(form);
    chip->setCheckable(true);
    chip->setAutoExclusive(false);
    chip->setText(FeedbackIntentTexts::of(each).caption);
    chip->setAccessibleName(FeedbackIntentTexts::of(each).accessibleName);
    chip->setObjectName(QString("chip:") + QString::fromUtf8(rawValue(each).data(), int(rawValue(each).size())));
    chip->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    chip->setIconSize(QSize(40, 40));
    chip->setAutoRaise(true);
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chip->setMinimumHeight(56);
    connect(chip, &QToolButton::clicked, this, [this, each] { selectIntent(each); });
    chips_[static_cast<int>(each)] = chip;
    chipRow->addWidget(chip, 1);
  }
  col->addLayout(chipRow);

  message_ = new QPlainTextEdit(form);
  message_->setMinimumHeight(120);
  message_->setTabChangesFocus(true);
  connect(message_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
  col->addWidget(message_);

  attach_ = new QCheckBox("Attach snapshot", form);
  attach_->setChecked(true);
  if (screenshot_) {
    auto* row = new QHBoxLayout;
    QPixmap thumb;
    if (thumb.loadFromData(*screenshot_)) {
      auto* image = new QLabel(form);
      image->setPixmap(thumb.scaled(40, 40, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
      image->setFixedSize(40, 40);
      row->addWidget(image);
    }
    auto* texts = new QVBoxLayout;
    texts->addWidget(wrappedLabel("Attach a snapshot of this screen", form));
    texts->addWidget(wrappedLabel("Helps us see exactly what you saw.", form));
    row->addLayout(texts, 1);
    row->addWidget(attach_);
    col->addLayout(row);
  } else {
    attach_->hide();
  }

  // The contact row: the envelope, then the address.
  auto* contactRow = new QHBoxLayout;
  contactRow->setSpacing(10);
  contactSymbol_ = new SymbolView("envelope", 16, AppPalette::inkSecondary(), form);
  contactSymbol_->setObjectName("feedback.contact.symbol");
  contactRow->addWidget(contactSymbol_, 0, Qt::AlignVCenter);
  contact_ = new QLineEdit(std::move(contact), form);
  contactRow->addWidget(contact_, 1);
  col->addLayout(contactRow);

  // The reward line: the gold dollar symbol beside the rewards copy and what the credit is.
  rewardRow_ = new QWidget(form);
  auto* rewardLayout = new QHBoxLayout(rewardRow_);
  rewardLayout->setContentsMargins(4, 0, 4, 0);
  rewardLayout->setSpacing(8);
  auto* dollar = new SymbolView("dollarsign.circle.fill", 15, {gold, gold}, rewardRow_);
  dollar->setObjectName("feedback.reward.symbol");
  rewardLayout->addWidget(dollar, 0, Qt::AlignTop);
  auto* rewardTexts = new QVBoxLayout;
  rewardTexts->setSpacing(3);
  reward_ = wrappedLabel({}, rewardRow_);
  tintRole(reward_, QPalette::WindowText, AppPalette::inkSecondary());
  rewardTexts->addWidget(reward_);
  // Text of our own with one link, so rich text; nothing from outside goes into it.
  credit_ = new QLabel(rewardRow_);
  credit_->setObjectName("feedback.reward.credit");
  credit_->setWordWrap(true);
  credit_->setTextFormat(Qt::RichText);
  credit_->setOpenExternalLinks(true);
  credit_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  tintRole(credit_, QPalette::WindowText, AppPalette::inkSecondary());
  credit_->setText(QString("It is store credit, good toward anything Halvorn sells. "
                           "<a href=\"%1\" style=\"color:%2;\">How it works</a>")
                       .arg(storeCreditPage, gold.name()));
  rewardTexts->addWidget(credit_);
  rewardLayout->addLayout(rewardTexts, 1);
  col->addWidget(rewardRow_);

  // The error row: the Wi-Fi warning symbol and the sentence, on a wash of the warning colour.
  errorRow_ = new QWidget(form);
  errorRow_->setObjectName("feedback.error");
  errorRow_->setAttribute(Qt::WA_StyledBackground, true);
  auto* errorLayout = new QHBoxLayout(errorRow_);
  errorLayout->setContentsMargins(12, 12, 12, 12);
  errorLayout->setSpacing(8);
  auto* wifi = new SymbolView("wifi.exclamationmark", 15, AppPalette::warning(), errorRow_);
  wifi->setObjectName("feedback.error.symbol");
  errorLayout->addWidget(wifi, 0, Qt::AlignVCenter);
  error_ = wrappedLabel({}, errorRow_);
  errorLayout->addWidget(error_, 1);
  followAppearance(errorRow_, [row = errorRow_] {
    QColor wash = AppPalette::warning().resolve(row);
    wash.setAlphaF(0.12f);
    row->setStyleSheet(
        QString("#feedback\\.error { background: %1; border-radius: 12px; }").arg(wash.name(QColor::HexArgb)));
  });
  errorRow_->hide();
  col->addWidget(errorRow_);
  col->addStretch(1);
  sendButton_ = new QPushButton("Send", form);
  sendButton_->setDefault(true);
  connect(sendButton_, &QPushButton::clicked, this, [this] { send(); });
  col->addWidget(sendButton_);
  hint_ = wrappedLabel({}, form);
  hint_->setAlignment(Qt::AlignCenter);
  col->addWidget(hint_);
  pages_->addWidget(form);

  // The thank-you card.
  auto* card = new QWidget(pages_);
  auto* cardCol = new QVBoxLayout(card);
  cardCol->setContentsMargins(28, 18, 28, 16);
  cardCol->setSpacing(18);
  cardCol->addStretch(1);
  seal_ = new FeedbackSeal(card);
  cardCol->addWidget(seal_, 0, Qt::AlignCenter);
  auto* thanks = wrappedLabel("Thank you!", card);
  thanks->setFont(big);
  thanks->setAlignment(Qt::AlignCenter);
  cardCol->addWidget(thanks);
  thanksLine_ = wrappedLabel({}, card);
  thanksLine_->setAlignment(Qt::AlignCenter);
  cardCol->addWidget(thanksLine_);
  codeButton_ = new QPushButton(card);
  codeButton_->setObjectName("feedback.code");
  // The code first, then the copy symbol after it.
  codeButton_->setLayoutDirection(Qt::RightToLeft);
  codeButton_->setIconSize(QSize(14, 14));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(big.pointSizeF());
  mono.setBold(true);
  codeButton_->setFont(mono);
  followAppearance(codeButton_, [this] { showCopied(copied_); });
  connect(codeButton_, &QPushButton::clicked, this, [this] { copyCode(); });
  cardCol->addWidget(codeButton_, 0, Qt::AlignCenter);
  followUp_ = wrappedLabel({}, card);
  followUp_->setAlignment(Qt::AlignCenter);
  cardCol->addWidget(followUp_);
  screenshotNoteRow_ = new QWidget(card);
  auto* noteLayout = new QHBoxLayout(screenshotNoteRow_);
  noteLayout->setContentsMargins(0, 0, 0, 0);
  noteLayout->setSpacing(6);
  noteLayout->addStretch(1);
  auto* noteSymbol = new SymbolView("photo.badge.exclamationmark", 15, AppPalette::inkSecondary(), screenshotNoteRow_);
  noteSymbol->setObjectName("feedback.note.symbol");
  noteLayout->addWidget(noteSymbol, 0, Qt::AlignTop);
  screenshotNote_ = wrappedLabel("Screenshot didn't upload; your words were sent.", screenshotNoteRow_);
  screenshotNote_->setAccessibleName(screenshotNote_->text());
  tintRole(screenshotNote_, QPalette::WindowText, AppPalette::inkSecondary());
  noteLayout->addWidget(screenshotNote_, 0);
  noteLayout->addStretch(1);
  screenshotNote_->hide();
  screenshotNoteRow_->hide();
  cardCol->addWidget(screenshotNoteRow_);
  cardCol->addStretch(1);
  auto* done = new QPushButton("Done", card);
  connect(done, &QPushButton::clicked, this, [this] { close(); });
  cardCol->addWidget(done);
  pages_->addWidget(card);

  refresh();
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
    auto* chip = chips_[static_cast<int>(each)];
    chip->setChecked(each == intent_);
    chip->setIcon(chipIcon(each, each == intent_, devicePixelRatioF()));
  }
  message_->setPlaceholderText(texts.placeholder);
  contact_->setPlaceholderText(texts.contactPlaceholder);
  reward_->setText(QString::fromStdString(FeedbackRewards::current().copy.sheet_line));
  reward_->setVisible(texts.showsReward);
  rewardRow_->setVisible(texts.showsReward);
  sendButton_->setText(sending_ ? "Sending…" : "Send");
  sendButton_->setEnabled(!sending_ && hasMessage());
  hint_->setText(texts.hint);
  hint_->setAccessibleName("Send is unavailable. " + texts.hint);
  hint_->setVisible(!hasMessage() && !sending_);
}

void FeedbackView::send() {
  if (sending_ || !hasMessage()) return;
  sending_ = true;
  errorRow_->hide();
  refresh();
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
    seal_->reveal();
    Q_EMIT sent(QString::fromStdString(text));
  } else if (kind == FeedbackSendResult::Kind::refused) {
    error_->setText(QString::fromStdString(text));
    errorRow_->show();
  } else {
    error_->setText("Couldn't send. Check your connection and try again.");
    errorRow_->show();
  }
  refresh();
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
  codeButton_->setIcon(copied ? symbolIcon("checkmark", 14, gold)
                              : symbolIcon("doc.on.doc", 14, AppPalette::inkSecondary().resolve(codeButton_)));
}

qreal FeedbackView::sealProgress() const { return seal_->progress(); }

void FeedbackView::close() {
  if (onClose_) onClose_();
}

}  // namespace wendlow
