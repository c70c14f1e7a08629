/*
 * Puts a dialog card into a borderless popup panel placed over its parent window, with a dim layer
 * covering that window, and takes both down again. dialog_windows::present and close are the
 * shared path for three callers: vq_dialog::runModal, which blocks in a nested event loop until
 * the card reports a result, and VQDialogHost, which keeps the windows and reports through a
 * handler, driven in turn by VQDialogPresenter from a presented flag. vqDialogPanelFrame computes
 * the placement, and PanelFollower reapplies it whenever the parent moves or resizes. Each path
 * delivers at most one result and turns a closing parent into a cancel.
 */
#include "VUZavoVid/Dialog.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "VUZavoVid/SystemAppearance.h"
#include "VUZavoVid/WindowActivation.h"

namespace vuzavovid {

// ---- VQDimWindow

VQDimWindow::VQDimWindow(QWidget* parent) : QWidget(parent) {
  // No system background is drawn first, so the translucent backdrop colour paints over the
  // parent's content.
  setAttribute(Qt::WA_NoSystemBackground);
  if (parent) {
    setGeometry(parent->rect());
    // The filter below keeps the layer covering the parent's whole rect when the parent is
    // resized.
    parent->installEventFilter(this);
  }
}

void VQDimWindow::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), VQDialogBackdrop::color()); }

void VQDimWindow::mousePressEvent(QMouseEvent* event) {
  // Accepting keeps the click from reaching the parent's widgets underneath.
  event->accept();
  QPointer<QWidget> target = keyTarget;
  // Activation is deferred to the next event-loop turn, and the QPointer copy skips it if the
  // panel is gone by then.
  QTimer::singleShot(0, this, [target] {
    if (target) vuzavovid::activateWindow(target);
  });
}

bool VQDimWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

// ---- placement

QRectF vqDialogPanelFrame(QSizeF fit, const std::optional<QRectF>& parentFrame, const QRectF& visible) {
  const qreal width = fit.width();
  // The height is capped at the visible height minus 40, leaving 20 above and 20 below.
  const qreal height = std::min(fit.height(), visible.height() - 40);
  const QRectF base = parentFrame.value_or(visible);
  // Example: fit 544x300, visible (0,0,1920,1040), parent (400,200,800,600): x = 800-272 = 528,
  // within [0, 1376].
  qreal x = base.center().x() - width / 2;
  x = std::max(x, visible.left());
  // The right-edge clamp comes last, so it wins when the panel is wider than the visible area.
  x = std::min(x, visible.right() - width);
  // Raised by 8% of the base height: 500-150-48 = 302 in the example, which then stays under the
  // bottom bound 1040-20-300 = 720. The top clamp comes last, so it wins.
  qreal y = base.center().y() - height / 2 - 0.08 * base.height();
  y = std::min(y, visible.bottom() - 20 - height);
  y = std::max(y, visible.top() + 20);
  return QRectF(x, y, width, height);
}

