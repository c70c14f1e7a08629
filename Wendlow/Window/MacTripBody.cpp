/*
 * Shows a trip's days as sections of item cards inside one widget. setTrip builds the sections and
 * flattens their texts into texts_, the single list that painting, hit tests, selection and the
 * accessible children all index. layOut caches the layout by width. Painting redraws only sections
 * and rows that meet the exposed rectangle, from card and badge pictures that are cached per
 * colour and scale. A selection lives in one text: selected_ indexes texts_, and anchor_ and
 * cursor_ are character offsets into it.
 */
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
#include "Wendlow/Window/ShownText.h"
#include "WendlowKit/Clock/Locale.h"

namespace wendlow {

namespace {

using TextStyle = WLScaledFont::TextStyle;
using Design = WLScaledFont::Design;

// ---- Accessibility: the body is a group whose children are its texts.

/// One text of the body; valid while the body shows a text at that index.
class TextAccessible final : public QAccessibleInterface {
 public:
  // Holds a QPointer and an index rather than the block itself, so each call looks the block up
  // again; it becomes invalid once the body is gone or the list is shorter.
  TextAccessible(MacTripBody* body, int index) : body_(body), index_(index) {}
  bool isValid() const override { return block() != nullptr; }
  QObject* object() const override { return nullptr; }
  // Null when the body has been destroyed.
  QWindow* window() const override { return body_ ? body_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(body_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override {
    const MacTextBlock* b = block();
    // Only the Name text is given, passed through spokenText; every other kind is empty.
    return b && t == QAccessible::Name ? spokenText(b->text()) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const MacTextBlock* b = block();
    if (!b) return {};
    const QRect local = b->rect().toAlignedRect();
    // Block rects are in body coordinates; only the top-left corner is mapped to the screen, and
    // the size is kept.
    return QRect(body_->mapToGlobal(local.topLeft()), local.size());
  }
  // A day's title is a heading, so a reader moves from day to day.
  QAccessible::Role role() const override {
    const MacTextBlock* b = block();
    return b && body_->isHeader(b) ? QAccessible::Heading : QAccessible::StaticText;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    const MacTextBlock* b = block();
    // A vanished block still reports read-only, flagged invalid.
    if (!b) s.invalid = true;
    s.readOnly = true;
    if (b && b->selectable()) s.selectableText = true;
    return s;
  }

 private:
  const MacTextBlock* block() const {
    // Bounds-checked against the live list, so an index left over from an earlier trip either
    // reads the new text at that index or gives null.
    if (!body_ || index_ < 0 || index_ >= static_cast<int>(body_->texts().size())) return nullptr;
    return body_->texts()[static_cast<std::size_t>(index_)];
  }
  QPointer<MacTripBody> body_;
  int index_;
};

class BodyAccessible final : public QAccessibleWidget {
 public:
  // The widget is exposed as a grouping whose children are the texts.
  explicit BodyAccessible(MacTripBody* body) : QAccessibleWidget(body, QAccessible::Grouping) {}
  // Tracks texts() live, so the count changes as soon as setTrip rebuilds the list.
  int childCount() const override { return static_cast<int>(body()->texts().size()); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // child() is const but caches ids, so the cache is reached through const_cast. The vector
    // grows with zeros, zero meaning "not registered": asking for index 3 first makes {0,0,0,0},
    // and only slot 3 gets an id.
    auto& ids = const_cast<BodyAccessible*>(this)->children_;
    if (ids.size() <= static_cast<std::size_t>(index)) ids.resize(static_cast<std::size_t>(index) + 1, 0);
    QAccessible::Id& id = ids[static_cast<std::size_t>(index)];
    // The interface is registered again if the slot is empty or its interface has since been
    // deleted.
    if (!id || !QAccessible::accessibleInterface(id))
      id = QAccessible::registerAccessibleInterface(new TextAccessible(body(), index));
    return QAccessible::accessibleInterface(id);
  }
  // Searches only ids already handed out, so a child that has never been requested gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < children_.size(); ++i)
      if (children_[i] && QAccessible::accessibleInterface(children_[i]) == child) return static_cast<int>(i);
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // x and y are global; the first text in reading order whose rect holds the mapped point wins.
    const QPoint local = body()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i)
      if (body()->texts()[static_cast<std::size_t>(i)]->rect().contains(local)) return child(i);
    return nullptr;
  }
  // Deletes only the interfaces that are still registered.
  ~BodyAccessible() override {
    for (QAccessible::Id id : children_)
      if (id && QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
  }

 private:
  MacTripBody* body() const { return static_cast<MacTripBody*>(widget()); }
  std::vector<QAccessible::Id> children_;
};

QAccessibleInterface* accessibleBody(const QString& className, QObject* object) {
  // The class name must match exactly, so subclasses are not covered; other classes get null and
  // are left to the other factories.
  if (className == QLatin1String(MacTripBody::staticMetaObject.className()) && object && object->isWidgetType())
    return new BodyAccessible(static_cast<MacTripBody*>(object));
  return nullptr;
}

// Word characters for double-click: letters, digits and underscore.
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

}  // namespace

MacTripBody::MacTripBody(QWidget* parent) : QWidget(parent) {
  // A function-local static, so the factory is installed once per process, when the first body is
  // built.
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
  // Click focus lets the body receive the Copy and Select All keys after it is clicked.
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // Fills fonts_ before any layout can run.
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
  // -1 matches no real width, so the next layOut recomputes.
  laidOutWidth_ = -1;
}

void MacTripBody::setTrip(const Trip* trip) {
  // Tells assistive clients the children are about to change, since every index may soon refer to
  // a different text.
  if (QAccessible::isActive()) {
    QAccessibleEvent gone(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&gone);
  }
  sections_.clear();
  sectionPointers_.clear();
  texts_.clear();
  // selected_ indexed the old texts_ and would dangle.
  selected_ = -1;
  selecting_ = false;
  if (trip) {
    const icu::Locale& locale = locale::current();
    for (auto& [day, items] : trip->itemsByDay())
      sections_.push_back(std::make_unique<MacDaySection>(day, std::move(items), locale));
  }
  // sectionPointers_ and texts_ borrow from sections_, so they stay valid until the next setTrip
  // clears it.
  for (auto& section : sections_) {
    sectionPointers_.push_back(section.get());
    section->forEachText([this](MacTextBlock& text) { texts_.push_back(&text); });
  }
  // The cached layout belongs to the old texts; updateGeometry makes the parent ask heightForWidth
  // again.
  laidOutWidth_ = -1;
  updateGeometry();
  update();
}

bool MacTripBody::isHeader(const MacTextBlock* text) const {
  return std::any_of(sectionPointers_.begin(), sectionPointers_.end(),
                     [text](const MacDaySection* s) { return s->header() == text; });
}

MacDaySection* MacTripBody::section(const std::string& day) const {
  for (MacDaySection* s : sectionPointers_)
    if (s->day() == day) return s;
  return nullptr;
}

// ---- Layout

qreal MacTripBody::layOut(qreal width) const {
  // Const through mutable members; exact equality with the last width returns the stored height.
  // Each section is laid out at its top y and returns its height, and the heights are summed.
  if (width == laidOutWidth_) return height_;
  qreal y = 0;
  for (const auto& section : sections_) y += section->layOut(fonts_, width, y);
  laidOutWidth_ = width;
  height_ = y;
  return height_;
}

// Rounded up, so a height of 412.3 gives 413 and the last line is not clipped.
int MacTripBody::heightForWidth(int width) const { return static_cast<int>(std::ceil(layOut(width))); }

QSize MacTripBody::sizeHint() const {
  // Before any layout the hint is 600 wide; heightForWidth then lays out at 600, so later hints
  // reuse that width.
  const int width = laidOutWidth_ > 0 ? static_cast<int>(laidOutWidth_) : 600;
  return QSize(width, heightForWidth(width));
}

// Zero minimum lets layouts shrink the body; the height comes from heightForWidth.
QSize MacTripBody::minimumSizeHint() const { return QSize(0, 0); }

void MacTripBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Re-lays out at the new width so painting and hit tests see the current lines.
  layOut(width());
}

// ---- Painting

namespace {

/// A picture at `scale` pixels a point, drawn by `paint` in points.
template <class Paint>
QPixmap picture(QSizeF size, qreal scale, Paint&& paint) {
  // Sized in device pixels with the ratio set, so paint draws in points; 10×10 points at scale 2
  // is a 20×20 pixmap.
  QPixmap pixmap((size * scale).toSize());
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p);
  return pixmap;
}

/// The pictures the cards are painted from, shared by every body of the process: a few of them, in
/// the colours of the appearances shown so far, each drawn once and not for every card.
QHash<QString, QPixmap>& pictures() {
  // Never deleted and never pruned; one entry is added for each new kind, colour set and scale.
  static auto* drawn = new QHash<QString, QPixmap>;
  return *drawn;
}

// Kind, each colour as #AARRGGBB, then the scale: a card with white fill and black edge at scale 2
// gives "card/#ffffffff/#ff000000/2".
QString pictureKey(QStringView kind, std::initializer_list<QColor> colours, qreal scale) {
  QString key = kind.toString();
  for (const QColor& colour : colours) key += QLatin1Char('/') + colour.name(QColor::HexArgb);
  return key + QLatin1Char('/') + QString::number(scale);
}

/// The corner margin of a card's picture: the corner's radius and its 1-point edge.
constexpr int cardMargin = int(MacItemRow::cornerRadius) + 1;

/// A card at its least size: the fill, with the 1-point edge inside its rounded outline. A card of
/// any size is its corners, its edges stretched along their length, and its middle filled.
QPixmap cardPicture(const QColor& fill, const QColor& edge, qreal scale) {
  const QString key = pictureKey(u"card", {fill, edge}, scale);
  auto it = pictures().find(key);
  if (it != pictures().end()) return *it;
  // Two corners plus one middle row and column, which drawCard stretches; for a radius of 6, m is
  // 7 and the picture is 15 points square.
  const qreal side = 2 * cardMargin + 1;
  auto paint = [&](QPainter& p) {
    QPainterPath path;
    // Inset by half a point, so the 1-point pen is centred on pixel centres and stays inside the
    // picture.
    path.addRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), MacItemRow::cornerRadius, MacItemRow::cornerRadius);
    p.fillPath(path, fill);
    p.setPen(QPen(edge, 1));
    p.drawPath(path);
  };
  // insert returns an iterator to the stored copy, which is returned.
  return *pictures().insert(key, picture(QSizeF(side, side), scale, paint));
}

