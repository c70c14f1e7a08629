/*
 * Builds and paints a dialog card: a scrollable column with an optional brand row, a title, an
 * optional message and an optional text field, above a fixed row of up to three buttons. It turns
 * button clicks and Return or Escape presses into one result passed to the result handler. The
 * constructor builds the widgets, then applyEnvironment sets fonts, colours and touch sizes; it
 * runs again on every show and on each environment-change event. Every result goes through
 * deliver, which latches fired_ so later clicks and keys are ignored. setOuterMargin or
 * setWindowMargin sets the room around the painted card for its shadow or a backdrop fill.
 */
#include "VUZavoVid/DialogCard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

#include "VUZavoVid/FocusInView.h"
#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/Shadow.h"

namespace vuzavovid {

namespace {

// Multipliers on the base font sizes, plus the button minimum height; the defaults leave desktop
// sizes unchanged.
struct TouchFactors {
  qreal title = 1, body = 1, control = 1, brand = 1, minHeight = 40;
};

TouchFactors touchFactors(bool touch) {
  if (!touch) return {};
  // Each ratio turns a desktop base size into its touch size: 14.5 body text becomes 17, 15
  // controls become 17, 12 brand text becomes 13, and buttons are at least 50 tall.
  return {1.1, 17.0 / 14.5, 17.0 / 15.0, 13.0 / 12.0, 50};
}

// Strokes the inner border of a rounded rectangle: a line of `width` just inside the edge.
void strokeInner(QPainter& p, const QRectF& rect, qreal radius, const QColor& color, qreal width) {
  // A fully clear colour or a zero or negative width draws nothing.
  if (color.alpha() == 0 || width <= 0) return;
  // Insetting by half the width keeps the whole pen inside rect; the radius shrinks by the same
  // amount, clamped at zero, so the stroke follows the outer curve.
  const QRectF inset = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  p.setPen(QPen(color, width));
  p.setBrush(Qt::NoBrush);
  p.drawPath(vqRoundedPath(inset, qMax<qreal>(0, radius - width / 2)));
}

// Sets both WindowText, used by labels, and Text, so either role picks up the colour.
void setTextColor(QWidget* w, const QColor& color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, color);
  pal.setColor(QPalette::Text, color);
  w->setPalette(pal);
}

// Plain-text format keeps content from being read as rich text.
QLabel* plainLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  return label;
}

// The brand mark: the app image scaled to fit 20 × 20 and clipped to a rounded square.
class MarkView : public QWidget {
 public:
  explicit MarkView(QWidget* parent) : QWidget(parent) { setFixedSize(20, 20); }
  QPixmap pixmap;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Without an image the 20 × 20 space stays blank.
    if (pixmap.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipPath(vqRoundedPath(QRectF(0, 0, 20, 20), 5));
    // Fits the image's device-independent size into 20 × 20, keeping its aspect, then centres it;
    // e.g. a 40 × 20 image draws at 20 × 10 from y = 5.
    QSizeF s = pixmap.deviceIndependentSize();
    s.scale(20, 20, Qt::KeepAspectRatio);
    p.drawPixmap(QRectF(QPointF((20 - s.width()) / 2, (20 - s.height()) / 2), s), pixmap, pixmap.rect());
  }
};

// The frame of the dialog's text field: fill, border and the soft focus halo.
class FieldFrame : public QWidget {
 public:
  explicit FieldFrame(QWidget* parent) : QWidget(parent) {}
  bool active = false;
  // The frame keeps 3 pt under the field for the halo; the button row gives them back.
  static constexpr int haloRoom = 3;
  // Inset 20 at the sides and 14 at the top; the bottom keeps haloRoom because the 6-wide halo
  // pen, centred on the field's edge, reaches 3 beyond it.
  QRectF fieldRect() const { return QRectF(rect()).adjusted(20, 14, -20, -haloRoom); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const VQResolved r = VQEnvironment::of(this).resolved();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f = fieldRect();
    // The halo is drawn before the fill, so the fill covers its inner half and only the outer 3
    // shows around the field.
    if (active) {
      p.setPen(QPen(r.t.accentSoft, 6));
      p.setBrush(Qt::NoBrush);
      p.drawPath(vqRoundedPath(f, r.t.radius));
    }
    p.fillPath(vqRoundedPath(f, r.t.radius), r.t.bg);
    // The border is the accent colour while focused, otherwise the theme's hairline.
    strokeInner(p, f, r.t.radius, active ? r.t.accent : r.lineColor(), r.lineWidth());
  }
};

