/*
 * Themed building blocks for settings screens: labels, panels, link and bordered buttons,
 * hairlines, two push-button proxy styles, and the page and card that assemble them. Colours come
 * from AppPalette, resolved against the widget's appearance, either at paint time or on refresh.
 * Widgets that keep a resolved colour in a palette, font or style sheet (MicroLabel, SettingsPage,
 * SettingsCard) resolve it again on the kit's environment-change event. SettingsPage puts its
 * content in a column at most 560 wide, centred inside a scroll area. SettingsCard stacks rows on
 * a rounded surface with 1-pixel divider widgets between them, and the surface paints those
 * dividers itself.
 */
#include "Wendlow/Theme/DesignSystem.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

#include <cmath>

#include "VUZavoVid/FocusInView.h"
#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/Shadow.h"
#include "Wendlow/Theme/LiveTint.h"

namespace wendlow {

namespace {

using vuzavovid::vqEnvironmentChangeEvent;
using vuzavovid::vqFont;
using vuzavovid::vqRoundedPath;

// One font serves both drawing and labelSize, so the measured label matches the painted one: 12
// bold, uppercase, tracked 1.6.
QFont buttonFont() {
  QFont f = vqFont(12, QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
  f.setCapitalization(QFont::AllUppercase);
  return f;
}

// An option that is not a button option gives an empty label, which measures zero wide.
QString buttonText(const QStyleOption* option) {
  if (auto* b = qstyleoption_cast<const QStyleOptionButton*>(option)) return b->text;
  return {};
}

// Rounded up to whole pixels so a layout never gives the label less than it needs.
QSizeF labelSize(const QString& text) {
  const QFontMetricsF fm(buttonFont());
  return {std::ceil(fm.horizontalAdvance(text)), std::ceil(fm.height())};
}

// Only WindowText is replaced, the role a QLabel draws its text in; the rest of the palette is
// kept.
void setColor(QWidget* w, const QColor& c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, c);
  w->setPalette(pal);
}

}  // namespace

// ---- MicroLabel

QLabel* wrappedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Plain text, so markup characters in the text show literally.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  return label;
}

MicroLabel::MicroLabel(const QString& text, WLDynamicColor color, qreal size, QWidget* parent)
    : QLabel(parent), text_(text), color_(std::move(color)), size_(size) {
  setTextFormat(Qt::PlainText);
  refresh();
}

// Letter spacing scales with size: at 11 it is 1.76. The colour is fixed into the palette here, so
// it goes stale until the next refresh.
void MicroLabel::refresh() {
  setText(text_.toUpper());
  QFont f = vqFont(size_, QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, size_ * 0.16);
  setFont(f);
  setColor(this, color_.resolve(this));
}

bool MicroLabel::event(QEvent* event) {
  if (event->type() == vqEnvironmentChangeEvent()) refresh();
  return QLabel::event(event);
}

// ---- RoundedPanel

RoundedPanel::RoundedPanel(qreal radius, Colour fill, QWidget* parent)
    : QWidget(parent), radius_(radius), fill_(std::move(fill)) {}

// The closure copies the colour pair and multiplies its existing alpha: accentWash's light alpha
// 0.10 at share 0.5 gives 0.05.
RoundedPanel::Colour RoundedPanel::of(const WLDynamicColor& color, qreal share) {
  return [color, share](const QWidget* w) {
    QColor c = color.resolve(w);
    c.setAlphaF(float(c.alphaF() * share));
    return c;
  };
}

void RoundedPanel::setFill(Colour fill) {
  fill_ = std::move(fill);
  update();
}

void RoundedPanel::setEdge(Colour edge, qreal width) {
  edge_ = std::move(edge);
  edgeWidth_ = width;
  update();
}

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The shape is inset by half the edge width so the centred stroke lies wholly inside the widget.
  const qreal inset = edge_ ? edgeWidth_ / 2 : 0;
  const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
  // A negative radius gives a capsule (half the height). Otherwise the radius shrinks by the
  // inset, floored at 0: radius 8 with edge width 2 gives 7.
  const qreal radius = radius_ < 0 ? shape.height() / 2 : std::max<qreal>(0, radius_ - inset);
  p.setPen(edge_ ? QPen(edge_(this), edgeWidth_) : QPen(Qt::NoPen));
  p.setBrush(fill_ ? fill_(this) : QColor(Qt::transparent));
  p.drawRoundedRect(shape, radius, radius);
}

