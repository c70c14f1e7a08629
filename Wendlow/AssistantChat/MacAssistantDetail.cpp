#include "WendlowKit/Coding/Json.h"

#include "Wendlow/AssistantChat/MacAssistantDetail.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "VUZavoVid/Accessibility.h"
#include "Wendlow/Assistant/AssistConversation.h"
#include "Wendlow/AssistantChat/MacAssistBubble.h"
#include "Wendlow/AssistantChat/MacAssistComposer.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/LiveTint.h"

namespace wendlow {

namespace {

QLabel* emptyLine(const QString& text, WLScaledFont font, const WLDynamicColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  font.apply(l);
  tintRole(l, QPalette::WindowText, color);
  return l;
}

}  // namespace

AssistDivider::AssistDivider(QWidget* parent) : QWidget(parent) {
  setObjectName("assistant.divider");
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor AssistDivider::currentColor() const { return AppPalette::hairline().resolve(this); }

void AssistDivider::paintEvent(QPaintEvent*) {
  // One device pixel, at the top of the divider's point, at any scale.
  QPainter p(this);
  p.fillRect(QRectF(0, 0, width(), 1.0 / devicePixelRatioF()), currentColor());
}

MacAssistantDetail::MacAssistantDetail(AppModel& model, QString composerText, QWidget* parent)
    : QWidget(parent), model_(&model), chat_(model) {
  setObjectName("assistantDetail");
  // The page ground behind the thread, and the composer's band below it.
  setAutoFillBackground(true);
  tintRole(this, QPalette::Window, AppPalette::canvas());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("assistant.thread");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  column_ = new QWidget(scroll_);
  column_->setMaximumWidth(760);
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(28, 24, 28, 24);
  columnLayout_->setSpacing(16);
  auto* holder = new QWidget(scroll_);
  auto* holderLayout = new QHBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  holderLayout->addWidget(column_, 1, Qt::AlignTop);
  holderLayout->addStretch(0);
  scroll_->setWidget(holder);
  layout->addWidget(scroll_, 1);

  layout->addWidget(new AssistDivider(this));

  composer_ = new MacAssistComposer(false, this);
  composer_->setMaximumWidth(760);
  composer_->setText(composerText);
  auto* band = new QWidget(this);
  band->setAutoFillBackground(true);
  tintRole(band, QPalette::Window, AppPalette::card());
  auto* bandLayout = new QHBoxLayout(band);
  bandLayout->setContentsMargins(0, 0, 0, 0);
  bandLayout->addWidget(composer_, 1);
  bandLayout->addStretch(0);
  layout->addWidget(band);

  connect(composer_, &MacAssistComposer::sendRequested, this, [this](const QString& text) {
    if (chat_.submit(text.toStdString())) composer_->setText({});
  });
  // Follow the conversation once the column has grown: the scroll range changes after layout.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
    if (!followPending_) return;
    followPending_ = false;
    scroll_->verticalScrollBar()->setValue(max);
  });
  // Another account signed in while the lane shows: its conversation is not this one.
  connect(&model, &AppModel::changed, this, [this](AppModel::Field field) {
    if (field == AppModel::Field::session && bound_) chat_.bindAccount();
  });
  AssistConversation& conversation = model.assistantConversation();
  // Nothing scrolls when the view first appears: a long thread shows from its top.
  shownCount_ = conversation.thread().size();
  connect(&conversation, &AssistConversation::changed, this, [this](AssistConversation::Field field) {
    if (field == AssistConversation::Field::thread)
      rebuildThread();
    else
      refreshComposer();
  });
  rebuildThread();
  refreshComposer();
}

void MacAssistantDetail::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!bound_) {
    bound_ = true;
    chat_.bindAccount();
    composer_->focusField();
  }
}

void MacAssistantDetail::refreshComposer() {
  if (!model_) return;
  const AssistConversation& c = model_->assistantConversation();
  composer_->setChips(c.chips());
  composer_->setSending(c.sending());
}

void MacAssistantDetail::rebuildThread() {
  if (!model_) return;
  while (QLayoutItem* item = columnLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const auto& thread = model_->assistantConversation().thread();
  if (thread.empty()) {
    auto* empty = new QWidget(column_);
    empty->setObjectName("assistant.empty");
    auto* e = new QVBoxLayout(empty);
    e->setContentsMargins(0, 12, 0, 0);
    e->setSpacing(10);
    using Style = WLScaledFont::TextStyle;
    // The sparkle is for the eye: a screen reader would say its character.
    QLabel* sparkle =
        emptyLine(QStringLiteral("\u2726"), {26, Style::largeTitle, QFont::Light}, AppPalette::accent(), empty);
    sparkle->setObjectName("assistant.sparkle");
    vuzavovid::vqHideFromAccessibility(sparkle);
    e->addWidget(sparkle);
    e->addWidget(emptyLine("Ask AI", {26, Style::largeTitle, QFont::Normal, WLScaledFont::Design::serif},
                           AppPalette::ink(), empty));
    e->addWidget(emptyLine("Ask about your trips. Answers use only your own trips.", {11, Style::caption},
                           AppPalette::inkSecondary(), empty));
    e->addWidget(emptyLine("Hi, I'm Osmira, your personal assistant for anything.", {12, Style::callout},
                           AppPalette::inkSecondary(), empty));
    columnLayout_->addWidget(empty);
  } else {
    AssistBubbleActions actions;
    QPointer<MacAssistantDetail> self = this;
    actions.openLink = [self](const std::string& href) { return self && self->chat_.openLink(href); };
    actions.undo = [self](const std::string& id, std::size_t index) {
      if (self) self->chat_.runUndo(id, index);
    };
    actions.compose = [self](const std::string& text) {
      if (self) self->composer_->setText(QString::fromStdString(text));
    };
    for (const AssistThreadMessage& m : thread) columnLayout_->addWidget(new MacAssistBubble(m, actions, column_));
  }
  columnLayout_->addStretch(1);
  // Follow the conversation when a message is added; replacing the placeholder does not scroll.
  if (thread.size() != shownCount_ && !thread.empty()) {
    followPending_ = true;
    QTimer::singleShot(0, this,
                       [this] { scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum()); });
  }
  shownCount_ = thread.size();
}

}  // namespace wendlow
