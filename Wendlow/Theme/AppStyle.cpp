#include "Wendlow/Theme/AppStyle.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStyleOption>
#include <QWidget>

#include "VUZavoVid/DialogCard.h"
#include "VUZavoVid/Glyphs.h"
#include "Wendlow/Theme/AppPalette.h"

namespace wendlow {

namespace {

// Two chevrons pointing along the bar: more items than fit. Drawn at any size, in the text colour.
class OverflowIconEngine final : public QIconEngine {
 public:
  explicit OverflowIconEngine(bool vertical) : vertical_(vertical) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    const QPalette palette = QGuiApplication::palette();
    const QColor ink =
        palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText);
    const qreal side = std::min(rect.width(), rect.height());
    const QRectF square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(square.center());
    if (vertical_) painter->rotate(90);
    for (qreal shift : {-side / 6, side / 6}) {
      const QRectF glyph(-side / 2 + shift, -side / 2, side, side);
      vuzavovid::vqStrokeGlyph(*painter, vuzavovid::VQGlyph::chevronRight, glyph, 2, ink);
    }
    painter->restore();
  }
  QIconEngine* clone() const override { return new OverflowIconEngine(vertical_); }

 private:
  bool vertical_;
};

// `over` laid on `under` at `share` of its strength (the result is opaque).
QColor mix(const QColor& over, const QColor& under, double share) {
  const double a = share * over.alphaF();
  return QColor::fromRgbF(float(over.redF() * a + under.redF() * (1 - a)),
                          float(over.greenF() * a + under.greenF() * (1 - a)),
                          float(over.blueF() * a + under.blueF() * (1 - a)));
}

QPalette::ColorGroup groupOf(const QStyleOption* option) {
  if (!(option->state & QStyle::State_Enabled)) return QPalette::Disabled;
  return option->state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
}

// A check box or radio button indicator in `option->rect`: a ring of the field's text colour over the field while
// unticked, the highlight filled with a mark of the highlighted-text colour while ticked.
void drawIndicator(const QStyleOption* option, QPainter* painter, bool radio) {
  const QPalette& pal = option->palette;
  const QPalette::ColorGroup group = groupOf(option);
  const bool enabled = option->state & QStyle::State_Enabled;
  const bool on = option->state & (QStyle::State_On | QStyle::State_NoChange);
  const QColor field = pal.color(group, QPalette::Base);
  // The field's own text colour: a label's colour may be a quieter one (the update card's switch).
  QColor ring = mix(pal.color(group, QPalette::Text), field, enabled ? AppStyle::ringShare : 0.3);
  QColor fill = field;
  QColor accent = pal.color(group, QPalette::Highlight);
  if (!enabled) accent = mix(accent, field, 0.45);
  if (on) ring = fill = accent;
  if (option->state & QStyle::State_Sunken) fill = on ? mix(accent, field, 0.8) : mix(accent, field, 0.15);
  const qreal side = std::min(option->rect.width(), option->rect.height());
  const QRectF box(option->rect.x() + (option->rect.width() - side) / 2.0,
                   option->rect.y() + (option->rect.height() - side) / 2.0, side, side);
  const QRectF edge = box.adjusted(0.5, 0.5, -0.5, -0.5);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(ring, 1));
  painter->setBrush(fill);
  if (radio)
    painter->drawEllipse(edge);
  else
    painter->drawRoundedRect(edge, side * 0.2, side * 0.2);
  if (on) {
    const QColor mark = pal.color(group, QPalette::HighlightedText);
    if (radio) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(mark);
      const qreal dot = side * 0.36;
      painter->drawEllipse(QRectF(box.center().x() - dot / 2, box.center().y() - dot / 2, dot, dot));
    } else if (option->state & QStyle::State_NoChange) {
      painter->setPen(QPen(mark, std::max<qreal>(1.5, side / 8), Qt::SolidLine, Qt::RoundCap));
      painter->drawLine(QPointF(box.left() + side * 0.28, box.center().y()),
                        QPointF(box.right() - side * 0.28, box.center().y()));
    } else {
      QPainterPath tick;
      tick.moveTo(box.left() + side * 0.26, box.top() + side * 0.52);
      tick.lineTo(box.left() + side * 0.43, box.top() + side * 0.69);
      tick.lineTo(box.left() + side * 0.75, box.top() + side * 0.33);
      painter->setPen(QPen(mark, std::max<qreal>(1.5, side / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter->setBrush(Qt::NoBrush);
      painter->drawPath(tick);
    }
  }
  painter->restore();
}

}  // namespace

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
  switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
      drawIndicator(option, painter, false);
      return;
    case PE_IndicatorRadioButton:
      drawIndicator(option, painter, true);
      return;
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

void AppStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
  const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
  if (control != CC_ScrollBar || !bar) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  // The groove and the arrows as the platform draws them; the handle a capsule of the text colour over the
  // window colour, firmer while hovered or dragged.
  QStyleOptionSlider rest(*bar);
  rest.subControls &= ~SC_ScrollBarSlider;
  QProxyStyle::drawComplexControl(control, &rest, painter, widget);
  if (!(bar->subControls & SC_ScrollBarSlider) || bar->minimum == bar->maximum) return;
  const QRect slider = proxy()->subControlRect(control, bar, SC_ScrollBarSlider, widget);
  if (slider.isEmpty()) return;
  const QPalette::ColorGroup group = groupOf(option);
  const bool engaged = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & (State_MouseOver | State_Sunken));
  const QColor handle = mix(bar->palette.color(group, QPalette::WindowText),
                            bar->palette.color(group, QPalette::Window), engaged ? 0.78 : handleShare);
  const bool horizontal = bar->orientation == Qt::Horizontal;
  const qreal across = horizontal ? slider.height() : slider.width();
  const qreal inset = std::max<qreal>(2, across * 0.2);
  const QRectF capsule = QRectF(slider).adjusted(horizontal ? 1 : inset, horizontal ? inset : 1,
                                                 horizontal ? -1 : -inset, horizontal ? -inset : -1);
  const qreal radius = std::min(capsule.width(), capsule.height()) / 2;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(handle);
  painter->drawRoundedRect(capsule, radius, radius);
  painter->restore();
}

void AppStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (widget->windowType() == Qt::Popup) widget->installEventFilter(this);
}

bool AppStyle::eventFilter(QObject* watched, QEvent* event) {
  // A pop-up is a window of its own and would keep the application's palette: each time it opens it takes the
  // palette of the window it opens from, so that a menu of a Midnight window is dark, whenever it was made.
  if (event->type() == QEvent::Show) {
    auto* popup = qobject_cast<QWidget*>(watched);
    // A palette that the pop-up's own code set stays.
    constexpr const char* taken = "wendlowTakenPalette";
    if (popup && popup->windowType() == Qt::Popup && popup->parentWidget() &&
        (!popup->testAttribute(Qt::WA_SetPalette) || popup->property(taken).toBool())) {
      const QPalette from = popup->parentWidget()->window()->palette();
      popup->setProperty(taken, true);
      if (popup->palette() != from) popup->setPalette(from);
    }
  }
  return QProxyStyle::eventFilter(watched, event);
}

void AppStyle::install() {
  if (qobject_cast<AppStyle*>(QApplication::style())) return;
  QApplication::setStyle(new AppStyle);
  followKeyboardFocus();
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* returnData) const {
  // Disabled text is drawn once, in the palette's disabled ink: an etched copy in the light colour, offset by a
  // pixel, reads as doubled text on a dark menu.
  if (hint == SH_EtchDisabledText) return 0;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
  switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
      return QIcon(new OverflowIconEngine(false));
    case SP_ToolBarVerticalExtensionButton:
      return QIcon(new OverflowIconEngine(true));
    default:
      return QProxyStyle::standardIcon(icon, option, widget);
  }
}

// ---- The keyboard focus ring

namespace {

// The ring around the control that has the keyboard focus: a widget of the control's parent laid over the control
// and a rim around it, transparent to the mouse. It lies `focusRingGap` outside the control where the parent has
// room, and along the control's own edge where the control reaches the parent's edge (a pane that fills its
// window).
class FocusRing final : public QWidget {
 public:
  explicit FocusRing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The window checker lets it lie over its siblings: that is what it is for.
    setProperty("layoutAuditOverlay", true);
  }
  void around(QWidget* control) {
    control_ = control;
    const int out = AppStyle::focusRingGap + AppStyle::focusRingWidth;
    const QRect at(control->mapTo(parentWidget(), QPoint(0, 0)), control->size());
    setGeometry(at.adjusted(-out, -out, out, out).intersected(parentWidget()->rect()));
    raise();
    show();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!control_) return;
    QPainter p(this);
    AppStyle::drawFocusRing(p, QRectF(rect()), control_);
  }

 private:
  QPointer<QWidget> control_;
};

