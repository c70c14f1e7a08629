#include "Wendlow/Feedback/FeedbackComposerWindow.h"

#include <QVBoxLayout>

#include "VUZavoVid/Dialog.h"
#include "VUZavoVid/WindowActivation.h"
#include "Wendlow/Feedback/FeedbackCapture.h"
#include "Wendlow/Feedback/FeedbackView.h"
#include "Wendlow/Theme/MenuKitBridge.h"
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

QWidget* FeedbackComposerWindow::current() { return slot().data(); }

FeedbackView* FeedbackComposerWindow::currentView() { return slot() ? slot()->findChild<FeedbackView*>() : nullptr; }

void FeedbackComposerWindow::open(FeedbackIntent intent, std::optional<QByteArray> snapshot) {
  if (QWidget* open = slot().data()) {
    open->show();
    open->raise();
    vuzavovid::activateWindow(open);
    return;
  }
  auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setProperty("feedbackHubWindow", true);
  window->setWindowTitle("Send Feedback");
  window->resize(460, 580);
  QPointer<QWidget> weak(window);
  auto* view = new FeedbackView(intent, std::move(snapshot), startingContact(), [weak] {
    if (weak) weak->close();
  });
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  slot() = window;
  if (windowSetup()) windowSetup()(window);
  window->show();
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