// Draws box as a nine-slice of the card picture: fixed corners, stretched edges and a filled
// middle.
void drawCard(QPainter& p, const QRect& box, const QPixmap& picture, const QColor& fill) {
  const int m = cardMargin;
  const qreal scale = picture.devicePixelRatio();
  const int side = 2 * m + 1;
  // Source rectangles are in the picture's pixels.
  auto source = [scale](int x, int y, int w, int h) { return QRectF(x * scale, y * scale, w * scale, h * scale); };
  // Clamped at zero: a box narrower than 2m draws only its corners, side by side, spanning 2m.
  const int innerWidth = std::max(0, box.width() - 2 * m);
  const int innerHeight = std::max(0, box.height() - 2 * m);
  // right and bottom are where the far corners begin.
  const int left = box.left(), top = box.top(), right = box.left() + m + innerWidth,
            bottom = box.top() + m + innerHeight;
  p.drawPixmap(QRectF(left, top, m, m), picture, source(0, 0, m, m));
  p.drawPixmap(QRectF(right, top, m, m), picture, source(side - m, 0, m, m));
  p.drawPixmap(QRectF(left, bottom, m, m), picture, source(0, side - m, m, m));
  p.drawPixmap(QRectF(right, bottom, m, m), picture, source(side - m, side - m, m, m));
  if (innerWidth > 0) {
    // The top and bottom edges stretch the picture's single middle column along innerWidth.
    p.drawPixmap(QRectF(left + m, top, innerWidth, m), picture, source(m, 0, 1, m));
    p.drawPixmap(QRectF(left + m, bottom, innerWidth, m), picture, source(m, side - m, 1, m));
  }
  if (innerHeight > 0) {
    // The side edges stretch the single middle row along innerHeight.
    p.drawPixmap(QRectF(left, top + m, m, innerHeight), picture, source(0, m, m, 1));
    p.drawPixmap(QRectF(right, top + m, m, innerHeight), picture, source(side - m, m, m, 1));
  }
  // The middle is filled directly with the fill colour instead of being stretched from the
  // picture.
  if (innerWidth > 0 && innerHeight > 0) p.fillRect(QRect(left + m, top + m, innerWidth, innerHeight), fill);
}

