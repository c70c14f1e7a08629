#include "WendlowKit/Coding/Json.h"

#include "Wendlow/AssistantChat/MacAssistantDetail.h"

#include <QEasingCurve>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VUZavoVid/Accessibility.h"
#include "VUZavoVid/FocusInView.h"
#include "VUZavoVid/ReadingOrder.h"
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

// The empty thread's greeting.
QWidget* emptyState(QWidget* parent) {
  auto* empty = new QWidget(parent);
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
  return empty;
}

template <class T, class Key>
bool sameBy(const std::vector<T>& a, const std::vector<T>& b, Key key) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const T& x, const T& y) { return key(x) == key(y); });
}

template <class T, class Key>
bool sameBy(const std::optional<std::vector<T>>& a, const std::optional<std::vector<T>>& b, Key key) {
  return a.has_value() == b.has_value() && (!a || sameBy(*a, *b, key));
}

// Whether a bubble made for `a` shows `b` as it is: the same message, nothing of it changed.
bool showsAs(const AssistThreadMessage& a, const AssistThreadMessage& b) {
  auto field = [](const AssistCardField& f) { return std::tie(f.label, f.value); };
  auto link = [](const AssistCardLink& l) { return std::tie(l.label, l.href); };
  auto sameCard = [&](const AssistCard& x, const AssistCard& y) {
    const bool sameCompose =
        x.compose.has_value() == y.compose.has_value() &&
        (!x.compose || std::tie(x.compose->label, x.compose->text) == std::tie(y.compose->label, y.compose->text));
    return x.title == y.title && x.subtitle == y.subtitle && sameBy(x.fields, y.fields, field) &&
           sameBy(x.links, y.links, link) && sameCompose;
  };
  return a.id == b.id && a.role == b.role && a.pending == b.pending && a.failed == b.failed &&
         a.undoneActions == b.undoneActions && a.content == b.content &&
         sameBy(a.actions, b.actions, [](const AssistAction& x) { return x.label; }) &&
         std::equal(a.cards.begin(), a.cards.end(), b.cards.begin(), b.cards.end(), sameCard);
}

// The control of `to` that stands where `focused` stands in `from`: the same kind, in the same place among its
// kind; none when it cannot take the focus.
QWidget* counterpart(QWidget* focused, const QWidget* from, const QWidget* to) {
  const QList<QWidget*> mine = from->findChildren<QWidget*>(focused->objectName());
  const QList<QWidget*> theirs = to->findChildren<QWidget*>(focused->objectName());
  const qsizetype at = mine.indexOf(focused);
  if (at < 0 || at >= theirs.size()) return nullptr;
  QWidget* same = theirs[at];
  const bool takesFocus =
      same->isEnabled() && (same->focusPolicy() & Qt::TabFocus) && same->metaObject() == focused->metaObject();
  return takesFocus ? same : nullptr;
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
  vuzavovid::vqKeepFocusInView(scroll_);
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
  columnLayout_->addStretch(1);
  // The thread scrolls with Page Up and Page Down from its controls and the question field; the area itself is
  // no stop of the keyboard.
  scroll_->setFocusPolicy(Qt::NoFocus);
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
  // Following the conversation: an ease-out (the standard curve, 0 0 0.58 1) over a quarter second.
  follow_ = new QVariantAnimation(this);
  follow_->setDuration(250);
  QEasingCurve easeOut(QEasingCurve::BezierSpline);
  easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  follow_->setEasingCurve(easeOut);
  connect(follow_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { scroll_->verticalScrollBar()->setValue(value.toInt()); });
  connect(follow_, &QVariantAnimation::finished, this, [this] { following_ = false; });
  // The new bubbles are laid out after they are made, and the range grows then: the scroll's end moves with it.
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
    if (following_ && follow_->state() == QAbstractAnimation::Running) follow_->setEndValue(followTarget());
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
      syncThread();
    else
      refreshComposer();
  });
  syncThread();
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

