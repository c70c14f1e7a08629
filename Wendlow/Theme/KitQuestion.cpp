#include "Wendlow/Theme/KitQuestion.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include "VUZavoVid/Dialog.h"
#include "VUZavoVid/WindowActivation.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/MenuKitBridge.h"
#include "Wendlow/Theme/ThemeSetting.h"

namespace wendlow::KitQuestion {

namespace {

// The window a question without a parent belongs to: the active window, else the first visible main window.
QWidget* mainWindow() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
  return nullptr;
}

// The main window a question waits for: the active one, else the first one shown.
QWidget* shownMainWindow() {
  if (auto* active = qobject_cast<QMainWindow*>(QApplication::activeWindow())) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) && w->isVisible() && !w->isMinimized()) return w;
  return nullptr;
}

// One question that waits for a main window to be shown, then stays over it until answered. While it waits it
// watches every widget shown in the app; once presented, only its window.
class MainWindowQuestion final : public QObject {
 public:
  MainWindowQuestion(vuzavovid::VQDialogContent content, Answer answer)
      : QObject(QCoreApplication::instance()), content_(std::move(content)), answer_(std::move(answer)) {
    QCoreApplication::instance()->installEventFilter(this);
    presentSoon();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!over_) {
      if (event->type() == QEvent::Show && qobject_cast<QMainWindow*>(watched)) presentSoon();
    } else if (watched == over_ && event->type() == QEvent::WindowActivate && host_ && host_->panel()) {
      // The window came forward over its question: the question comes back over it, with the keyboard.
      QPointer<QWidget> panel = host_->panel();
      panel->raise();
      vuzavovid::activateWindow(panel);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // On the next turn, so that whatever showed the window (and raises or activates it) has done so first.
  void presentSoon() {
    QTimer::singleShot(0, this, [this] { present(); });
  }
  void present() {
    if (over_ || presented_) return;
    QWidget* window = shownMainWindow();
    if (!window) return;
    presented_ = true;
    QCoreApplication::instance()->removeEventFilter(this);
    over_ = window;
    window->installEventFilter(this);
    // A window that goes without closing (the app ending) takes its question with it: that is a cancel.
    connect(window, &QObject::destroyed, this, [this] { finish(vuzavovid::VQDialogResult::canceled()); });
    QPointer<MainWindowQuestion> self = this;
    host_ = ask(content_, window, [self](const vuzavovid::VQDialogResult& result) {
      if (self) self->finish(result);
    });
  }
  void finish(const vuzavovid::VQDialogResult& result) {
    Answer answer = std::move(answer_);
    answer_ = nullptr;
    if (over_) over_->removeEventFilter(this);
    deleteLater();
    if (answer) answer(result);
  }

  vuzavovid::VQDialogContent content_;
  Answer answer_;
  bool presented_ = false;
  QPointer<QWidget> over_;
  QPointer<vuzavovid::VQDialogHost> host_;
};

}  // namespace

void askOverMainWindow(const vuzavovid::VQDialogContent& content, Answer answer) {
  new MainWindowQuestion(content, std::move(answer));
}

vuzavovid::VQDialogHost* ask(const vuzavovid::VQDialogContent& content, QWidget* parent, Answer answer) {
  QWidget* over = parent ? parent->window() : mainWindow();
  const DefaultsReader* defaults = standardDefaultsReader();
  const vuzavovid::VQEnvironment env =
      over ? vuzavovid::VQEnvironment::of(over)
           : kitEnvironment(defaults ? theme_setting::load(*defaults) : ThemeSetting::system);
  auto* host = new vuzavovid::VQDialogHost;
  host->setParent(over ? static_cast<QObject*>(over) : QCoreApplication::instance());
  host->present(content, env.style, env.scheme, over,
                [host, answer = std::move(answer)](const vuzavovid::VQDialogResult& result) {
                  host->deleteLater();
                  if (answer) answer(result);
                });
  return host;
}

vuzavovid::VQDialogHost* tell(QWidget* parent, const QString& title, const QString& message) {
  vuzavovid::VQDialogContent content;
  content.title = title;
  content.message = message;
  content.confirm = QStringLiteral("OK");
  content.cancel = std::nullopt;
  return ask(content, parent);
}

}  // namespace wendlow::KitQuestion
