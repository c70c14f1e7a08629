#include "Wendlow/Window/MacTripBody.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/Symbols.h"
#include "Wendlow/Theme/AppPalette.h"
#include "WendlowKit/Clock/Locale.h"

namespace wendlow {

namespace {

using TextStyle = WLScaledFont::TextStyle;
using Design = WLScaledFont::Design;

// ---- Accessibility: the body is a group whose children are its texts.

/// One text of the body; valid while the body shows a text at that index.
class TextAccessible final : public QAccessibleInterface {
 public:
  TextAccessible(MacTripBody* body, int index) : body_(body), index_(index) {}
  bool isValid() const override { return block() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return body_ ? body_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(body_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const MacTextBlock* b = block();
    return b && t == QAccessible::Name ? b->text() : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const MacTextBlock* b = block();
    if (!b) return {};
    const QRect local = b->rect().toAlignedRect();
    return QRect(body_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessible::State state() const override {
    QAccessible::State s;
    const MacTextBlock* b = block();
    if (!b) s.invalid = true;
    s.readOnly = true;
    if (b && b->selectable()) s.selectableText = true;
    return s;
  }

 private:
  const MacTextBlock* block() const {
    if (!body_ || index_ < 0 || index_ >= static_cast<int>(body_->texts().size())) return nullptr;
    return body_->texts()[static_cast<std::size_t>(index_)];
  }
  QPointer<MacTripBody> body_;
  int index_;
};

class BodyAccessible final : public QAccessibleWidget {
 public:
  explicit BodyAccessible(MacTripBody* body) : QAccessibleWidget(body, QAccessible::Grouping) {}
  int childCount() const override { return static_cast<int>(body()->texts().size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    auto& ids = const_cast<BodyAccessible*>(this)->children_;
    if (ids.size() <= static_cast<std::size_t>(index)) ids.resize(static_cast<std::size_t>(index) + 1, 0);
    QAccessible::Id& id = ids[static_cast<std::size_t>(index)];
    if (!id || !QAccessible::accessibleInterface(id))
      id = QAccessible::registerAccessibleInterface(new TextAccessible(body(), index));
    return QAccessible::accessibleInterface(id);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < children_.size(); ++i)
      if (children_[i] && QAccessible::accessibleInterface(children_[i]) == child) return static_cast<int>(i);
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = body()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i)
      if (body()->texts()[static_cast<std::size_t>(i)]->rect().contains(local)) return child(i);
    return nullptr;
  }
  ~BodyAccessible() override {
    for (QAccessible::Id id : children_)
      if (id && QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
  }

 private:
  MacTripBody* body() const { return static_cast<MacTripBody*>(widget()); }
  std::vector<QAccessible::Id> children_;
};

QAccessibleInterface* accessibleBody(const QString& className, QObject* object) {
  if (className == QLatin1String(MacTripBody::staticMetaObject.className()) && object && object->isWidgetType())
    return new BodyAccessible(static_cast<MacTripBody*>(object));
  return nullptr;
}

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

MacTripBody::MacTripBody(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(accessibleBody);
    return true;
  }();
  (void)factoryInstalled;
  setObjectName("tripDetailBody");
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  fontsChanged();
}

MacTripBody::~MacTripBody() = default;

void MacTripBody::fontsChanged() {
  QFont header = WLScaledFont{11, TextStyle::subheadline, QFont::DemiBold}.font(this);
  header.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
  fonts_.header = header;
  fonts_.rows.title = WLScaledFont{13, TextStyle::body, QFont::Medium}.font(this);
  fonts_.rows.sub = WLScaledFont{12, TextStyle::callout}.font(this);
  fonts_.rows.confirmation = WLScaledFont{12, TextStyle::callout, QFont::Normal, Design::monospaced}.font(this);
  fonts_.rows.time = WLScaledFont{12, TextStyle::callout}.font(this);
  laidOutWidth_ = -1;
}

void MacTripBody::setTrip(const Trip* trip) {
  if (QAccessible::isActive()) {
    QAccessibleEvent gone(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&gone);
  }
  sections_.clear();
  sectionPointers_.clear();
  texts_.clear();
  selected_ = -1;
  selecting_ = false;
  if (trip) {
    const icu::Locale& locale = locale::current();
    for (auto& [day, items] : trip->itemsByDay())
      sections_.push_back(std::make_unique<MacDaySection>(day, std::move(items), locale));
  }
  for (auto& section : sections_) {
    sectionPointers_.push_back(section.get());
    section->forEachText([this](MacTextBlock& text) { texts_.push_back(&text); });
  }
  laidOutWidth_ = -1;
  updateGeometry();
  update();
}

MacDaySection* MacTripBody::section(const std::string& day) const {
  for (MacDaySection* s : sectionPointers_)
    if (s->day() == day) return s;
  return nullptr;
}

// ---- Layout

qreal MacTripBody::layOut(qreal width) const {
  if (width == laidOutWidth_) return height_;
  qreal y = 0;
  for (const auto& section : sections_) y += section->layOut(fonts_, width, y);
  laidOutWidth_ = width;
  height_ = y;
  return height_;
}

int MacTripBody::heightForWidth(int width) const { return static_cast<int>(std::ceil(layOut(width))); }

QSize MacTripBody::sizeHint() const {
  const int width = laidOutWidth_ > 0 ? static_cast<int>(laidOutWidth_) : 600;
  return QSize(width, heightForWidth(width));
}

QSize MacTripBody::minimumSizeHint() const { return QSize(0, 0); }

void MacTripBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut(width());
}

// ---- Painting

QPixmap MacTripBody::symbolPixmap(const QString& symbol, const QColor& color) const {
  // Shared by every body of the process: a few symbols in a few colours, each drawn once rather than
  // for every trip shown.
  static auto* drawn = new QHash<QString, QPixmap>;
  const qreal scale = devicePixelRatioF();
  const QString key =
      symbol + QLatin1Char('/') + color.name(QColor::HexArgb) + QLatin1Char('/') + QString::number(scale);
  auto it = drawn->find(key);
  if (it == drawn->end())
    it = drawn->insert(key, vuzavovid::vqSymbolPixmap(symbol, int(MacItemRow::symbolSize), color, scale));
  return *it;
}

void MacTripBody::paintEvent(QPaintEvent* event) {
  layOut(width());
  const QRectF exposed = event->rect();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Resolved now, for the appearance the body is drawn in.
  const QColor card = AppPalette::card().resolve(this);
  const QColor stroke = AppPalette::hairlineSoft().resolve(this);
  const QColor wash = AppPalette::accentWash().resolve(this);
  const QColor accent = AppPalette::accent().resolve(this);
  const QColor ink = AppPalette::ink().resolve(this);
  const QColor secondary = AppPalette::inkSecondary().resolve(this);
  const QColor tertiary = AppPalette::inkTertiary().resolve(this);

  const MacTextBlock* selectedText = selected_ >= 0 ? texts_[static_cast<std::size_t>(selected_)] : nullptr;
  auto draw = [&](const MacTextBlock& text, const QColor& color) {
    if (!text.rect().intersects(exposed) && text.height() > 0) return;
    p.setPen(color);
    QList<QTextLayout::FormatRange> selection;
    if (&text == selectedText && anchor_ != cursor_) {
      QTextLayout::FormatRange range;
      range.start = std::min(anchor_, cursor_);
      range.length = std::abs(anchor_ - cursor_);
      range.format.setBackground(palette().color(QPalette::Highlight));
      range.format.setForeground(palette().color(QPalette::HighlightedText));
      selection.push_back(range);
    }
    text.layout().draw(&p, text.position(), selection);
  };

  for (const auto& section : sections_) {
    if (section->top() > exposed.bottom()) break;
    if (section->top() + section->height() < exposed.top()) continue;
    draw(*section->header(), tertiary);
    for (const MacItemRow& row : section->rows()) {
      const QRectF box = row.card();
      if (box.top() > exposed.bottom()) break;
      if (box.bottom() < exposed.top()) continue;
      // The 1-point stroke lies inside the card's edge.
      QPainterPath path;
      path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), MacItemRow::cornerRadius, MacItemRow::cornerRadius);
      p.fillPath(path, card);
      p.setPen(QPen(stroke, 1));
      p.setBrush(Qt::NoBrush);
      p.drawPath(path);
      p.setPen(Qt::NoPen);
      p.setBrush(wash);
      p.drawEllipse(row.badge());
      const QPixmap glyph = symbolPixmap(row.symbol(), accent);
      const qreal size = MacItemRow::symbolSize;
      p.drawPixmap(QPointF(row.badge().center().x() - size / 2, row.badge().center().y() - size / 2), glyph);
      p.setBrush(Qt::NoBrush);
      draw(*row.title(), ink);
      if (row.sub()) draw(*row.sub(), secondary);
      if (row.confirmation()) draw(*row.confirmation(), tertiary);
      if (row.time()) draw(*row.time(), secondary);
    }
  }
}

bool MacTripBody::event(QEvent* event) {
  if (event->type() == vuzavovid::vqEnvironmentChangeEvent()) {
    // The appearance or the text size changed: new fonts (the symbols take the new colours when painted).
    fontsChanged();
    updateGeometry();
    update();
  }
  return QWidget::event(event);
}

// ---- Selection

int MacTripBody::textAt(QPointF point) const {
  layOut(width());
  for (std::size_t i = 0; i < texts_.size(); ++i)
    if (texts_[i]->selectable() && texts_[i]->rect().contains(point)) return static_cast<int>(i);
  return -1;
}

QString MacTripBody::selectedText() const {
  if (selected_ < 0 || anchor_ == cursor_) return {};
  return texts_[static_cast<std::size_t>(selected_)]->text().mid(std::min(anchor_, cursor_),
                                                                 std::abs(anchor_ - cursor_));
}

void MacTripBody::select(const MacTextBlock* text, int start, int length) {
  auto it = std::find(texts_.begin(), texts_.end(), text);
  if (it == texts_.end() || !text->selectable()) return;
  selected_ = static_cast<int>(it - texts_.begin());
  const int size = static_cast<int>(text->text().size());
  anchor_ = std::clamp(start, 0, size);
  cursor_ = std::clamp(start + length, 0, size);
  update();
}

void MacTripBody::copy(bool toSelectionBuffer) const {
  const QString text = selectedText();
  if (text.isEmpty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!toSelectionBuffer)
    clipboard->setText(text);
  else if (clipboard->supportsSelection())
    clipboard->setText(text, QClipboard::Selection);
}

void MacTripBody::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int hit = textAt(event->position());
  if (selected_ >= 0) update();
  selected_ = hit;
  selecting_ = hit >= 0;
  if (hit >= 0) {
    anchor_ = cursor_ = texts_[static_cast<std::size_t>(hit)]->cursorAt(event->position());
    update();
  }
  event->accept();
}