void MacAssistantDetail::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new size wraps the thread anew and moves what lies below: a focused control of the thread stays in view, once
  // the column is laid out at the new size.
  QWidget* focused = window()->focusWidget();
  if (!focused || !column_->isAncestorOf(focused)) return;
  QTimer::singleShot(0, this, [this, control = QPointer<QWidget>(focused)] {
    if (!control || !control->isVisible() || !column_->isAncestorOf(control)) return;
    if (QLayout* holder = scroll_->widget()->layout()) holder->activate();
    columnLayout_->activate();
    scroll_->ensureWidgetVisible(control);
  });
}

void MacAssistantDetail::refreshComposer() {
  if (!model_) return;
  const AssistConversation& c = model_->assistantConversation();
  composer_->setChips(c.chips());
  composer_->setSending(c.sending());
  // Chips made again join the end of the window's focus chain: Tab reaches them before the field again.
  vuzavovid::vqTabInReadingOrder(this);
}

void MacAssistantDetail::keyPressEvent(QKeyEvent* event) {
  if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
    scroll_->verticalScrollBar()->triggerAction(event->key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                               : QAbstractSlider::SliderPageStepAdd);
    return;
  }
  QWidget::keyPressEvent(event);
}

void MacAssistantDetail::syncThread() {
  if (!model_) return;
  const auto& thread = model_->assistantConversation().thread();
  std::unordered_map<std::string, std::size_t> shownAt;  // a message's id to its row
  for (std::size_t i = 0; i < rows_.size(); ++i) shownAt.emplace(rows_[i].message.id, i);
  AssistBubbleActions actions;
  QPointer<MacAssistantDetail> self = this;
  actions.openLink = [self](const std::string& href) { return self && self->chat_.openLink(href); };
  actions.undo = [self](const std::string& id, std::size_t index) {
    if (self) self->chat_.runUndo(id, index);
  };
  actions.compose = [self](const std::string& text) {
    if (self) self->composer_->setText(QString::fromStdString(text));
  };

  std::vector<Row> next;
  next.reserve(thread.size());
  std::vector<bool> kept(rows_.size(), false);
  std::unordered_map<QWidget*, QWidget*> replacedBy;  // a leaving bubble to its message's new bubble
  QList<QWidget*> made;
  for (const AssistThreadMessage& m : thread) {
    const auto shown = shownAt.find(m.id);
    const bool same = shown != shownAt.end() && !kept[shown->second] && showsAs(rows_[shown->second].message, m);
    if (same) {
      kept[shown->second] = true;
      next.push_back(std::move(rows_[shown->second]));  // a long reply is not copied at every change
      continue;
    }
    auto* bubble = new MacAssistBubble(m, actions, column_);
    if (shown != shownAt.end()) replacedBy[rows_[shown->second].bubble] = bubble;
    next.push_back({m, bubble});
    made << bubble;
  }
  QList<QWidget*> leaving;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (!kept[i]) leaving << rows_[i].bubble;
  if (thread.empty() && !empty_) {
    empty_ = emptyState(column_);
    made << empty_;
  } else if (!thread.empty() && empty_) {
    leaving << std::exchange(empty_, nullptr);
  }
  // Nothing is laid out while the column changes: showing a bubble lays out the column it sits in, at the height
  // the column had before the change, where the new bubble does not fit and the tallest bubbles are squashed to make
  // room for it, only to be laid out again at their own height when the column grows.
  columnLayout_->setEnabled(false);
  for (QWidget* w : leaving) columnLayout_->removeWidget(w);
  // In thread order, above the stretch; a bubble kept moves only when the order changed.
  if (empty_ && columnLayout_->indexOf(empty_) < 0) columnLayout_->insertWidget(0, empty_);
  for (std::size_t i = 0; i < next.size(); ++i) {
    QWidget* w = next[i].bubble;
    const int at = static_cast<int>(i);
    if (QLayoutItem* item = columnLayout_->itemAt(at); item && item->widget() == w) continue;
    columnLayout_->removeWidget(w);
    columnLayout_->insertWidget(at, w);
  }
  rows_ = std::move(next);
  // A bubble made between others is read, and reached by Tab, where it shows, not last as it was made.
  vuzavovid::vqReadInLayoutOrder(column_);
  vuzavovid::vqTabInReadingOrder(this);
  if (column_->isVisible()) {
    // Showing a bubble lays it out at the size it has: it first takes the size the column will give it, or its text
    // would be laid out once more at a widget's default size, a long word a few letters to a line.
    const QMargins margins = columnLayout_->contentsMargins();
    const int width = column_->contentsRect().width() - margins.left() - margins.right();
    for (QWidget* w : made) {
      if (width > 0) {
        w->ensurePolished();
        w->resize(width, w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
      }
      w->show();
    }
  }
  // The focus leaves a bubble before it hides, or Qt would pass it along the chain to the thread's first control.
  QWidget* focused = window()->focusWidget();
  for (QWidget* w : leaving) {
    if (!focused || !w->isAncestorOf(focused)) continue;
    const auto to = replacedBy.find(w);
    QWidget* same = to == replacedBy.end() ? nullptr : counterpart(focused, w, to->second);
    (same ? same : composer_->field())->setFocus(Qt::OtherFocusReason);
  }
  // The new bubbles show before the old ones leave: the column is never laid out half made, so the scroll range
  // never drops to nothing in between (which would take the view to the top).
  for (QWidget* w : leaving) {
    w->hide();
    w->deleteLater();
  }
  // Lay the thread out now, before anything paints, from the outside in: the column first gets its height for its
  // width, and only then lays its bubbles out in it. Laid out at its old height, the column would squash the
  // bubbles the new ones do not fit beside.
  columnLayout_->setEnabled(true);
  column_->updateGeometry();
  scroll_->setWidgetResizable(true);  // measures the column again, and sizes it
  if (QLayout* holder = scroll_->widget()->layout()) holder->activate();
  columnLayout_->activate();
  // Follow the conversation when the number of messages changes; replacing the placeholder does not scroll.
  // A hidden lane is not scrolled: entering it again starts from the top.
  if (thread.size() != shownCount_ && !thread.empty() && isVisible()) followConversation();
  shownCount_ = thread.size();
}

int MacAssistantDetail::followTarget() const {
  // Below the last message lie only the column's bottom padding and, while the thread is shorter than the
  // view, the stretch: the last message's bottom is the view's bottom at the range's end less that padding.
  const QScrollBar* bar = scroll_->verticalScrollBar();
  const int end = std::max(0, bar->maximum() - columnLayout_->contentsMargins().bottom());
  // The keyboard stays where the person sees it: with the focus on a control of the thread, the view goes down no
  // further than to show that control at its top (with the column's padding above it), and never up.
  QWidget* focused = window()->focusWidget();
  if (!focused || !column_->isAncestorOf(focused) || !focused->isVisible()) return end;
  const int top = focused->mapTo(scroll_->widget(), QPoint(0, 0)).y() - columnLayout_->contentsMargins().top();
  return std::clamp(top, std::min(bar->value(), end), end);
}

void MacAssistantDetail::reopen() {
  follow_->stop();
  following_ = false;
  if (model_) shownCount_ = model_->assistantConversation().thread().size();
  composer_->setText({});
  scroll_->verticalScrollBar()->setValue(0);
  if (bound_) chat_.bindAccount();
  composer_->focusField();
}

void MacAssistantDetail::followConversation() {
  following_ = true;
  follow_->stop();
  // Once the new bubbles have been shown and the scroll range has grown for them.
  QTimer::singleShot(0, this, [this] {
    if (!following_) return;
    follow_->setStartValue(scroll_->verticalScrollBar()->value());
    follow_->setEndValue(followTarget());
    follow_->start();
  });
}

}  // namespace wendlow