void RoundedPanel::mousePressEvent(QMouseEvent* event) {
  // onClick runs before the base handler, and only for the left button.
  if (onClick && event->button() == Qt::LeftButton) onClick();
  QWidget::mousePressEvent(event);
}

// ---- LinkButton

LinkButton::LinkButton(const QString& text, WLDynamicColor ink, QWidget* parent)
    : QPushButton(text, parent), ink_(std::move(ink)) {
  setFlat(true);
  setCursor(Qt::PointingHandCursor);
  // Hover attributes are needed for the HoverEnter and HoverLeave events that event() repaints on.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QColor LinkButton::currentColor() const {
  // A disabled link uses inkTertiary whatever ink it was given.
  return isEnabled() ? ink_.resolve(this) : AppPalette::inkTertiary().resolve(this);
}

QSize LinkButton::sizeHint() const {
  const QFontMetrics fm(font());
  // One pixel each side for the focus ring drawn around the text.
  return {fm.horizontalAdvance(text()) + 2, fm.height() + 2};
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = font();
  // Underlined only while hovered and enabled.
  f.setUnderline(underMouse() && isEnabled());
  p.setFont(f);
  p.setPen(currentColor());
  // The text is inset 1 on each side, inside the 2 pixels added by sizeHint.
  const QRect room = rect().adjusted(1, 1, -1, -1);
  p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
  if (hasFocus()) {
    QStyleOptionFocusRect ring;
    ring.initFrom(this);
    ring.rect = rect();
    ring.backgroundColor = palette().color(QPalette::Window);
    // The focus frame is whatever the current style draws for PE_FrameFocusRect.
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &p, this);
  }
}

bool LinkButton::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
      update();
      break;
    default:
      // A kit environment change repaints so the ink is resolved again for the new appearance.
      if (event->type() == vqEnvironmentChangeEvent()) update();
      break;
  }
  return QPushButton::event(event);
}

// ---- Bordered buttons

void makeBorderedButton(QPushButton* button, bool prominent, QMargins padding) {
  // A sheet of the button's own, with every colour it draws: it hands nothing down (a button has no children).
  followAppearance(button, [button, prominent, padding] {
    // HexArgb keeps alpha in the sheet, which hairline needs.
    const auto hex = [button](const WLDynamicColor& c) { return c.resolve(button).name(QColor::HexArgb); };
    const QString fill = hex(prominent ? AppPalette::accentFill() : AppPalette::panel());
    const QString pressed = hex(prominent ? AppPalette::accentPressed() : AppPalette::well());
    const QString ink = hex(prominent ? AppPalette::onAccent() : AppPalette::ink());
    const QString edge = hex(prominent ? AppPalette::accentFill() : AppPalette::hairline());
    // Padding is written top, right, bottom, left, the CSS order.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                         "border-radius: 6px; padding: %4px %5px %6px %7px; } "
                                         "QPushButton:pressed { background: %8; } "
                                         "QPushButton:disabled { color: %9; }")
                              .arg(fill, ink, edge)
                              .arg(padding.top())
                              .arg(padding.right())
                              .arg(padding.bottom())
                              .arg(padding.left())
                              .arg(pressed, hex(AppPalette::inkTertiary())));
  });
}

// ---- Hairline

Hairline::Hairline(QWidget* parent) : QWidget(parent) {
  // The widget is 2 high but paints only its top 1.5.
  setFixedHeight(2);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRectF(0, 0, width(), 1.5), AppPalette::hairlineSoft().resolve(this));
}

// ---- LabelButtonStyle

void LabelButtonStyle::install(QAbstractButton* button, LabelButtonStyle* style) {
  // Parented to the button, the style is deleted with it; polish is called here to apply the size
  // policy and cursor at once.
  style->setParent(button);
  button->setStyle(style);
  style->polish(button);
}

void LabelButtonStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // fullWidth_ decides whether the button stretches across its row or keeps its hinted width.
  widget->setSizePolicy(fullWidth_ ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  widget->setCursor(Qt::PointingHandCursor);
}

// ---- GoldButtonStyle

WLDynamicColor GoldButtonStyle::fill(bool pressed) {
  return pressed ? AppPalette::accentPressed() : AppPalette::accentFill();
}

void GoldButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
  if (element != CE_PushButton) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  // State_Sunken marks a press, which switches to the accentPressed fill.
  const bool pressed = option->state & State_Sunken;
  const QRectF r(option->rect);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(vqRoundedPath(r, 3), fill(pressed).resolve(widget));
  painter->setFont(buttonFont());
  painter->setPen(AppPalette::onAccent().resolve(widget));
  painter->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, buttonText(option));
  painter->restore();
}

QSize GoldButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                        const QWidget* widget) const {
  if (type != CT_PushButton) return QProxyStyle::sizeFromContents(type, option, size, widget);
  const QSizeF label = labelSize(buttonText(option));
  // The width is the label alone, with no side padding; the height is at least 44, else label plus
  // 30 (a 15-high label gives 45).
  return QSize(int(label.width()), int(std::max<qreal>(44, label.height() + 30)));
}

// ---- GhostButtonStyle

WLDynamicColor GhostButtonStyle::labelColor(bool pressed) {
  return pressed ? AppPalette::accentStrong() : AppPalette::ink();
}

void GhostButtonStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const {
  if (element != CE_PushButton) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const bool pressed = option->state & State_Sunken;
  const QRectF r(option->rect);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QPen pen(AppPalette::hairline().resolve(widget), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // The stroke is centred on the edge; half of it falls outside, so draw it half a point in.
  painter->drawPath(vqRoundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 3));
  painter->setFont(buttonFont());
  // A button that cannot be pressed reads as such: its label in the quieter ink, its glyph faded.
  const bool enabled = option->state & State_Enabled;
  painter->setPen((enabled ? labelColor(pressed) : AppPalette::inkTertiary()).resolve(widget));
  // A glyph goes before the label, the two centred together 8 apart.
  const QSize glyph = glyphSize(option);
  if (glyph.isEmpty()) {
    painter->drawText(r, Qt::AlignCenter | Qt::TextSingleLine, buttonText(option));
  } else {
    const QSizeF label = labelSize(buttonText(option));
    // The glyph, an 8 gap and the label are centred as one block: centre 100, glyph 16 and label
    // 60 make 84, so the glyph starts at 58 and the text at 82.
    const qreal left = r.center().x() - (glyph.width() + 8 + label.width()) / 2;
    auto* b = qstyleoption_cast<const QStyleOptionButton*>(option);
    // A non-empty glyph size means the cast succeeded, so b is non-null here. The pixmap is taken
    // at the device's pixel ratio.
    const QPixmap pixmap = b->icon.pixmap(glyph, painter->device()->devicePixelRatioF());
    // A disabled glyph keeps its colour, faded like the label (the platform's greyed glyph can be brighter).
    if (!enabled) painter->setOpacity(0.45);
    painter->drawPixmap(QPointF(left, r.center().y() - glyph.height() / 2.0), pixmap);
    painter->setOpacity(1);
    // The text box is the measured width plus one, starting after the glyph and the gap.
    painter->drawText(QRectF(left + glyph.width() + 8, r.top(), label.width() + 1, r.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, buttonText(option));
  }
  painter->restore();
}

QSize GhostButtonStyle::glyphSize(const QStyleOption* option) {
  auto* b = qstyleoption_cast<const QStyleOptionButton*>(option);
  // An empty size, meaning no glyph, comes from a non-button option or a null icon.
  return b && !b->icon.isNull() ? b->iconSize : QSize();
}

QSize GhostButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                         const QWidget* widget) const {
  if (type != CT_PushButton) return QProxyStyle::sizeFromContents(type, option, size, widget);
  const QSizeF label = labelSize(buttonText(option));
  const QSize glyph = glyphSize(option);
  // Fourteen each side unless full width. A 70×15 label with a 16×16 glyph gives 70+24+28 = 122
  // wide and 16+26 = 42 high.
  const qreal sides = fullWidth() ? 0 : 14;
  const qreal glyphWidth = glyph.isEmpty() ? 0 : glyph.width() + 8;
  return QSize(int(label.width() + glyphWidth + 2 * sides), int(std::max<qreal>(label.height(), glyph.height()) + 26));
}