// Plain text wrapped over as many lines as it needs, with extra space between lines; padded 20 at the sides and
// 10 above.
class MessageText : public QWidget {
 public:
  explicit MessageText(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the column layout ask how tall the wrapped text is at a given width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text_);
  }
  // A new font or spacing changes the wrapped height, so updateGeometry makes the layouts measure
  // again.
  void setLook(const QFont& font, const QColor& color, qreal lineSpacing) {
    setFont(font);
    color_ = color;
    spacing_ = lineSpacing;
    updateGeometry();
    update();
  }
  const QString& text() const { return text_; }
  bool hasHeightForWidth() const override { return true; }
  // Removes the two 20 side paddings, rounds the text height up and adds the 10 top padding; e.g.
  // width 440 lays the text out at 400.
  int heightForWidth(int width) const override { return int(std::ceil(layoutLines(width - 40, nullptr))) + 10; }
  QSize sizeHint() const override { return {int(VQDialogCard::maxWidth), heightForWidth(int(VQDialogCard::maxWidth))}; }
  // A zero minimum width lets the column narrow; the height is still measured at the widest card.
  QSize minimumSizeHint() const override { return {0, heightForWidth(int(VQDialogCard::maxWidth))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(color_);
    // Paints through the same routine the size query uses, so painted and measured heights agree.
    layoutLines(width() - 40, &p);
  }

 private:
  // Lays the text out at `width`; draws it when a painter is given. Returns the height of the text.
  qreal layoutLines(qreal width, QPainter* painter) const {
    QTextLayout layout(text_, font());
    QTextOption option;
    // Breaks inside a word when it is wider than the line, so no line overflows.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // Clamped to 1 so a zero or negative width still lays out.
      line.setLineWidth(std::max<qreal>(1, width));
      if (!first) y += spacing_;
      first = false;
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    if (painter) layout.draw(painter, QPointF(20, 10));
    return y;
  }

  QString text_;
  QColor color_;
  qreal spacing_ = 0;
};

// The card's column: it may shrink to any height, so the scroll area scrolls it only when it truly lacks room.
class Column : public QWidget {
 public:
  using QWidget::QWidget;
  // A zero minimum lets the scroll area, not the column, decide when the content is cut off.
  QSize minimumSizeHint() const override { return {0, 0}; }
};

// A scroll area whose preferred height is its content's height, so a short card shows without scrolling.
class ColumnScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    if (!widget()) return QScrollArea::sizeHint();
    // While the viewport has no width yet, the card's widest width is assumed.
    const int w = viewport()->width() > 0 ? viewport()->width() : int(VQDialogCard::maxWidth);
    // The preferred height is the column's height at that width, so the outer layout gives a short
    // card exactly its content's room.
    const int h = widget()->hasHeightForWidth() ? widget()->heightForWidth(w) : widget()->sizeHint().height();
    return {w, h};
  }
  // A zero minimum lets the card shrink below its content, with the scroll bar taking over.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  // Shows the scroll bar only when the column is taller than the room it has.
  void resizeEvent(QResizeEvent* event) override {
    if (widget()) {
      const bool needed = widget()->heightForWidth(width()) > height();
      setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
    QScrollArea::resizeEvent(event);
  }
};

}  // namespace

// ---- VQDialogButton

VQDialogButton::VQDialogButton(const QString& label, Kind kind, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
  setText(label);
  // Both Tab and a click give focus, and the focus ring follows it.
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(label);
}

