/*
 * Draws the picker's field face and runs a picker that opens a VQMenuList in the shared popup
 * presenter. VQMenuPicker owns a VQFieldFace child that ignores the mouse and covers its whole
 * rect, and every change to selection, open state, focus or enabled state goes through refreshFace
 * to update it. Opening hands the presenter a builder for the list, and the list's pick and cancel
 * handlers and the presenter's close callback hold a QPointer, so they do nothing once the picker
 * is gone. When the popup closes because of a tap on the picker's own field, the next toggle is
 * swallowed so that tap doesn't reopen the list. An accessibility factory, installed once per
 * process, exposes the picker as a button with press, increase and decrease actions.
 */
#include "VUZavoVid/MenuPicker.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

#include "VUZavoVid/KitMetrics.h"
#include "VUZavoVid/Shadow.h"
#include "VUZavoVid/WindowActivation.h"

namespace vuzavovid {

// ---- VQFieldFace

VQFieldFace::VQFieldFace(QString text, bool placeholder, std::optional<VQGlyph> leading,
                         std::optional<VQGlyph> trailing, bool open, bool focused, bool disabled, QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      placeholder_(placeholder),
      leading_(leading),
      trailing_(trailing),
      open_(open),
      focused_(focused),
      disabled_(disabled) {
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void VQFieldFace::setText(const QString& text, bool placeholder) {
  text_ = text;
  placeholder_ = placeholder;
  // The size hint depends on the text's width, so the layout is told; setState below only repaints
  // because state doesn't change the size.
  updateGeometry();
  update();
}

void VQFieldFace::setState(bool open, bool focused, bool disabled) {
  open_ = open;
  focused_ = focused;
  disabled_ = disabled;
  update();
}

QColor VQFieldFace::textColor() const {
  const VQResolved r = VQEnvironment::of(this).resolved();
  return placeholder_ ? r.t.muted : r.t.ink;
}

QColor VQFieldFace::outlineColor() const {
  const VQResolved r = VQEnvironment::of(this).resolved();
  return isActive() ? r.t.accent : r.stroke();
}

// Only a chevron-down trailing glyph turns, by 180 degrees while open; any other glyph keeps 0.
qreal VQFieldFace::trailingRotation() const { return open_ && trailing_ == VQGlyph::chevronDown ? 180 : 0; }

// Insets by haloRim on every side, so a 200 x 44 widget gives a 194 x 38 field with room for the
// halo outside it.
QRectF VQFieldFace::fieldRect() const { return QRectF(rect()).adjusted(haloRim, haloRim, -haloRim, -haloRim); }

QSize VQFieldFace::sizeHint() const {
  const QFontMetricsF fm(vqFont(vqScaled(15, this)));
  // Width is 11 left and 10 right padding plus the text, plus 16 glyph and 8 gap per glyph; text
  // 100 wide with only a trailing glyph gives 145, and 151 with the rims.
  qreal w = 11 + 10 + fm.horizontalAdvance(text_);
  if (leading_) w += 16 + 8;
  if (trailing_) w += 16 + 8;
  // Height is at least 38; with a font height of 18 it is max(38, 34) = 38, so the widget hint is
  // 44.
  const qreal h = std::max<qreal>(38, std::max<qreal>(fm.height(), 16) + 16);
  return QSize(int(std::ceil(w + 2 * haloRim)), int(std::ceil(h + 2 * haloRim)));
}

QSize VQFieldFace::minimumSizeHint() const {
  QSize s = sizeHint();
  // Same paddings as sizeHint, but leaving room for only 40 of text so the field can shrink and
  // elide.
  int w = 11 + 10 + 40 + int(2 * haloRim);
  if (leading_) w += 24;
  if (trailing_) w += 24;
  return QSize(w, s.height());
}

void VQFieldFace::paintEvent(QPaintEvent*) {
  const VQResolved r = VQEnvironment::of(this).resolved();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(drawnOpacity());
  const QRectF f = fieldRect();
  const qreal radius = r.t.radius;
  // The 6-wide pen straddles the field's edge; the fill drawn next covers its inner half, leaving
  // a 3-wide halo that fits in haloRim.
  if (isActive()) {
    p.setPen(QPen(r.t.accentSoft, 6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(vqRoundedPath(f, radius));
  }
  p.fillPath(vqRoundedPath(f, radius), r.t.panel);
  const qreal w = r.strokeWidth();
  p.setPen(QPen(outlineColor(), w));
  p.setBrush(Qt::NoBrush);
  // The outline is inset by half its stroke so it lies wholly inside the field, and its radius
  // shrinks by the same amount, not below 0, so the corners stay concentric.
  p.drawPath(vqRoundedPath(f.adjusted(w / 2, w / 2, -w / 2, -w / 2), std::max<qreal>(0, radius - w / 2)));

  // The same 11 and 10 side paddings as the size hint, with 8 top and bottom.
  QRectF row = f.adjusted(11, 8, -10, -8);
  if (leading_) {
    vqStrokeGlyph(p, *leading_, QRectF(row.left(), row.center().y() - 8, 16, 16), 2, r.t.muted);
    row.setLeft(row.left() + 16 + 8);
  }
  if (trailing_) {
    const QRectF g(row.right() - 16, row.center().y() - 8, 16, 16);
    p.save();
    // Translate, rotate, translate back turns the glyph about its own centre rather than the
    // widget's origin.
    p.translate(g.center());
    p.rotate(trailingRotation());
    p.translate(-g.center());
    vqStrokeGlyph(p, *trailing_, g, 2, r.t.muted);
    p.restore();
    row.setRight(row.right() - 16 - 8);
  }
  const QFont font = vqFont(vqScaled(15, this));
  p.setFont(font);
  p.setPen(placeholder_ ? r.t.muted : r.t.ink);
  // Elided to the room left after the glyphs, so a long label ends in an ellipsis instead of
  // running under the chevron.
  p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetricsF(font).elidedText(text_, Qt::ElideRight, row.width()));
}

// ---- accessibility

namespace {

// The picker as one button for assistive technology: its label, the chosen label (or "None") as its value, and
// increment and decrement that step through the enabled choices.
class PickerAccessible : public QAccessibleWidget {
 public:
  explicit PickerAccessible(VQMenuPicker* picker) : QAccessibleWidget(picker, QAccessible::Button) {}
  VQMenuPicker* picker() const { return static_cast<VQMenuPicker*>(widget()); }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return picker()->accessibleValue();
    if (t == QAccessible::Name) return picker()->label();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return {pressAction(), increaseAction(), decreaseAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction()) {
      picker()->toggle();
    } else if (name == increaseAction()) {
      picker()->adjust(true);
    } else if (name == decreaseAction()) {
      picker()->adjust(false);
    }
  }
};

QAccessibleInterface* pickerAccessibleFactory(const QString& className, QObject* object) {
  // Matches only the picker's class name; returning nullptr for anything else lets Qt use its
  // other factories.
  if (className == QLatin1String("vuzavovid::VQMenuPicker")) {
    if (auto* picker = qobject_cast<VQMenuPicker*>(object)) return new PickerAccessible(picker);
  }
  return nullptr;
}

void installPickerAccessibility() {
  // A function-local static runs the lambda once, so each picker's constructor can call this
  // without installing the factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(pickerAccessibleFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

// ---- VQMenuPicker

VQMenuPicker::VQMenuPicker(QString label, std::vector<VQMenuItem> options, QVariant selection, int searchThreshold,
                           QWidget* parent)
    : QWidget(parent),
      label_(std::move(label)),
      options_(std::move(options)),
      selection_(std::move(selection)),
      searchThreshold_(searchThreshold) {
  installPickerAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  setAccessibleName(label_);
  setAccessibleDescription(tr("Shows the choices"));
  // The face starts as an empty placeholder; refreshFace at the end of the constructor gives it
  // its text and state.
  face_ = new VQFieldFace(QString(), true, std::nullopt, VQGlyph::chevronDown, false, false, false, this);
  // Mouse events pass through the face so presses and releases reach the picker's own handlers.
  face_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  anchor_.view = this;
  anchor_.margins = QMarginsF(VQFieldFace::haloRim, VQFieldFace::haloRim, VQFieldFace::haloRim, VQFieldFace::haloRim);
  refreshFace();
}

const VQMenuItem* VQMenuPicker::selectedOption() const {
  // Linear scan returning the first match; nullptr when the selection matches no option, which
  // makes the face show the label as a placeholder.
  for (const auto& option : options_) {
    if (option.value == selection_) return &option;
  }
  return nullptr;
}

QString VQMenuPicker::accessibleValue() const {
  const VQMenuItem* option = selectedOption();
  return option ? option->label : tr("None");
}

void VQMenuPicker::setSelection(const QVariant& value) {
  // Setting the same value returns early, so selectionChanged is emitted only on a real change.
  if (selection_ == value) return;
  selection_ = value;
  refreshFace();
  Q_EMIT selectionChanged(value);
}

void VQMenuPicker::refreshFace() {
  const VQMenuItem* option = selectedOption();
  face_->setText(option ? option->label : label_, option == nullptr);
  face_->setState(open_, hasFocus(), !isEnabled());
  // Keeps the picker at least as tall as the face, halo rim included.
  setMinimumHeight(face_->sizeHint().height());
  updateGeometry();
}

void VQMenuPicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  face_->setGeometry(rect());
}

void VQMenuPicker::toggle() {
  // A swallowed tap clears the flag, so only one tap is eaten.
  if (swallowTap_) {
    swallowTap_ = false;
    return;
  }
  setOpen(!open_);
}

void VQMenuPicker::setOpen(bool open) {
  // An unchanged state returns early, so openChanged never presents or closes twice for the same
  // state.
  if (open_ == open) return;
  open_ = open;
  refreshFace();
  openChanged(open);
}

void VQMenuPicker::openChanged(bool open) {
  VQPopupPresenter& presenter = VQPopupPresenter::shared();
  if (!open) {
    // Closes only the popup whose token this picker got from present.
    presenter.close(VQPopupClose::dismissed, popup_);
    return;
  }
  const VQEnvironment env = VQEnvironment::of(this);
  QPointer<VQMenuPicker> self = this;
  // The list is built from the picker's options, selection and label as they are when build runs,
  // and is never shown as a sheet.
  auto build = [self, this]() -> QWidget* {
    return new VQMenuList(
        options_, selection_, label_, false, searchThreshold_,
        [self](const QVariant& value) {
          if (!self) return;
          // A pick sets the selection, emitting selectionChanged when it differs, then closes the
          // popup through setOpen.
          self->setSelection(value);
          self->setOpen(false);
        },
        [self] {
          if (self) self->setOpen(false);
        });
  };
  popup_ = presenter.present(
      anchor_, env.style, env.scheme, 220,
      [self](VQPopupClose reason) {
        if (self) self->popupClosed(reason);
      },
      build);
}

void VQMenuPicker::popupClosed(VQPopupClose reason) {
  // Sets the flag directly instead of through setOpen, so closing does not call openChanged and
  // ask the presenter to close again.
  open_ = false;
  refreshFace();
  switch (reason) {
    case VQPopupClose::ownField: {
      // A press on the field closed the popup; without this, the release that follows would call
      // toggle and reopen it. If no tap comes within 500 ms, the timer clears the flag.
      swallowTap_ = true;
      QPointer<VQMenuPicker> self = this;
      QTimer::singleShot(500, this, [self] {
        if (self) self->swallowTap_ = false;
      });
      break;
    }
    case VQPopupClose::dismissed:
      // A dismissal gives focus back to the picker, activating its window first, but only while
      // that window is visible.
      if (window()->isVisible()) {
        vuzavovid::activateWindow(window());
        setFocus(Qt::OtherFocusReason);
      }
      break;
    // These reasons leave focus wherever the close put it.
    case VQPopupClose::outside:
    case VQPopupClose::replaced:
    case VQPopupClose::parentClosed:
      break;
  }
}

void VQMenuPicker::adjust(bool increment) {
  if (!isEnabled()) return;
  std::vector<QVariant> values;
  for (const auto& option : options_) {
    // Only enabled values take part; with enabled values a, c, d and selection c, increment gives
    // d, and increment again at d changes nothing because there is no wrap.
    if (!option.disabled) values.push_back(option.value);
  }
  if (values.empty()) return;
  auto it = std::find(values.begin(), values.end(), selection_);
  // A selection that is missing or disabled jumps to the first enabled value in either direction.
  if (it == values.end()) {
    setSelection(values.front());
    return;
  }
  const auto index = it - values.begin();
  if (increment && index + 1 < qsizetype(values.size())) {
    setSelection(values[size_t(index + 1)]);
  } else if (!increment && index > 0) {
    setSelection(values[size_t(index - 1)]);
  }
}

// Accepting the press makes the release come to this widget; the toggle happens on release.
void VQMenuPicker::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VQMenuPicker::mouseReleaseEvent(QMouseEvent* event) {
  // Only a left-button release inside the picker toggles, so a press dragged off the field does
  // nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    toggle();
    event->accept();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void VQMenuPicker::keyPressEvent(QKeyEvent* event) {
  // Auto-repeats are ignored so holding Space doesn't flip the popup open and shut.
  if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
    toggle();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VQMenuPicker::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Focus drives the face's halo and outline colour, so the face is refreshed on both focus in and
  // focus out.
  refreshFace();
}

void VQMenuPicker::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  refreshFace();
}

void VQMenuPicker::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The face is dimmed while disabled, so an enabled change refreshes it.
  if (event->type() == QEvent::EnabledChange) refreshFace();
}

}  // namespace vuzavovid