/// The kind's symbol on its tinted disc.
QPixmap badgePicture(const QString& symbol, const QColor& disc, const QColor& colour, qreal scale) {
  // The symbol name acts as the kind, so each symbol gets its own entry for each colour pair and
  // scale.
  const QString key = pictureKey(symbol, {disc, colour}, scale);
  auto it = pictures().find(key);
  if (it != pictures().end()) return *it;
  const qreal size = MacItemRow::badgeSize, glyph = MacItemRow::symbolSize;
  auto paint = [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(0, 0, size, size));
    // The glyph is centred on the disc.
    p.drawPixmap(QPointF((size - glyph) / 2, (size - glyph) / 2),
                 vuzavovid::vqSymbolPixmap(symbol, int(glyph), colour, scale));
  };
  return *pictures().insert(key, picture(QSizeF(size, size), scale, paint));
}

}  // namespace

void MacTripBody::paintEvent(QPaintEvent* event) {
  // Lays out first, so every rect used below matches the current width.
  layOut(width());
  const QRectF exposed = event->rect();
  QPainter p(this);
  // Resolved now, for the appearance the body is drawn in.
  const QColor card = AppPalette::card().resolve(this);
  const QColor stroke = AppPalette::hairlineSoft().resolve(this);
  const QColor wash = AppPalette::accentWash().resolve(this);
  const QColor accent = AppPalette::accent().resolve(this);
  const QColor ink = AppPalette::ink().resolve(this);
  const QColor secondary = AppPalette::inkSecondary().resolve(this);
  const QColor tertiary = AppPalette::inkTertiary().resolve(this);
  // Picture keys include the device ratio, so each screen density gets its own pictures.
  const qreal scale = devicePixelRatioF();

  const MacTextBlock* selectedText = selected_ >= 0 ? texts_[static_cast<std::size_t>(selected_)] : nullptr;
  auto draw = [&](const MacTextBlock& text, const QColor& color) {
    // Texts outside the exposed area are skipped; an empty rect never intersects, so a zero-height
    // text is still drawn.
    if (!text.rect().intersects(exposed) && text.height() > 0) return;
    p.setPen(color);
    QList<QTextLayout::FormatRange> selection;
    // Highlights only a non-empty selection in this text, from the smaller offset to the larger,
    // in the palette's highlight colours.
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
    // layOut stacks sections downward, so the first one below the exposed area ends the loop and
    // those above are skipped.
    if (section->top() > exposed.bottom()) break;
    if (section->top() + section->height() < exposed.top()) continue;
    draw(*section->header(), tertiary);
    for (const MacItemRow& row : section->rows()) {
      const QRectF box = row.card();
      // Rows are stacked the same way inside a section.
      if (box.top() > exposed.bottom()) break;
      if (box.bottom() < exposed.top()) continue;
      drawCard(p, box.toRect(), cardPicture(card, stroke, scale), card);
      p.drawPixmap(row.badge().topLeft().toPoint(), badgePicture(row.symbol(), wash, accent, scale));
      draw(*row.title(), ink);
      if (row.sub()) draw(*row.sub(), secondary);
      if (row.confirmation()) draw(*row.confirmation(), tertiary);
      if (row.time()) draw(*row.time(), secondary);
    }
  }
}