// The visible button sits ringRim inside the widget on every side, so the ring drawn 3 outside it
// still fits.
QRectF VQDialogButton::buttonRect() const { return QRectF(rect()).adjusted(ringRim, ringRim, -ringRim, -ringRim); }

QSize VQDialogButton::sizeHint() const {
  const QFontMetricsF fm(vqFont(size_, QFont::DemiBold));
  // Label advance plus 16 on each side, text height plus 18 but never below minHeight_, then the
  // rim on all sides; e.g. a 40-wide label gives 72 + 8 = 80.
  const qreal w = std::ceil(fm.horizontalAdvance(text())) + 32;
  const qreal h = qMax(minHeight_, std::ceil(fm.height()) + 18);
  return QSize(int(std::ceil(w + 2 * ringRim)), int(std::ceil(h + 2 * ringRim)));
}

// Clicks in the rim or outside the rounded corners do not press the button.
bool VQDialogButton::hitButton(const QPoint& pos) const { return vqRoundedPath(buttonRect(), 10).contains(pos); }

void VQDialogButton::paintEvent(QPaintEvent*) {
  const VQResolved r = VQEnvironment::of(this).resolved();
  // Plain buttons use panel and ink; primary and danger replace both.
  QColor fill = r.t.panel, label = r.t.ink;
  if (kind_ == Kind::primary) {
    fill = r.t.accent;
    label = r.t.onAccent;
  } else if (kind_ == Kind::danger) {
    fill = r.t.danger;
    label = r.t.onDanger;
  }
  // While pressed, the fill darkens by lowering its HSV value 0.06, clamped at 0; achromatic
  // colours report hue -1, which is replaced by 0 before the colour is rebuilt.
  if (isDown()) {
    float h, s, v, a;
    fill.getHsvF(&h, &s, &v, &a);
    fill = QColor::fromHsvF(h < 0 ? 0 : h, s, qMax(0.0f, v - 0.06f), a);
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF b = buttonRect();
  p.fillPath(vqRoundedPath(b, r.t.radius), fill);
  // Only plain buttons get a hairline; the filled kinds stand out by colour.
  if (kind_ == Kind::plain) strokeInner(p, b, r.t.radius, r.lineColor(), r.lineWidth());
  if (showsFocusRing()) {
    p.setPen(QPen(r.t.accent, 2));
    p.setBrush(Qt::NoBrush);
    // The ring runs 3 outside the button, and its radius grows by 3 to keep the corners
    // concentric.
    p.drawPath(vqRoundedPath(b.adjusted(-3, -3, 3, 3), r.t.radius + 3));
  }
  p.setFont(vqFont(size_, QFont::DemiBold));
  p.setPen(label);
  p.drawText(b, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- VQDialogBackdrop

VQDialogBackdrop::VQDialogBackdrop(QWidget* parent) : QWidget(parent) {}
// A fixed near-black at 52% alpha, the same in every theme.
QColor VQDialogBackdrop::color() { return vqRgb(12, 17, 23, 0.52); }
void VQDialogBackdrop::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), color()); }

// ---- VQDialogCard

VQDialogCard::VQDialogCard(VQDialogContent content, ResultHandler onResult, QWidget* parent)
    : QWidget(parent),
      content_(std::move(content)),
      keys_(VQDialogKeys::from(content_)),
      onResult_(std::move(onResult)) {
  // A translucent background leaves the margin around the card see-through, where the shadow is
  // painted.
  setAttribute(Qt::WA_TranslucentBackground);
  // The card takes no focus itself; focus goes to its buttons or field.
  setFocusPolicy(Qt::NoFocus);
  // The accessible name is the title without its invisible format characters.
  setAccessibleName(vqReadableText(content_.title));
  // build must come first, because applyEnvironment styles the widgets it creates.
  build();
  applyEnvironment();
}