void MacTripBody::mouseMoveEvent(QMouseEvent* event) {
  if (selecting_ && (event->buttons() & Qt::LeftButton)) {
    const int at = texts_[static_cast<std::size_t>(selected_)]->cursorAt(event->position());
    if (at != cursor_) {
      cursor_ = at;
      update();
    }
    return;
  }
  const Qt::CursorShape shape = textAt(event->position()) >= 0 ? Qt::IBeamCursor : Qt::ArrowCursor;
  if (cursor().shape() != shape) setCursor(shape);
  QWidget::mouseMoveEvent(event);
}

void MacTripBody::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && selecting_) {
    selecting_ = false;
    copy(true);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void MacTripBody::mouseDoubleClickEvent(QMouseEvent* event) {
  const int hit = textAt(event->position());
  if (event->button() != Qt::LeftButton || hit < 0) return QWidget::mouseDoubleClickEvent(event);
  // The word under the pointer.
  const MacTextBlock* text = texts_[static_cast<std::size_t>(hit)];
  const QString& s = text->text();
  int start = text->cursorAt(event->position()), end = start;
  while (start > 0 && isWordCharacter(s[start - 1])) --start;
  while (end < s.size() && isWordCharacter(s[end])) ++end;
  select(text, start, end - start);
  copy(true);
}

void MacTripBody::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
    copy(false);
    return;
  }
  if (event->matches(QKeySequence::SelectAll) && selected_ >= 0) {
    const MacTextBlock* text = texts_[static_cast<std::size_t>(selected_)];
    select(text, 0, static_cast<int>(text->text().size()));
    return;
  }
  QWidget::keyPressEvent(event);  // scrolling keys go on to the scroll area
}

void MacTripBody::contextMenuEvent(QContextMenuEvent* event) {
  const int hit = textAt(event->pos());
  if (hit < 0) return QWidget::contextMenuEvent(event);
  QMenu menu(this);
  QAction* copyAction = menu.addAction(tr("Copy"), this, [this] { copy(false); });
  copyAction->setEnabled(hit == selected_ && !selectedText().isEmpty());
  const MacTextBlock* text = texts_[static_cast<std::size_t>(hit)];
  menu.addAction(tr("Select All"), this, [this, text] { select(text, 0, static_cast<int>(text->text().size())); });
  menu.exec(event->globalPos());
}

}  // namespace wendlow
