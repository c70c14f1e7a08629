#include "WendlowKit/Coding/Json.h"

#include "Wendlow/AssistantChat/MacAssistComposer.h"

#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "VUZavoVid/FlowLayout.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/LiveTint.h"

namespace wendlow {

namespace {

QString hex(const WLDynamicColor& c, const QWidget* w) { return c.resolve(w).name(QColor::HexArgb); }

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

}  // namespace

MacAssistField::MacAssistField(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setTabChangesFocus(true);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_InputMethodEnabled, true);
  document()->setDocumentMargin(4);
  connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

QSize MacAssistField::sizeHint() const {
  // Lay the text out at the current width, then count its wrapped lines.
  const qreal margin = document()->documentMargin();
  const qreal contentHeight = std::max<qreal>(document()->size().height() - 2 * margin, 0);
  int lines = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
  const qreal perLine = lines > 0 && contentHeight > 0 ? contentHeight / lines : fontMetrics().lineSpacing() + 1;
  const int shown = std::clamp(lines, 1, maxLines);
  const auto margins = contentsMargins();
  const int height = static_cast<int>(std::ceil(shown * perLine + 2 * margin)) + margins.top() + margins.bottom();
  return {QTextEdit::sizeHint().width(), height};
}

void MacAssistField::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  updateGeometry();
}

void MacAssistField::inputMethodEvent(QInputMethodEvent* event) {
  composing_ = !event->preeditString().isEmpty();
  QTextEdit::inputMethodEvent(event);
}

void MacAssistField::keyPressEvent(QKeyEvent* event) {
  // Page Up and Page Down are the thread's: the lane scrolls it.
  if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
    event->ignore();
    return;
  }
  const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (isReturn) {
    // While an input method composes, Return is its own (it commits there); never a send or a line.
    if (!composing_ && (event->modifiers() & Qt::ShiftModifier))
      textCursor().insertText("\n");
    else if (!composing_)
      Q_EMIT submitted();
    event->accept();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

MacAssistComposer::MacAssistComposer(bool singleLineDecoy, QWidget* parent) : QWidget(parent) {
  setObjectName("assistantComposer");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 14, 28, 14);
  column->setSpacing(10);

  chipRow_ = new QWidget(this);
  // The chips wrap onto a second line in a narrow window rather than widen it.
  chipLayout_ = new vuzavovid::FlowLayout(chipRow_, 6);
  chipRow_->hide();
  column->addWidget(chipRow_);

  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  QWidget* input = nullptr;
  if (singleLineDecoy) {
    single_ = new QLineEdit(this);
    single_->setPlaceholderText("Ask about your trips");
    connect(single_, &QLineEdit::textChanged, this, [this](const QString& t) {
      refresh();
      Q_EMIT textChanged(t);
    });
    connect(single_, &QLineEdit::returnPressed, this, [this] { trySend(); });
    input = single_;
  } else {
    multi_ = new MacAssistField(this);
    multi_->setPlaceholderText("Ask about your trips");
    connect(multi_, &QTextEdit::textChanged, this, [this] {
      refresh();
      Q_EMIT textChanged(multi_->toPlainText());
    });
    connect(multi_, &MacAssistField::submitted, this, [this] { trySend(); });
    input = multi_;
  }
  input->setObjectName("assistant.composer");
  input->setAccessibleName("Ask about your trips");
  WLScaledFont{14, WLScaledFont::TextStyle::body}.apply(input);
  row->addWidget(input, 1, Qt::AlignBottom);

  send_ = new QToolButton(this);
  send_->setObjectName("assistant.send");
  send_->setText(QStringLiteral("\u2191"));
  send_->setToolTip("Send (Return)");
  send_->setAccessibleName("Send");
  send_->setFixedSize(33, 33);
  connect(send_, &QToolButton::clicked, this, [this] { trySend(); });
  row->addWidget(send_, 0, Qt::AlignBottom);
  column->addLayout(row);
  // The field: a rounded well, outlined in the accent while it has focus.
  followAppearance(this, [this] {
    QColor focusRing = AppPalette::accent().resolve(this);
    focusRing.setAlphaF(0.55f);
    field()->setStyleSheet(
        QString("#assistant\\.composer{background:%1;border:1px solid %2;border-radius:10px;"
                "padding:8px 12px;}#assistant\\.composer:focus{border-color:%3;}")
            .arg(hex(AppPalette::well(), this), hex(AppPalette::hairline(), this), focusRing.name(QColor::HexArgb)));
    // The style sheet gives the field a palette of its own: its text and placeholder take the appearance's
    // ink and tertiary ink, after the style sheet has set it.
    QPalette pal = field()->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
      pal.setColor(group, QPalette::Text, AppPalette::ink().resolve(this));
      pal.setColor(group, QPalette::PlaceholderText, AppPalette::inkTertiary().resolve(this));
    }
    field()->setPalette(pal);
    chipRow_->setStyleSheet(QString("QPushButton{background:%1;border:1px solid %2;border-radius:12px;padding:6px 11px;"
                                    "color:%3;font-weight:600;}QPushButton:disabled{color:%2;}")
                                .arg(hex(AppPalette::well(), this), hex(AppPalette::hairline(), this),
                                     hex(AppPalette::inkSecondary(), this)));
    refresh();
  });
}