// ---- SettingsPage

namespace {

// A one-line title that shrinks down to 0.6 of its size before it is cut with an ellipsis.
class ShrinkingTitle : public QWidget {
 public:
  ShrinkingTitle(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text_);
  }
  // Serif, base size 34, scaled with the desktop's text size.
  WLScaledFont scaled{34, WLScaledFont::TextStyle::largeTitle, QFont::Normal, WLScaledFont::Design::serif};

  QFont fittedFont(qreal width) const {
    QFont f = scaled.font(this);
    const qreal full = QFontMetricsF(f).horizontalAdvance(text_);
    // The full > 0 test also keeps the division away from zero. Width 300 against a full 400 gives
    // factor 0.75, so 34 px becomes 25; below 0.6 the size stops shrinking and paintEvent elides
    // instead.
    if (full > width && full > 0) {
      const qreal factor = std::max(0.6, width / full);
      f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * factor))));
    }
    return f;
  }
  QSize sizeHint() const override {
    const QFontMetricsF fm(scaled.font(this));
    return QSize(int(std::ceil(fm.horizontalAdvance(text_))), int(std::ceil(fm.height())));
  }
  // Zero minimum width lets the layout squeeze the title; its height stays fixed.
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QFont f = fittedFont(width());
    p.setFont(f);
    p.setPen(AppPalette::ink().resolve(this));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(f).elidedText(text_, Qt::ElideRight, width()));
  }

 private:
  QString text_;
};

// Centres a column of at most 560 wide.
class CentredColumn : public QWidget {
 public:
  // The column is placed by resizeEvent rather than a layout, so heightForWidth and sizeHint
  // forward to it by hand.
  explicit CentredColumn(QWidget* column) : column_(column) {
    column_->setParent(this);
    setAttribute(Qt::WA_TranslucentBackground);
  }
  QSize sizeHint() const override { return column_->sizeHint(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    // The column's height is asked at the capped width it will actually get.
    const int cw = std::min(w, 560);
    return column_->hasHeightForWidth() ? column_->heightForWidth(cw) : column_->sizeHint().height();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int cw = std::min(width(), 560);
    // At 800 wide the column is 560 wide and starts at x 120.
    column_->setGeometry((width() - cw) / 2, 0, cw, height());
  }

 private:
  QWidget* column_;
};

}  // namespace

SettingsPage::SettingsPage(std::optional<QString> title, QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // A resizable widget keeps the centred column as wide as the viewport; horizontal scrolling is
  // off.
  setWidgetResizable(true);
  vuzavovid::vqKeepFocusInView(this);
  vuzavovid::vqScrollWithoutTabStop(this);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column_ = new QWidget;
  column_->setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(column_);
  layout->setContentsMargins(16, 8, 16, 32);
  layout->setSpacing(24);
  if (title) {
    title_ = new ShrinkingTitle(*title, column_);
    layout->addWidget(title_);
  }
  if (content) layout->addWidget(content);
  // The stretch keeps title and content at the top when the page is taller than they need.
  layout->addStretch(1);
  auto* centred = new CentredColumn(column_);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // The height-for-width policy lets the scroll area size the column from its width, so wrapped
  // text gets its full height.
  policy.setHeightForWidth(true);
  centred->setSizePolicy(policy);
  setWidget(centred);
  centred->setAutoFillBackground(false);
  // The viewport fills with its Window colour, which refresh sets to bg.
  viewport()->setAutoFillBackground(true);
  refresh();
}