void VQDialogCard::build() {
  outerLayout_ = new QVBoxLayout(this);
  outerLayout_->setContentsMargins(0, 0, 0, 0);
  outerLayout_->setSpacing(0);

  // The column has no parent until setWidget below hands it to the scroll area.
  column_ = new Column;
  column_->setAttribute(Qt::WA_TranslucentBackground);
  auto* col = new QVBoxLayout(column_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // No size constraint, so the column layout never forces a minimum size onto the column the
  // scroll area sizes.
  col->setSizeConstraint(QLayout::SetNoConstraint);

  brandRow_ = new QWidget(column_);
  auto* brandLayout = new QHBoxLayout(brandRow_);
  brandLayout->setContentsMargins(20, 16, 20, 0);
  brandLayout->setSpacing(8);
  mark_ = new MarkView(brandRow_);
  brand_ = new QLabel(brandRow_);
  brand_->setTextFormat(Qt::PlainText);
  brandLayout->addWidget(mark_, 0, Qt::AlignVCenter);
  brandLayout->addWidget(brand_, 0, Qt::AlignVCenter);
  // The stretch keeps the mark and the brand at the left.
  brandLayout->addStretch(1);
  col->addWidget(brandRow_);

  title_ = plainLabel(column_);
  title_->setText(content_.title);
  title_->setContentsMargins(20, 10, 20, 0);
  col->addWidget(title_);

  message_ = new MessageText(content_.message, column_);
  // An empty message hides the paragraph, which keeps its place in the layout.
  message_->setVisible(!content_.message.isEmpty());
  col->addWidget(message_);

  if (content_.field) {
    auto* frame = new FieldFrame(column_);
    fieldFrame_ = frame;
    auto* fl = new QHBoxLayout(frame);
    // Text sits 11 inside the field's 20 side inset and 9 inside its 14 top inset; at the bottom,
    // haloRoom is added under the 9 of padding.
    fl->setContentsMargins(20 + 11, 14 + 9, 20 + 11, 9 + FieldFrame::haloRoom);
    // A static render uses a label and keeps the frame in its active look; field_ stays null, so
    // text() falls back to the initial text.
    if (VQEnvironment::of(this).staticRender) {
      staticField_ = new QLabel(frame);
      staticField_->setTextFormat(Qt::PlainText);
      fl->addWidget(staticField_);
      frame->active = true;
    } else {
      field_ = new QLineEdit(frame);
      field_->setFrame(false);
      field_->setPlaceholderText(content_.field->placeholder);
      field_->setText(content_.field->initial);
      field_->setAttribute(Qt::WA_TranslucentBackground);
      // The card's eventFilter takes Return and Escape from the field and tracks its focus for the
      // frame's halo.
      field_->installEventFilter(this);
      fl->addWidget(field_);
    }
    col->addWidget(frame);
  }
  // The trailing stretch takes any spare height, so the rows stay at the top when the area is
  // taller than its content.
  col->addStretch(1);

  scroll_ = new ColumnScroll(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // A resizable widget makes the column follow the viewport width, so text wraps to the card's
  // width.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Starts hidden; ColumnScroll's resizeEvent turns the bar on only when the column does not fit.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidget(column_);
  vqKeepFocusInView(scroll_);
  vqScrollWithoutTabStop(scroll_);
  column_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  // Expanding gives the scroll area the height left over after the fixed button row.
  scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  outerLayout_->addWidget(scroll_, 1);

  buttonRow_ = new QWidget(this);
  auto* row = new QHBoxLayout(buttonRow_);
  const int rim = int(VQDialogButton::ringRim);
  const int haloRoom = content_.field ? FieldFrame::haloRoom : 0;
  // Margins and spacing subtract each button's rim, so the visible buttons sit 20 from the card's
  // edges and 8 apart: spacing 8 - 2 × 4 = 0 between widgets whose rims add 8. With a field, the
  // top margin also gives back the 3 kept under it, giving 13.
  row->setContentsMargins(20 - rim, 20 - rim - haloRoom, 20 - rim, 20 - rim);
  row->setSpacing(8 - 2 * rim);
  row->addStretch(1);
  // A destructive dialog colours both confirm and alternate as danger.
  const auto confirmKind = content_.destructive ? VQDialogButton::Kind::danger : VQDialogButton::Kind::primary;
  // Cancel comes first, at the left of the others, and only when the content yields a label.
  if (auto label = content_.cancelLabel()) {
    cancel_ = new VQDialogButton(*label, VQDialogButton::Kind::plain, buttonRow_);
    // Each button reports through deliver, so only the first click counts.
    connect(cancel_, &QAbstractButton::clicked, this, [this] { deliver(VQDialogResult::canceled()); });
    row->addWidget(cancel_);
  }
  if (content_.alternate) {
    alternate_ = new VQDialogButton(*content_.alternate, confirmKind, buttonRow_);
    connect(alternate_, &QAbstractButton::clicked, this, [this] { deliver(VQDialogResult::alternate(payload())); });
    row->addWidget(alternate_);
  }
  confirm_ = new VQDialogButton(content_.confirm, confirmKind, buttonRow_);
  connect(confirm_, &QAbstractButton::clicked, this, [this] { deliver(VQDialogResult::confirmed(payload())); });
  row->addWidget(confirm_);
  buttonRow_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  outerLayout_->addWidget(buttonRow_, 0);
  // The initial zero margin goes through the same path as later margin changes.
  setOuterMargin(0);
}

void VQDialogCard::setOuterMargin(qreal margin, std::optional<QColor> backdrop) {
  outer_ = margin;
  // Passing no backdrop clears an earlier one.
  backdrop_ = backdrop;
  applyMargin();
}

void VQDialogCard::setWindowMargin(qreal margin) {
  // Connects only on the first call; later calls just replace the stored margin the handler reads.
  if (!windowMargin_) {
    connect(&VQCompositorWatch::shared(), &VQCompositorWatch::activeChanged, this, [this] {
      if (!windowMargin_) return;
      // While compositing the stored margin applies; otherwise there is none, so the opaque card
      // fills the window.
      outer_ = VQCompositorWatch::compositing() ? *windowMargin_ : 0;
      applyMargin();
    });
  }
  windowMargin_ = margin;
  // A window card has no backdrop fill.
  backdrop_.reset();
  outer_ = VQCompositorWatch::compositing() ? margin : 0;
  applyMargin();
}

void VQDialogCard::applyMargin() {
  const int m = int(std::round(outer_));
  outerLayout_->setContentsMargins(m, m, m, m);
  // Only a window card fixes its width: the widest card plus room on both sides, e.g. 440 + 2 × 52
  // = 544.
  if (windowMargin_) setFixedWidth(int(std::round(maxWidth + 2 * outer_)));
  updateGeometry();
  update();
}

void VQDialogCard::applyEnvironment() {
  const VQEnvironment env = VQEnvironment::of(this);
  const VQResolved r = env.resolved();
  const TouchFactors tf = touchFactors(env.touchMetrics);

  const bool hasBrand = env.style.brand.has_value();
  // A null mark pixmap counts as no mark.
  const bool hasMark = env.style.mark.has_value() && !env.style.mark->isNull();
  // The brand row hides when it has neither text nor mark.
  brandRow_->setVisible(hasBrand || hasMark);
  mark_->setVisible(hasMark);
  static_cast<MarkView*>(mark_)->pixmap = hasMark ? *env.style.mark : QPixmap();
  brand_->setVisible(hasBrand);
  if (hasBrand) {
    brand_->setText(env.style.brand->toUpper());
    QFont f = vqFont(vqScaled(12, this) * tf.brand, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    brand_->setFont(f);
    setTextColor(brand_, r.t.muted);
  }
  title_->setFont(vqFont(vqScaled(20, this) * tf.title, QFont::DemiBold));
  setTextColor(title_, r.t.ink);
  // Line spacing is 0.4 of the scaled body size without the touch factor; e.g. at scale 1 it is
  // 5.8.
  static_cast<MessageText*>(message_)->setLook(vqFont(vqScaled(14.5, this) * tf.body), r.t.muted,
                                               vqScaled(14.5, this) * 0.4);
  const QFont controlFont = vqFont(vqScaled(15, this) * tf.control);
  if (field_) {
    field_->setFont(controlFont);
    QPalette pal = field_->palette();
    pal.setColor(QPalette::Text, r.t.ink);
    pal.setColor(QPalette::PlaceholderText, r.t.muted);
    // A transparent base lets the FieldFrame's fill show through the edit.
    pal.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(pal);
  }
  if (staticField_) {
    staticField_->setFont(controlFont);
    // An empty initial text shows the placeholder in the muted colour instead.
    const bool empty = content_.field->initial.isEmpty();
    staticField_->setText(empty ? content_.field->placeholder : content_.field->initial);
    setTextColor(staticField_, empty ? r.t.muted : r.t.ink);
  }
  // Only confirm always exists; cancel and alternate may be null.
  for (VQDialogButton* b : {cancel_, alternate_, confirm_}) {
    if (!b) continue;
    b->setLabelSize(vqScaled(15, this) * tf.control);
    b->setMinHeight(tf.minHeight);
    b->update();
  }
  updateGeometry();
  update();
}

QRectF VQDialogCard::cardRect() const {
  // The card width is what is left inside the margins, capped at maxWidth, starting at the left
  // margin; e.g. width 600 with margin 52 gives 440 from x = 52, with the rest on the right.
  const qreal w = qMin<qreal>(width() - 2 * outer_, maxWidth);
  // Clamped so a widget smaller than its margins yields an empty rect, not a negative one.
  return QRectF(outer_, outer_, qMax<qreal>(0, w), qMax<qreal>(0, height() - 2 * outer_));
}

int VQDialogCard::heightForWidth(int width) const {
  // Measures as the layouts will: the column's height-for-width at the inner width, plus the
  // button row's fixed hint, plus both margins.
  const int inner = int(qMin<qreal>(width - 2 * outer_, maxWidth));
  QLayout* col = column_->layout();
  // Activating first brings the column layout up to date before it is asked for heights.
  col->activate();
  int h = col->hasHeightForWidth() ? col->totalHeightForWidth(inner) : column_->sizeHint().height();
  h += buttonRow_->sizeHint().height();
  return h + int(std::round(2 * outer_));
}

QSize VQDialogCard::sizeHint() const {
  // The preferred width is the widest card plus both margins.
  const int w = int(std::round(maxWidth + 2 * outer_));
  return {w, heightForWidth(w)};
}

QString VQDialogCard::text() const {
  // Without a line edit (static render or no field) this is the initial text, or an empty string
  // when there is no field.
  if (field_) return field_->text();
  return content_.field ? content_.field->initial : QString();
}

std::optional<QString> VQDialogCard::payload() const {
  // Without a field, results carry no text, not even an empty one.
  if (!content_.field) return std::nullopt;
  return text();
}

QWidget* VQDialogCard::slotWidget(Slot slot) const {
  switch (slot) {
    case Slot::cancel:
      return cancel_;
    case Slot::alternate:
      return alternate_;
    case Slot::confirm:
      return confirm_;
    case Slot::field:
      return field_;
  }
  return nullptr;
}

VQDialogButton* VQDialogCard::button(Slot slot) const {
  // The field slot holds a line edit, not a button, so it maps to null.
  return slot == Slot::field ? nullptr : static_cast<VQDialogButton*>(slotWidget(slot));
}

bool VQDialogCard::hasHiddenEscapeButton() const {
  // False only when Return confirms and a cancel button exists; risky dialogs and those without
  // cancel give true.
  return !(keys_.returnKey == VQDialogKeys::Button::confirm && keys_.hasCancel);
}

void VQDialogCard::focusInitialSlot() {
  QWidget* target = nullptr;
  switch (keys_.focus) {
    case VQDialogKeys::Focus::cancel:
      target = cancel_;
      break;
    case VQDialogKeys::Focus::confirm:
      target = confirm_;
      break;
    case VQDialogKeys::Focus::field:
      target = field_;
      break;
  }
  // No target when the named slot has no widget, e.g. Focus::field while field_ is null in a
  // static render; focus then stays where it was.
  if (target) target->setFocus(Qt::OtherFocusReason);
}

void VQDialogCard::deliver(const VQDialogResult& result) {
  // The first result wins; later clicks and keys are dropped.
  if (fired_) return;
  fired_ = true;
  // Disabling the buttons stops them responding once a result is out.
  for (VQDialogButton* b : {cancel_, alternate_, confirm_}) {
    if (b) b->setEnabled(false);
  }
  // A missing handler still latches the card.
  if (onResult_) onResult_(result);
}

void VQDialogCard::deliverButton(VQDialogKeys::Button button) {
  // Keys can name only cancel or confirm; the alternate result comes only from its button.
  if (button == VQDialogKeys::Button::cancel) {
    deliver(VQDialogResult::canceled());
  } else {
    deliver(VQDialogResult::confirmed(payload()));
  }
}

void VQDialogCard::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Escape's result comes from the derived keys: canceled when a cancel label exists,
      // otherwise confirmed with no text.
      deliver(keys_.escape);
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      deliverButton(keys_.returnKey);
      event->accept();
      return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // A long message scrolls from the buttons under it.
      scroll_->verticalScrollBar()->triggerAction(event->key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                                 : QAbstractSlider::SliderPageStepAdd);
      event->accept();
      return;
    default:
      // Any other key goes to the base class, which passes it on to the parent.
      QWidget::keyPressEvent(event);
  }
}

bool VQDialogCard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Consumed, so the line edit does not also handle Return; fieldReturn picks the outcome.
        deliverButton(keys_.fieldReturn);
        return true;
      }
      if (key->key() == Qt::Key_Escape) {
        deliver(keys_.escape);
        return true;
      }
    } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      // The halo follows the field's focus.
      if (auto* frame = static_cast<FieldFrame*>(fieldFrame_)) {
        frame->active = event->type() == QEvent::FocusIn;
        frame->update();
      }
    }
  }
  // Unconsumed events go on to their target.
  return QWidget::eventFilter(watched, event);
}

void VQDialogCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Restyles on every show, so the card takes the environment of the place where it is shown.
  applyEnvironment();
  // Initial focus is set only on the first show, so showing again keeps the current focus.
  if (!focusedOnce_) {
    focusedOnce_ = true;
    focusInitialSlot();
  }
}

bool VQDialogCard::event(QEvent* event) {
  // The environment-change event restyles the card and is consumed here.
  if (event->type() == vqEnvironmentChangeEvent()) {
    applyEnvironment();
    return true;
  }
  return QWidget::event(event);
}

void VQDialogCard::paintEvent(QPaintEvent*) {
  const VQResolved r = VQEnvironment::of(this).resolved();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The backdrop fills the whole widget, margin included, under the card.
  if (backdrop_) p.fillRect(rect(), *backdrop_);
  const QRectF card = cardRect();
  if (windowMargin_ && !VQCompositorWatch::compositing()) {
    // The whole window while nothing composites: opaque to its edges (the window is cut to the card's corners),
    // without a shadow, whose clear pixels would show black.
    p.fillRect(rect(), vqOpaqueOver(r.t.panel, r.t.bg));
    strokeInner(p, card, cornerRadius, r.lineColor(), r.lineWidth());
    return;
  }
  // A faint shadow offset 1 down and a darker one offset 12 down, both under the panel fill.
  vqDrawShadow(p, card, cornerRadius, {vqRgb(0, 0, 0, 0.1), 2, QPointF(0, 1)});
  vqDrawShadow(p, card, cornerRadius, {vqRgb(0, 0, 0, 0.22), 18, QPointF(0, 12)});
  p.fillPath(vqRoundedPath(card, cornerRadius), r.t.panel);
  strokeInner(p, card, cornerRadius, r.lineColor(), r.lineWidth());
}

}  // namespace vuzavovid