namespace dialog_windows {

namespace {

// Keeps a dialog panel where `vqDialogPanelFrame` puts it over its parent window wherever that window goes: when the
// window manager places a window shown together with its dialog, and when the window is moved or resized.
class PanelFollower final : public QObject {
 public:
  // Parented to the panel, so the follower and its filter go when the panel is deleted; both
  // pointers are QPointers in case either window goes first.
  PanelFollower(QWidget* panel, QWidget* parentWindow) : QObject(panel), panel_(panel), parent_(parentWindow) {
    parentWindow->installEventFilter(this);
  }
  ~PanelFollower() override {
    if (parent_) parent_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent_ && panel_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
      const QRectF visible = vqVisibleFrame(parent_);
      // An empty visible frame gives no area to place into, so the panel then stays where it is.
      if (!visible.isEmpty())
        panel_->move(vqDialogPanelFrame(QSizeF(panel_->size()), QRectF(parent_->frameGeometry()), visible)
                         .toAlignedRect()
                         .topLeft());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QWidget> panel_;
  QPointer<QWidget> parent_;
};

}  // namespace

VQDialogCard* hostedCard(const VQDialogContent& content, const VQMenuStyle& style, VQColorScheme scheme,
                         VQDialogCard::ResultHandler onResult) {
  auto* card = new VQDialogCard(content, std::move(onResult));
  VQEnvironment env;
  env.style = style;
  env.scheme = scheme;
  env.increasedContrast = VQSystemAppearance::increasedContrast();
  // The environment is set on the card itself, with the contrast setting read from the desktop at
  // creation.
  VQEnvironment::set(card, env);
  card->setWindowMargin(VQDialogCard::margin);
  return card;
}

Shown present(QWidget* root, QWidget* parent) {
  QWidget* parentWindow = parent ? parent->window() : nullptr;
  QRectF visible = vqVisibleFrame(parentWindow);
  if (!parentWindow) {
    // Without a parent the panel centres on the available area of the screen under the cursor.
    if (QScreen* s = QGuiApplication::screenAt(QCursor::pos())) visible = QRectF(s->availableGeometry());
  }
  // A last fallback area when neither the parent nor a screen gives one.
  if (visible.isEmpty()) visible = QRectF(0, 0, 1200, 800);

  // The panel is a child of the parent window, or a top-level window without one.
  auto* panel = new VQPopupPanel(parentWindow);
  panel->setWindowType("_NET_WM_WINDOW_TYPE_DIALOG");  // a dialog to the window manager and the compositor
  if (auto* card = qobject_cast<VQDialogCard*>(root)) {
    panel->setShape(card->windowShape());
    // What the window manager and assistive tools name it by: the words only, without the marks that steer the
    // card's own layout (direction isolates, break chances), which a task list would show.
    panel->setWindowTitle(vqReadableText(card->content().title));
  }
  panel->setContent(root);
  root->adjustSize();
  // Measured after the card is inside the panel and laid out, so the hint reflects its content.
  const QSizeF fit = root->sizeHint();
  std::optional<QRectF> parentFrame;
  if (parentWindow) parentFrame = QRectF(parentWindow->frameGeometry());
  panel->setGeometry(vqDialogPanelFrame(fit, parentFrame, visible).toAlignedRect());
  // Only a panel with a parent window needs to follow one.
  if (parentWindow) new PanelFollower(panel, parentWindow);

  Shown shown{panel, nullptr};
  if (parentWindow) {
    // The dim layer is a child of the parent window, raised above its other children; keyTarget
    // tells it where to send clicks and tells the panel's accessible interface that it blocks.
    shown.dim = new VQDimWindow(parentWindow);
    shown.dim->keyTarget = panel;
    shown.dim->show();
    shown.dim->raise();
  }
  panel->show();
  panel->raise();
  // Shown last so that the panel, not the parent, ends up with focus.
  vuzavovid::activateWindow(panel);
  return shown;
}

void close(const Shown& shown, QWidget* parent) {
  if (shown.dim) {
    shown.dim->hide();
    // deleteLater defers destruction to the event loop, so close may be called from inside the
    // card's own result callback, as VQDialogHost does.
    shown.dim->deleteLater();
  }
  if (shown.panel) {
    shown.panel->hide();
    shown.panel->deleteLater();
  }
  // The parent is reactivated only if it is still visible, since a closing parent also ends the
  // dialog.
  if (parent && parent->window()->isVisible()) vuzavovid::activateWindow(parent->window());
}

}  // namespace dialog_windows

namespace vq_dialog {

VQColorScheme schemeFor(const QWidget* parent) { return VQEnvironment::of(parent).scheme; }

namespace {

// Ends a modal run when the parent window closes.
class CloseWatcher : public QObject {
 public:
  CloseWatcher(QWidget* window, QEventLoop* loop) : window_(window), loop_(loop) {
    // The QPointer lets the destructor skip the removal when the window was deleted first.
    if (window_) window_->installEventFilter(this);
  }
  ~CloseWatcher() override {
    if (window_) window_->removeEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Close) loop_->quit();
    // Returns false so the close itself still goes ahead.
    return false;
  }

 private:
  QPointer<QWidget> window_;
  QEventLoop* loop_;
};

VQDialogResult runOnGuiThread(const VQDialogContent& content, const VQMenuStyle& style, QWidget* parent) {
  // Canceled until the card reports, which is what a parent close or an exited loop returns.
  auto box = std::make_shared<VQDialogResult>(VQDialogResult::canceled());
  auto stored = std::make_shared<bool>(false);
  QEventLoop loop;
  QWidget* parentWindow = parent ? parent->window() : nullptr;
  auto* card = dialog_windows::hostedCard(content, style, schemeFor(parentWindow),
                                          [box, stored, &loop](const VQDialogResult& result) {
                                            // Keeps only the first result: later calls neither
                                            // overwrite it nor touch the loop.
                                            if (*stored) return;
                                            *stored = true;
                                            *box = result;
                                            loop.quit();
                                          });
  dialog_windows::Shown shown = dialog_windows::present(card, parentWindow);
  // Application modal, so other windows take no input during the run.
  shown.panel->setWindowModality(Qt::ApplicationModal);
  // Modality takes effect on the next show.
  shown.panel->hide();
  shown.panel->show();
  vuzavovid::activateWindow(shown.panel);
  {
    CloseWatcher watcher(parentWindow, &loop);
    // The watcher lives only for the run, so its filter is gone before the windows are closed.
    loop.exec(QEventLoop::DialogExec);
  }
  *stored = true;  // the card may still deliver before it is deleted; the loop is gone by then
  // Runs after the loop returns, so the captured loop reference is never used after the loop's
  // scope ends.
  dialog_windows::close(shown, parentWindow);
  return *box;
}

}  // namespace

VQDialogResult runModal(const VQDialogContent& content, const VQMenuStyle& style, QWidget* parent) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application object there is no GUI thread to show anything on.
  if (!app) return VQDialogResult::canceled();
  if (QThread::currentThread() == app->thread()) return runOnGuiThread(content, style, parent);
  // Another thread: the GUI thread runs the dialog while this one waits.
  std::optional<VQDialogResult> result;
  // A QPointer, so a parent deleted before the GUI thread runs the call arrives as null.
  QPointer<QWidget> guardedParent = parent;
  QMetaObject::invokeMethod(
      app, [&] { result = runOnGuiThread(content, style, guardedParent.data()); }, Qt::BlockingQueuedConnection);
  // A call that never ran leaves result empty, which reads as canceled.
  return result.value_or(VQDialogResult::canceled());
}

}  // namespace vq_dialog