bool MacTripBody::event(QEvent* event) {
  // Resetting the fonts invalidates the layout; updateGeometry lets the parent fetch the new
  // height.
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
  // Only selectable texts count; the first hit in reading order wins, and -1 means none.
  layOut(width());
  for (std::size_t i = 0; i < texts_.size(); ++i)
    if (texts_[i]->selectable() && texts_[i]->rect().contains(point)) return static_cast<int>(i);
  return -1;
}

QString MacTripBody::selectedText() const {
  if (selected_ < 0 || anchor_ == cursor_) return {};
  // The offsets may be in either order: an anchor of 7 and a cursor of 3 give mid(3, 4).
  return texts_[static_cast<std::size_t>(selected_)]->text().mid(std::min(anchor_, cursor_),
                                                                 std::abs(anchor_ - cursor_));
}

void MacTripBody::select(const MacTextBlock* text, int start, int length) {
  auto it = std::find(texts_.begin(), texts_.end(), text);
  // A text not shown here, or not selectable, leaves the selection as it was.
  if (it == texts_.end() || !text->selectable()) return;
  selected_ = static_cast<int>(it - texts_.begin());
  const int size = static_cast<int>(text->text().size());
  // Offsets are clamped to the text: with 10 characters, start 8 and length 5 give anchor 8 and
  // cursor 10. A negative length puts the cursor before the anchor.
  anchor_ = std::clamp(start, 0, size);
  cursor_ = std::clamp(start + length, 0, size);
  update();
}