void SettingsPage::refresh() {
  QPalette pal = viewport()->palette();
  pal.setColor(QPalette::Window, AppPalette::bg().resolve(this));
  viewport()->setPalette(pal);
  update();
}

bool SettingsPage::event(QEvent* event) {
  if (event->type() == vqEnvironmentChangeEvent()) refresh();
  return QScrollArea::event(event);
}

// ---- SettingsCard

namespace {

class CardSurface : public QWidget {
 public:
  /// Where a divider ends on a card `width` wide: at the inner edge of the 1-wide border.
  static qreal dividerEnd(int width) { return width - 1; }
  CardSurface(WLDynamicColor ground, QWidget* parent) : QWidget(parent), ground_(std::move(ground)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    // The ground fills a radius-14 shape; the border follows at 13.5, half a pixel in.
    p.fillPath(vqRoundedPath(r, 14), ground_.resolve(this));
    // Dividers sit between rows, indented 16 at the leading edge; they stop where the border begins, so the two
    // translucent lines never overlap into a darker notch on the card's edge.
    for (QWidget* divider : findChildren<QWidget*>(QStringLiteral("divider"), Qt::FindDirectChildrenOnly)) {
      p.fillRect(QRectF(16, divider->y(), dividerEnd(width()) - 16, 1), AppPalette::hairlineSoft().resolve(this));
    }
    QColor border = AppPalette::hairline().resolve(this);
    // The border is the hairline colour at 0.55 of its alpha.
    border.setAlphaF(border.alphaF() * 0.55f);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(vqRoundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 13.5));
  }

 private:
  WLDynamicColor ground_;
};

// One row of the card: padded 16 at the sides and 6 at top and bottom, at least 44 high.
class CardRow : public QWidget {
 public:
  explicit CardRow(QWidget* content) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 16, 6);
    // Content that may grow spans the row, so that a labelled row can put its value at the far
    // edge; content that keeps its own width (a check box, a link button) sits at the leading edge.
    const bool grows = content->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag;
    layout->addWidget(content, 1, grows ? Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
    // Rows are at least 44 high, beyond the 6 of padding top and bottom.
    setMinimumHeight(44);
  }
};

}  // namespace

SettingsCard::SettingsCard(std::optional<QString> title, std::optional<QString> line, WLDynamicColor ground,
                           const QList<QWidget*>& rows, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  if (title) {
    auto* label = new MicroLabel(*title, AppPalette::accentStrong(), 11, this);
    label->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(label);
  }
  auto* card = new CardSurface(std::move(ground), this);
  card_ = card;
  auto* stack = new QVBoxLayout(card);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  for (int i = 0; i < rows.size(); ++i) {
    // Dividers go only between rows: n rows get n−1, and none for zero or one row.
    if (i > 0) {
      auto* divider = new QWidget(card);
      divider->setFixedHeight(1);
      divider->setAttribute(Qt::WA_TransparentForMouseEvents);
      // This object name is what CardSurface looks for when it paints dividers.
      divider->setObjectName(QStringLiteral("divider"));
      stack->addWidget(divider);
      ++dividers_;
    }
    stack->addWidget(new CardRow(rows[i]));
  }
  layout->addWidget(card);
  if (line) {
    line_ = new QLabel(*line, this);
    line_->setTextFormat(Qt::PlainText);
    line_->setWordWrap(true);
    line_->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(line_);
  }
  refresh();
}

void SettingsCard::refresh() {
  if (line_) {
    // The font is rebuilt on each refresh so a change in text scale reaches the footnote line.
    WLScaledFont{12.5, WLScaledFont::TextStyle::footnote, QFont::Normal, WLScaledFont::Design::standard}.apply(line_);
    setColor(line_, AppPalette::inkSecondary().resolve(this));
  }
  // The card repaints to resolve its ground, dividers and border for the new appearance.
  card_->update();
}

bool SettingsCard::event(QEvent* event) {
  if (event->type() == vqEnvironmentChangeEvent()) refresh();
  return QWidget::event(event);
}

}  // namespace wendlow
