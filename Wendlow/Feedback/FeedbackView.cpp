#include "Wendlow/Feedback/FeedbackView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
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

#include "VUZavoVid/Symbols.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Theme/DesignSystem.h"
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
  closeButton->setText("✕");
  closeButton->setAccessibleName("Close");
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

  contact_ = new QLineEdit(std::move(contact), form);
  col->addWidget(contact_);
  reward_ = wrappedLabel({}, form);
  col->addWidget(reward_);
  error_ = wrappedLabel({}, form);
  error_->setStyleSheet("background: rgba(255,149,0,30); padding: 12px; border-radius: 12px;");
  error_->hide();
  col->addWidget(error_);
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
  auto* thanks = wrappedLabel("Thank you!", card);
  thanks->setFont(big);
  thanks->setAlignment(Qt::AlignCenter);
  cardCol->addWidget(thanks);
  thanksLine_ = wrappedLabel({}, card);
  thanksLine_->setAlignment(Qt::AlignCenter);
  cardCol->addWidget(thanksLine_);
  codeButton_ = new QPushButton(card);
  connect(codeButton_, &QPushButton::clicked, this, [this] { copyCode(); });
  cardCol->addWidget(codeButton_, 0, Qt::AlignCenter);
  followUp_ = wrappedLabel({}, card);
  followUp_->setAlignment(Qt::AlignCenter);
  cardCol->addWidget(followUp_);
  screenshotNote_ = wrappedLabel("Screenshot didn't upload; your words were sent.", card);
  screenshotNote_->setAlignment(Qt::AlignCenter);
  screenshotNote_->hide();
  cardCol->addWidget(screenshotNote_);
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
  if (error_->isHidden()) return std::nullopt;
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
  sendButton_->setText(sending_ ? "Sending…" : "Send");
  sendButton_->setEnabled(!sending_ && hasMessage());
  hint_->setText(texts.hint);
  hint_->setAccessibleName("Send is unavailable. " + texts.hint);
  hint_->setVisible(!hasMessage() && !sending_);
}

void FeedbackView::send() {
  if (sending_ || !hasMessage()) return;
  sending_ = true;
  error_->hide();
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
    thanksLine_->setText("Your " + FeedbackIntentTexts::of(intent_).word + " is in.");
    codeButton_->setText(QString::fromStdString(text));
    codeButton_->setAccessibleName("Copy reference code " + QString::fromStdString(text));
    followUp_->setText(followUpLine());
    pages_->setCurrentIndex(1);
    Q_EMIT sent(QString::fromStdString(text));
  } else if (kind == FeedbackSendResult::Kind::refused) {
    error_->setText(QString::fromStdString(text));
    error_->show();
  } else {
    error_->setText("Couldn't send. Check your connection and try again.");
    error_->show();
  }
  refresh();
}

void FeedbackView::copyCode() {
  if (!code_) return;
  QApplication::clipboard()->setText(QString::fromStdString(*code_));
  codeButton_->setText(QString::fromStdString(*code_) + "  ✓");
  QPointer<FeedbackView> self(this);
  QTimer::singleShot(1800, this, [self] {
    if (self && self->code_) self->codeButton_->setText(QString::fromStdString(*self->code_));
  });
}

void FeedbackView::close() {
  if (onClose_) onClose_();
}

}  // namespace wendlow
