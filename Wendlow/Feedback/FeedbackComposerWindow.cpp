#include "Wendlow/Feedback/FeedbackComposerWindow.h"

#include <QMessageBox>
#include <QVBoxLayout>

#include "VUZavoVid/WindowActivation.h"
#include "Wendlow/Feedback/FeedbackCapture.h"
#include "Wendlow/Feedback/FeedbackView.h"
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
  if (Feedback::hubKey().empty()) {
    QMessageBox box(QMessageBox::Information, "Send Feedback", "Feedback isn't available in this build of Wendlow.");
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return;
  }
  QWidget* host = FeedbackCapture::hostWindow();
  FeedbackComposerWindow::open(FeedbackIntent::idea, FeedbackCapture::snapshot(host));
}

}  // namespace wendlow