QWidget* MacAssistComposer::field() const { return multi_ ? static_cast<QWidget*>(multi_) : single_; }

QString MacAssistComposer::text() const { return multi_ ? multi_->toPlainText() : single_->text(); }

void MacAssistComposer::setText(const QString& text) {
  if (text == this->text()) return;
  if (multi_) {
    multi_->setPlainText(text);
    multi_->moveCursor(QTextCursor::End);
  } else {
    single_->setText(text);
  }
}

void MacAssistComposer::setChips(const std::vector<std::string>& chips) {
  if (chips == chips_) return;
  chips_ = chips;
  // A pressed chip leaves with its row: the keyboard goes back to the field before the chip hides. The old chips
  // are hidden and deleted later, never under a screen reader that may still be asking about them.
  keepFocusOff(chipRow_);
  while (QLayoutItem* item = chipLayout_->takeAt(0)) {
    if (QWidget* chip = item->widget()) {
      chip->hide();
      chip->deleteLater();
    }
    delete item;
  }
  for (const std::string& chip : chips_) {
    auto* b = new QPushButton(QString::fromStdString(chip), chipRow_);
    b->setObjectName("assistant.chip");
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QPushButton::clicked, this, [this, text = b->text()] {
      if (!sending_) Q_EMIT sendRequested(text);
    });
    chipLayout_->addWidget(b);
  }
  chipRow_->setVisible(!chips_.empty());
  refresh();
}

void MacAssistComposer::setSending(bool sending) {
  sending_ = sending;
  refresh();
}

bool MacAssistComposer::canSend() const { return !blank(text()) && !sending_; }

void MacAssistComposer::focusField() { field()->setFocus(Qt::OtherFocusReason); }

void MacAssistComposer::trySend() {
  if (canSend()) Q_EMIT sendRequested(text());
}

void MacAssistComposer::keepFocusOff(QWidget* leaving) {
  QWidget* focused = window()->focusWidget();
  if (focused && (focused == leaving || leaving->isAncestorOf(focused))) focusField();
}

void MacAssistComposer::refresh() {
  const bool can = canSend();
  // A control that turns off passes the focus along the chain, out of the lane: it goes back to the field.
  if (!can) keepFocusOff(send_);
  if (sending_) keepFocusOff(chipRow_);
  send_->setEnabled(can);
  send_->setStyleSheet(
      can ? QString("QToolButton{border-radius:16px;border:none;background:%1;color:%2;font-weight:bold;}")
                .arg(hex(AppPalette::accent(), this), hex(AppPalette::onAccent(), this))
          : QString("QToolButton{border-radius:16px;border:1px solid %1;background:%2;color:%3;font-weight:bold;}")
                .arg(hex(AppPalette::hairline(), this), hex(AppPalette::well(), this),
                     hex(AppPalette::inkSecondary(), this)));
  for (int i = 0; i < chipLayout_->count(); ++i)
    if (QWidget* w = chipLayout_->itemAt(i)->widget()) w->setEnabled(!sending_);
}

}  // namespace wendlow
