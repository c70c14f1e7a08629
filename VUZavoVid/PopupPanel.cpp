/*
 * Places one popup window at a time next to a control and closes it. present closes any open
 * popup, takes a fresh token from the ledger, builds a VQPopupPanel holding a VQPanelSurface
 * around the content, sizes it with vqPopupFrame against the screen's visible area, and shows it.
 * Event filters on the panel and its parent then turn a lost activation or a closing parent into a
 * close. When a compositor starts or stops, the panel grows or shrinks by its shadow room and
 * recuts its window shape, and the surface inside changes its own margins, so the drawn shape
 * stays put.
 */
#include "VUZavoVid/PopupPanel.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "VUZavoVid/PanelSurface.h"
#include "VUZavoVid/Shadow.h"
#include "VUZavoVid/SystemAppearance.h"
#include "VUZavoVid/WindowActivation.h"

namespace vuzavovid {

VQPopupPanel::VQPopupPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  // The panel is not deleted on close; the presenter hides it and deletes it through deleteLater
  // itself.
  setAttribute(Qt::WA_DeleteOnClose, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The presenter sizes the panel itself; the content's minimum must not hold it.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  connect(&VQCompositorWatch::shared(), &VQCompositorWatch::activeChanged, this, &VQPopupPanel::followCompositor);
}

void VQPopupPanel::setShape(const VQWindowShape& shape) {
  shape_ = shape;
  // Room and corners decide both the cut and the marked room, so both are redone at once; present
  // calls this before the first show, and showEvent marks again.
  cutToShape();
  markShadowRoom();
}

void VQPopupPanel::markShadowRoom() {
  // Rounded to whole pixels; zero while nothing composites, so no room is marked then.
  const int room = int(std::round(clearRoom()));
  vqMarkShadowRoom(this, QMargins(room, room, room, room));
}

void VQPopupPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Before the window is mapped: the native window exists by now.
  if (!windowType_.isEmpty()) vqPreferWindowType(this, windowType_.constData());
  markShadowRoom();
}

qreal VQPopupPanel::clearRoom() const { return VQCompositorWatch::compositing() ? shape_.room : 0; }

void VQPopupPanel::followCompositor(bool compositing) {
  const int room = int(std::round(shape_.room));
  // A shape with no room needs no move. With room 18, a 300×200 panel at (100, 100) becomes
  // 336×236 at (82, 82) when compositing starts, and goes back when it stops.
  if (room > 0) {
    // The content changes its own margins; the panel keeps the shape where it was.
    const QRect g = geometry();
    setGeometry(compositing ? g.adjusted(-room, -room, room, room) : g.adjusted(room, room, -room, -room));
  }
  cutToShape();
  markShadowRoom();
  update();
}

void VQPopupPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The cut path is built from rect(), so each size change needs a new one.
  cutToShape();
}

void VQPopupPanel::cutToShape() {
  vqCutWindowToShape(this, vqRoundedPath(QRectF(rect()), shape_.radius, shape_.topCornersOnly));
}

void VQPopupPanel::setContent(QWidget* content) {
  if (content_) {
    layout()->removeWidget(content_);
    content_->deleteLater();
  }
  content_ = content;
  if (content_) layout()->addWidget(content_);
}

std::optional<QRectF> VQAnchor::screenRect() const {
  if (!view || !view->window() || !view->window()->isVisible()) return std::nullopt;
  // The view's origin mapped to the screen plus its size, less the margins; a 200×40 view at (50,
  // 60) with margins of 4 gives (54, 64, 192, 32).
  return QRectF(QPointF(view->mapToGlobal(QPoint(0, 0))), QSizeF(view->size())).marginsRemoved(margins);
}

QRectF vqVisibleFrame(const QWidget* window) {
  QScreen* screen = window ? window->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return QRectF();
  return QRectF(screen->availableGeometry());
}

QRectF vqPopupFrame(const QRectF& a, const QRectF& v, QSizeF fit, qreal minWidth, qreal room) {
  // The surface: at least the anchor's width (up to 420), 6 from the anchor, 6 inside the visible area.
  const qreal base = std::max(minWidth, a.width());
  // Width: the anchor's width (or minWidth if larger) capped at 420 plus room on both sides,
  // raised to the content's fitting width, but never wider than the visible area less 6 on each
  // side plus the room.
  const qreal width = std::min(std::max(fit.width(), std::min(base, qreal(420)) + 2 * room), v.width() - 12 + 2 * room);
  const qreal below = v.bottom() - a.bottom();
  const qreal above = a.top() - v.top();
  const qreal space = std::max(below, above) - 12;
  // Height: the content's height, capped by the larger free space less 12, held between 160 and
  // 420, plus room.
  const qreal height = std::min(fit.height(), std::clamp(space, qreal(160), qreal(420)) + 2 * room);
  // Below wins when it has at least as much space as above, or when the surface fits below anyway.
  const bool openBelow = below >= above || below >= height - 2 * room;
  const qreal y = openBelow ? a.bottom() + 6 - room : a.top() - 6 - height + room;
  qreal x = a.left() - room;
  x = std::max(x, v.left() + 6 - room);
  x = std::min(x, v.right() - 6 + room - width);
  // Anchor (100, 200, 150×30), visible (0, 0, 1000×800), fit 300×500, minWidth 0, room 18: width
  // 300, below 570 over above 200, height min(500, 420 + 36) = 456, y 230 + 6 − 18 = 218, x 82,
  // giving (82, 218, 300, 456).
  return QRectF(x, y, width, height);
}

VQPopupPresenter::~VQPopupPresenter() {
  detachWatchers();
  if (panel_) delete panel_.data();
}