// ---- VQDialogHost

VQDialogHost::~VQDialogHost() { dismiss(); }

void VQDialogHost::present(const VQDialogContent& content, const VQMenuStyle& style, VQColorScheme scheme,
                           QWidget* parent, ResultHandler onResult) {
  // Only one dialog at a time: a previous one is taken down first, without its handler being
  // called.
  dismiss();
  QPointer<VQDialogHost> self = this;
  auto* card = dialog_windows::hostedCard(content, style, scheme, [self](const VQDialogResult& result) {
    if (!self) return;
    // The handler is copied first because dismiss clears onResult_.
    ResultHandler handler = self->onResult_;
    self->dismiss();
    if (handler) handler(result);
  });
  QWidget* parentWindow = parent ? parent->window() : nullptr;
  dialog_windows::Shown shown = dialog_windows::present(card, parentWindow);
  panel_ = shown.panel;
  dim_ = shown.dim;
  parent_ = parentWindow;
  onResult_ = std::move(onResult);
  // Lets the filter turn the parent's close into a canceled result.
  if (parentWindow) parentWindow->installEventFilter(this);
}

void VQDialogHost::dismiss() {
  // Cleared before the windows close, so taking them down never calls the handler; calling dismiss
  // twice is harmless.
  onResult_ = nullptr;
  if (parent_) parent_->removeEventFilter(this);
  if (panel_) dialog_windows::close({panel_, dim_}, parent_);
  panel_ = nullptr;
  dim_ = nullptr;
  parent_ = nullptr;
}

bool VQDialogHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parent_ && event->type() == QEvent::Close) {
    // Same copy-then-dismiss order as the card's callback, so the handler runs once with no
    // windows left up.
    ResultHandler handler = onResult_;
    dismiss();
    if (handler) handler(VQDialogResult::canceled());
  }
  return QObject::eventFilter(watched, event);
}

// ---- VQDialogPresenter

VQDialogPresenter::VQDialogPresenter(QWidget* view, VQDialogContent content, VQDialogHost::ResultHandler onResult)
    : QObject(view), view_(view), content_(std::move(content)), onResult_(std::move(onResult)) {
  // The presenter is a child of the view; the filter watches for the view being shown.
  if (view) view->installEventFilter(this);
}

void VQDialogPresenter::setPresented(bool presented) {
  // Setting the same value again neither shows, dismisses nor emits.
  if (presented == presented_) return;
  presented_ = presented;
  if (presented) {
    show();
  } else {
    host_.dismiss();
  }
  Q_EMIT presentedChanged(presented);
}

void VQDialogPresenter::show() {
  // presented_ stays true, so the Show filter presents the dialog when the view appears.
  if (!view_ || !view_->isVisible()) return;  // shown once the view appears
  const VQEnvironment env = VQEnvironment::of(view_);
  QPointer<VQDialogPresenter> self = this;
  host_.present(content_, env.style, env.scheme, view_->window(), [self](const VQDialogResult& result) {
    if (!self) return;
    // Set directly rather than through setPresented, since the host has already dismissed itself.
    self->presented_ = false;
    Q_EMIT self->presentedChanged(false);
    if (self->onResult_) self->onResult_(result);
  });
}

bool VQDialogPresenter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::Show && presented_ && !host_.isShowing()) {
    // Deferred to the next event-loop turn and rechecked there, because the flag or the host may
    // change in between; the timer is tied to this presenter and dropped if it is destroyed.
    QTimer::singleShot(0, this, [this] {
      if (presented_ && !host_.isShowing()) show();
    });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vuzavovid