// Where the ring goes: the nearest of the control's parents that has room for the ring all round the control
// (a field that fills its column gets its ring in the column's parent), but never past a scrolled page, whose
// viewport would cut it off; the control's own parent when none has room.
QWidget* ringHolder(QWidget* control) {
  const int out = AppStyle::focusRingGap + AppStyle::focusRingWidth;
  for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
    const QRect at(control->mapTo(w, QPoint(0, 0)), control->size());
    if (w->rect().contains(at.adjusted(-out, -out, out, out))) return w;
    QWidget* up = w->parentWidget();
    if (w->isWindow() || !up || up->isWindow() || qobject_cast<QAbstractScrollArea*>(up->parentWidget())) break;
  }
  return control->parentWidget();
}

// Follows the application's focus and keeps the ring around the control that has it, while the focus came from
// the keyboard (the window's keyboard focus change flag).
class FocusFollower final : public QObject {
 public:
  FocusFollower() : QObject(qApp) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == control_ ||
        std::any_of(chain_.cbegin(), chain_.cend(), [watched](const QPointer<QWidget>& w) { return w == watched; })) {
      switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
          place();
          break;
        default:
          break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void follow(QWidget* now) {
    if (control_ && control_ != now) control_->removeEventFilter(this);
    control_ = now;
    if (now) now->installEventFilter(this);
    watchChain(nullptr);
    if (keyboardFocus(now)) reveal(now);
    place();
  }
  static bool keyboardFocus(const QWidget* c) {
    return c && !c->isWindow() && c->window()->testAttribute(Qt::WA_KeyboardFocusChange);
  }
  // A control the keyboard moved to is scrolled into view in every scroll area it lies in (a scroll area does so
  // itself only when the move started inside it).
  static void reveal(QWidget* c) {
    for (QWidget* w = c->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
      if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isAncestorOf(c))
        area->ensureWidgetVisible(c);
  }
  void place() {
    QWidget* c = control_;
    const bool shows = keyboardFocus(c) && c->isVisible() && c->parentWidget() &&
                       !c->property(AppStyle::ownFocusProperty).toBool() &&
                       !qobject_cast<vuzavovid::VQDialogButton*>(c);  // draws its own ring
    if (!shows) {
      if (ring_) ring_->hide();
      return;
    }
    QWidget* holder = ringHolder(c);
    if (!ring_ || ring_->parentWidget() != holder) {
      delete ring_;
      ring_ = new FocusRing(holder);
    }
    watchChain(holder);
    ring_->around(c);
  }

  // The parents between the control and the ring's holder: when one of them moves, so does the control.
  // (Unchanged, it is left alone: this runs inside their event filter too.)
  void watchChain(QWidget* holder) {
    QList<QPointer<QWidget>> chain;
    if (holder && control_)
      for (QWidget* w = control_->parentWidget(); w && w != holder; w = w->parentWidget()) chain << w;
    if (chain == chain_) return;
    for (const QPointer<QWidget>& w : std::as_const(chain_))
      if (w) w->removeEventFilter(this);
    chain_ = chain;
    for (const QPointer<QWidget>& w : std::as_const(chain_)) w->installEventFilter(this);
  }

  QPointer<QWidget> control_;
  QPointer<FocusRing> ring_;
  QList<QPointer<QWidget>> chain_;
};

}  // namespace

void AppStyle::followKeyboardFocus() {
  static QPointer<QObject> follower;
  if (!follower) follower = new FocusFollower;
}

void AppStyle::drawFocusRing(QPainter& painter, const QRectF& rect, const QWidget* widget) {
  // The accent, lined on its inside with the page's colour: on a ground of the accent's own colour (a filled
  // button, a question bubble) the lining is what shows.
  const qreal half = focusRingWidth / 2.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(AppPalette::accent().resolve(widget), focusRingWidth));
  painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), 5, 5);
  const qreal lining = focusRingWidth + 0.5;
  painter.setPen(QPen(AppPalette::bg().resolve(widget), 1));
  painter.drawRoundedRect(rect.adjusted(lining, lining, -lining, -lining), 4, 4);
  painter.restore();
}

}  // namespace wendlow