void MacTripBody::copy(bool toSelectionBuffer) const {
  const QString text = selectedText();
  if (text.isEmpty()) return;
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The selection buffer is written only where the clipboard supports one; otherwise nothing is
  // copied.
  if (!toSelectionBuffer)
    clipboard->setText(text);
  else if (clipboard->supportsSelection())
    clipboard->setText(text, QClipboard::Selection);
}

void MacTripBody::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const int hit = textAt(event->position());
  // A click outside any text clears the selection, since selected_ becomes -1.
  if (selected_ >= 0) update();
  selected_ = hit;
  selecting_ = hit >= 0;
  if (hit >= 0) {
    // Anchor and cursor meet at the clicked character, so the selection starts empty.
    anchor_ = cursor_ = texts_[static_cast<std::size_t>(hit)]->cursorAt(event->position());
    update();
  }
  event->accept();
}

void MacTripBody::mouseMoveEvent(QMouseEvent* event) {
  // A drag only moves the cursor within the pressed text, even once the pointer leaves it.
  if (selecting_ && (event->buttons() & Qt::LeftButton)) {
    const int at = texts_[static_cast<std::size_t>(selected_)]->cursorAt(event->position());
    if (at != cursor_) {
      cursor_ = at;
      update();
    }
    return;
  }
  // Without a drag, the pointer is an I-beam over selectable text and an arrow elsewhere.
  const Qt::CursorShape shape = textAt(event->position()) >= 0 ? Qt::IBeamCursor : Qt::ArrowCursor;
  if (cursor().shape() != shape) setCursor(shape);
  QWidget::mouseMoveEvent(event);
}

void MacTripBody::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && selecting_) {
    selecting_ = false;
    // The drag's result goes to the selection buffer; an empty selection copies nothing.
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
  // Grows both ways over word characters: in "Gate B12 opens", a click at offset 6 moves start
  // back to 5 and end on to 8, selecting "B12".
  int start = text->cursorAt(event->position()), end = start;
  while (start > 0 && isWordCharacter(s[start - 1])) --start;
  while (end < s.size() && isWordCharacter(s[end])) ++end;
  select(text, start, end - start);
  copy(true);
}

void MacTripBody::keyPressEvent(QKeyEvent* event) {
  // Copy is handled only when something is selected; otherwise the key goes to the base class.
  if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
    copy(false);
    return;
  }
  // Select All takes the whole of the text that holds the current selection, even if it is empty.
  if (event->matches(QKeySequence::SelectAll) && selected_ >= 0) {
    const MacTextBlock* text = texts_[static_cast<std::size_t>(selected_)];
    select(text, 0, static_cast<int>(text->text().size()));
    return;
  }
  QWidget::keyPressEvent(event);  // scrolling keys go on to the scroll area
}

void MacTripBody::contextMenuEvent(QContextMenuEvent* event) {
  // The menu appears only over selectable text.
  const int hit = textAt(event->pos());
  if (hit < 0) return QWidget::contextMenuEvent(event);
  QMenu menu(this);
  QAction* copyAction = menu.addAction(tr("Copy"), this, [this] { copy(false); });
  // Copy is enabled only when this text holds a non-empty selection.
  copyAction->setEnabled(hit == selected_ && !selectedText().isEmpty());
  const MacTextBlock* text = texts_[static_cast<std::size_t>(hit)];
  // Select All picks the text under the pointer; exec runs the menu modally, so text is still
  // current when the action fires.
  menu.addAction(tr("Select All"), this, [this, text] { select(text, 0, static_cast<int>(text->text().size())); });
  menu.exec(event->globalPos());
}

}  // namespace wendlow