VQPopupPresenter& VQPopupPresenter::shared() {
  static auto* presenter = new VQPopupPresenter();
  return *presenter;
}

int VQPopupPresenter::present(const VQAnchor& anchor, const VQMenuStyle& style, VQColorScheme scheme, qreal minWidth,
                              CloseHandler onClose, const ContentBuilder& content) {
  if (auto rect = anchor.screenRect()) {
    return present(anchor.view->window(), *rect, style, scheme, minWidth, std::move(onClose), content);
  }
  // No shown view: any open popup still closes as replaced and a token is spent, so older tokens
  // go stale, and this handler hears dismissed at once.
  close(VQPopupClose::replaced);
  const int token = ledger_.next();
  if (onClose) onClose(VQPopupClose::dismissed);
  return token;
}

int VQPopupPresenter::present(QWidget* parent, const QRectF& anchorRect, const VQMenuStyle& style, VQColorScheme scheme,
                              qreal minWidth, CloseHandler onClose, const ContentBuilder& content) {
  // The old popup's handler hears replaced before the new token makes its token stale.
  close(VQPopupClose::replaced);
  const int token = ledger_.next();

  VQEnvironment env;
  env.style = style;
  env.scheme = scheme;
  env.increasedContrast = VQSystemAppearance::increasedContrast();

  auto* panel = new VQPopupPanel(parent);
  VQEnvironment::set(panel, env);
  auto* surface = new VQPanelSurface(content ? content() : nullptr, env.resolved(), false, 18, 6);
  // Set before clearRoom is read below, since clearRoom returns the shape's room.
  panel->setShape(surface->windowShape());
  panel->setContent(surface);

  const QRectF visible = vqVisibleFrame(parent);
  surface->adjustSize();
  const QSizeF fit = surface->sizeHint();
  // The room is zero while nothing composites, so the frame is then the surface alone.
  const QRectF frame = vqPopupFrame(anchorRect, visible, fit, minWidth, panel->clearRoom());
  panel->setGeometry(frame.toAlignedRect());

  if (!VQSystemAppearance::reducedMotion()) {
    // Opacity is zeroed before show so the first frame is already transparent; the panel owns the
    // animation, which deletes itself when it stops.
    panel->setWindowOpacity(0);
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
    fade->setDuration(120);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
  }
  panel->show();
  panel->raise();
  vuzavovid::activateWindow(panel);

  panel_ = panel;
  parent_ = parent;
  anchorRect_ = anchorRect;
  onClose_ = std::move(onClose);
  watchedToken_ = token;
  watching_ = true;
  panel->installEventFilter(this);
  if (parent) parent->installEventFilter(this);
  return token;
}

void VQPopupPresenter::detachWatchers() {
  // Guarded so filters come off once per popup; close and the destructor both call this.
  if (!watching_) return;
  watching_ = false;
  if (panel_) panel_->removeEventFilter(this);
  if (parent_) parent_->removeEventFilter(this);
}

bool VQPopupPresenter::eventFilter(QObject* watched, QEvent* event) {
  if (watching_) {
    if (watched == panel_ && event->type() == QEvent::WindowDeactivate) {
      // A deactivation with the cursor over the anchor rectangle is reported as ownField rather
      // than outside.
      const bool overField = anchorRect_ && anchorRect_->contains(QPointF(QCursor::pos()));
      // The stored token limits the close to the popup these filters were installed for.
      close(overField ? VQPopupClose::ownField : VQPopupClose::outside, watchedToken_);
    } else if (watched == parent_ && event->type() == QEvent::Close) {
      close(VQPopupClose::parentClosed, watchedToken_);
    }
  }
  // Events are never consumed here.
  return QObject::eventFilter(watched, event);
}

void VQPopupPresenter::close(VQPopupClose reason, std::optional<int> token) {
  // A stale token is ignored; a missing token always passes.
  if (!ledger_.isCurrent(token)) return;
  if (!panel_) return;
  detachWatchers();
  VQPopupPanel* panel = panel_;
  // Cleared before hide, so a close reached while hiding finds no panel and returns.
  panel_ = nullptr;
  anchorRect_.reset();
  panel->hide();
  // Deleted later, not at once, since close can run from inside the panel's own event filter call.
  panel->deleteLater();
  if (popup_close::restoresFocus(reason) && parent_) vuzavovid::activateWindow(parent_);
  parent_ = nullptr;
  // Moved out and cleared before it runs, so a handler that presents a new popup keeps that
  // popup's onClose_.
  CloseHandler handler = std::move(onClose_);
  onClose_ = nullptr;
  if (handler) handler(reason);
}

void VQPopupPresenter::refit() {
  if (!panel_ || !panel_->content()) return;
  QWidget* content = panel_->content();
  // Activated so the size hint reflects the changed content now rather than on the next event
  // pass.
  if (content->layout()) content->layout()->activate();
  content->adjustSize();
  const QSizeF fit = content->sizeHint();
  const QRectF visible = vqVisibleFrame(panel_);
  const QRectF frame(panel_->geometry());
  const qreal room = panel_->clearRoom();
  const qreal top = frame.top();
  // Height is the content's fit, cut off where it would pass the visible bottom plus room,
  // measured from the fixed top.
  const qreal height = std::min(visible.bottom() - top + room, fit.height());
  const qreal width = std::max(frame.width(), std::min(visible.width() - 12 + 2 * room, fit.width()));
  // Shifted left only as far as needed to keep the surface's right edge 6 inside the visible area.
  const qreal x = std::min(visible.right() - 6 + room - width, frame.left());
  panel_->setGeometry(QRectF(x, top, width, height).toAlignedRect());
  panel_->update();
}

}  // namespace vuzavovid
