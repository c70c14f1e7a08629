#include "Wendlow/Feedback/FeedbackComposerWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "VUZavoVid/Accessibility.h"
#include "VUZavoVid/Dialog.h"
#include "VUZavoVid/WindowActivation.h"
#include "Wendlow/Feedback/FeedbackCapture.h"
#include "Wendlow/Feedback/FeedbackView.h"
#include "Wendlow/Theme/MenuKitBridge.h"
#include "Wendlow/Theme/WindowSize.h"
#include "WendlowKit/Feedback/FeedbackReport.h"

namespace wendlow {
namespace {
QPointer<QWidget>& slot() {
  static QPointer<QWidget> window;
  return window;
}
std::function<void(QWidget*)>& windowSetup() {
  static std::function<void(QWidget*)> setup;
  return setup;
}
}  // namespace

void FeedbackComposerWindow::setWindowSetup(std::function<void(QWidget*)> setup) { windowSetup() = std::move(setup); }

QString FeedbackComposerWindow::startingContact() {
  std::string last = FeedbackReport::lastContact();
  if (!last.empty()) return QString::fromStdString(last);
  return QString::fromStdString(FeedbackReport::savedContact(Feedback::defaults()).value_or(""));
}

QPoint FeedbackComposerWindow::placement(QSize frame, std::optional<QRect> host, QRect available) {
  const QPoint centre = host ? host->center() : available.center();
  QPoint topLeft(centre.x() - frame.width() / 2, centre.y() - frame.height() / 2);
  // Wholly on the screen where it fits; a window taller or wider than the screen keeps its top left corner on it.
  topLeft.setX(std::max(available.left(), std::min(topLeft.x(), available.right() + 1 - frame.width())));
  topLeft.setY(std::max(available.top(), std::min(topLeft.y(), available.bottom() + 1 - frame.height())));
  return topLeft;
}

namespace {

// Puts the composer over the window feedback is about, on that window's screen.
void place(QWidget* window, const QPointer<QWidget>& host) {
  QScreen* screen = host ? host->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const std::optional<QRect> over = host ? std::optional(host->frameGeometry()) : std::nullopt;
  const QPoint topLeft =
      FeedbackComposerWindow::placement(window->frameGeometry().size(), over, screen->availableGeometry());
  if (window->frameGeometry().topLeft() != topLeft) window->move(topLeft);
}

}  // namespace

QWidget* FeedbackComposerWindow::current() { return slot().data(); }

FeedbackView* FeedbackComposerWindow::currentView() { return slot() ? slot()->findChild<FeedbackView*>() : nullptr; }

void FeedbackComposerWindow::open(FeedbackIntent intent, std::optional<QByteArray> snapshot) {
  if (QWidget* open = slot().data()) {
    open->show();
    open->raise();
    vuzavovid::activateWindow(open);
    return;
  }
  const QPointer<QWidget> host = FeedbackCapture::hostWindow();
  auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window->setAttribute(Qt::WA_DeleteOnClose);
  // Once closed, the keyboard goes back to the window the composer came from, unless another window has taken
  // it meanwhile (without a window manager none would, and the keys would reach no window).
  if (QPointer<QWidget> cameFrom = QApplication::activeWindow() ? QApplication::activeWindow() : host.data()) {
    QObject::connect(window, &QObject::destroyed, cameFrom, [cameFrom] {
      QTimer::singleShot(0, cameFrom, [cameFrom] {
        QWidget* active = QApplication::activeWindow();
        if (cameFrom && cameFrom->isVisible() && (!active || active == cameFrom)) vuzavovid::activateWindow(cameFrom);
      });
    });
  }
  window->setProperty("feedbackHubWindow", true);
  window->setWindowTitle("Send Feedback");
  vuzavovid::vqPresentAsWindow(window);
  // Not resizable: 460 by 580, or down to 560 high where the screen has no room for more.
  giveWindowFirstSize(window, QSize(460, 580), QSize(460, 560), true);
  QPointer<QWidget> weak(window);
  auto* view = new FeedbackView(intent, std::move(snapshot), startingContact(), [weak] {
    if (weak) weak->close();
  });
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  slot() = window;
  if (windowSetup()) windowSetup()(window);
  place(window, host);
  window->show();
  // Once shown, the window manager's frame is known: the whole frame, title bar included, goes on the screen.
  QTimer::singleShot(0, window, [window, host] { place(window, host); });
  window->raise();
  vuzavovid::activateWindow(window);
}

void openFeedbackFromMenu() {
  QWidget* host = FeedbackCapture::hostWindow();
  if (Feedback::hubKey().empty()) {
    // The kit's notice over the window the person was looking at, in that window's appearance.
    vuzavovid::VQDialogContent notice;
    notice.title = "Send Feedback";
    notice.message = "Feedback isn't available in this build of Wendlow.";
    notice.cancel = std::nullopt;
    vuzavovid::vq_dialog::runModal(notice, MenuKitBridge::style(), host);
    return;
  }
  FeedbackComposerWindow::open(FeedbackIntent::idea, FeedbackCapture::snapshot(host));
}

}  // namespace wendlow
