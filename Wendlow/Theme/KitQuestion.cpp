#include "Wendlow/Theme/KitQuestion.h"

#include <QApplication>
#include <QMainWindow>

#include "VUZavoVid/Dialog.h"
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

}  // namespace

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
