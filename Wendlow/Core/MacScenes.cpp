/*
 * Builds and tracks the app's windows: main windows kept in mains_ as guarded pointers, plus one
 * shortcuts window and one settings window that are created on first request and reused. Each
 * window follows the model's theme setting through an AppearanceFollower. The first main window to
 * appear installs the feedback token provider and notes the opening in the failure records. An
 * incoming link goes first to the sign-in callbacks, then to the model, and the window comes
 * forward when either takes it.
 */
#include "Wendlow/Core/MacScenes.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "Wendlow/Core/AppSeams.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/FeedbackToken.h"
#include "Wendlow/Core/MacCommands.h"
#include "Wendlow/Theme/AppPalette.h"
#include "WendlowKit/Feedback/FailureRecords.h"

namespace wendlow {

namespace {

// Stand-in for the root view until the main window's views exist: it says plainly who is signed in.
QString rootViewText(const AppModel& model) {
  if (!model.isSignedIn()) return "Sign in to Wendlow to see your trips.";
  // session() is dereferenced only after isSignedIn() is true. The label shows plain text, so the
  // e-mail is never read as markup.
  return QString("Signed in as %1 · %2 upcoming trips")
      .arg(QString::fromStdString(model.session()->email))
      .arg(model.trips().size());
}

}  // namespace

void MacScenes::followTheme(QWidget* window) {
  // The follower is parented to the window, so it is destroyed with the window, and the connection
  // below, whose context is the follower, ends with it.
  auto* follower = new AppearanceFollower(window, model_.themeSetting());
  connect(&model_, &AppModel::changed, follower, [this, follower](AppModel::Field f) {
    if (f == AppModel::Field::themeSetting) follower->setSetting(model_.themeSetting());
  });
}

MacMainWindow::MacMainWindow(AppModel& model, MacScenes& scenes) : model_(model) {
  setObjectName("main");
  // The window frees itself on close; mains_ then holds a null guarded pointer, which mainWindows
  // skips.
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(MacScenes::minimumMainSize);
  resize(MacScenes::defaultMainSize);
  auto* label = new QLabel(this);
  label->setObjectName("rootView");
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  setCentralWidget(label);
  // The navigation provider always returns null here, so the installed commands get no window
  // navigation.
  MacCommands::install(*this, model, scenes, [] { return static_cast<WindowNavigation*>(nullptr); });
  // Fills the label once now; afterwards only session and trips changes refresh it.
  refreshContent();
  connect(&model, &AppModel::changed, this, [this](AppModel::Field f) {
    if (f == AppModel::Field::session || f == AppModel::Field::trips) refreshContent();
  });
}

void MacMainWindow::refreshContent() {
  // The cast leaves the text alone if the central widget is not a label.
  if (auto* label = qobject_cast<QLabel*>(centralWidget())) label->setText(rootViewText(model_));
}

MacScenes::MacScenes(AppModel& model, QObject* parent) : QObject(parent), model_(model) {}

MacScenes::~MacScenes() {
  // Deletes the windows still alive; a closed window's pointer is null, and deleting null does
  // nothing.
  for (auto& w : mains_) delete w.data();
  delete shortcuts_.data();
  delete settings_.data();
}

QList<MacMainWindow*> MacScenes::mainWindows() const {
  QList<MacMainWindow*> out;
  for (const auto& w : mains_)
    if (w) out.push_back(w.data());
  return out;
}

bool MacScenes::hasVisibleWindow() const {
  // Any visible, non-minimized top-level window counts, including the shortcuts and settings
  // windows, not only main windows.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->isMinimized() && w->isWindow()) return true;
  return false;
}

MacMainWindow* MacScenes::openMainWindow() {
  auto* window = new MacMainWindow(model_, *this);
  followTheme(window);
  mains_.push_back(window);
  window->show();
  // Runs after every new main window is shown, but acts only the first time.
  firstAppearance();
  return window;
}

void MacScenes::showMainWindow() {
  // Only the first live main window is restored and focused, because the loop returns after one;
  // when there is none, a new one opens.
  for (MacMainWindow* w : mainWindows()) {
    w->showNormal();
    w->raise();
    w->activateWindow();
    return;
  }
  openMainWindow();
}

void MacScenes::firstAppearance() {
  if (firstAppearanceDone_) return;
  firstAppearanceDone_ = true;
  // A guarded pointer, so once the model is gone the provider yields nothing instead of touching a
  // destroyed object.
  QPointer<AppModel> model = &model_;
  FeedbackToken::install([model]() -> QCoro::Task<std::optional<std::string>> {
    if (!model) co_return std::nullopt;
    auto token = model->speechToken();
    // The model's speech token becomes the feedback upload's bearer, or nothing when the task
    // gives none.
    co_return co_await token;
  });
  FailureRecords::shared().noteOpened();
}

void MacScenes::openShortcuts() {
  if (!shortcuts_) {
    // Created without a parent, so it is its own top-level window; the destructor deletes it.
    auto* w = new QWidget;
    w->setObjectName("shortcuts");
    w->setWindowTitle("Keyboard Shortcuts");
    auto* layout = new QVBoxLayout(w);
    auto* text = new QLabel(w);
    text->setTextFormat(Qt::PlainText);
    text->setText(
        "My Travel\tCtrl+1\nFor Others\tCtrl+2\nDreams\tCtrl+3\nToday\tCtrl+4\nAsk AI\tCtrl+5\n"
        "Previous Section\tShift+Ctrl+Up\nNext Section\tShift+Ctrl+Down\nBack\tCtrl+[\nForward\tCtrl+]\n"
        "Refresh\tCtrl+R\nOpen on the Web\tShift+Ctrl+O\nKeyboard Shortcuts\tCtrl+/\nClose Window\tCtrl+W\n"
        "Quit\tCtrl+Q");
    layout->addWidget(text);
    // A fixed size constraint keeps the window exactly as large as its text.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    followTheme(w);
    shortcuts_ = w;
  }
  shortcuts_->show();
  shortcuts_->raise();
  shortcuts_->activateWindow();
}

void MacScenes::openSettings() {
  if (!settings_) {
    auto* w = new QWidget;
    w->setObjectName("settings");
    w->setWindowTitle("Settings");
    auto* layout = new QVBoxLayout(w);
    auto* text = new QLabel("Settings come with the settings window.", w);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    followTheme(w);
    settings_ = w;
  }
  settings_->show();
  settings_->raise();
  settings_->activateWindow();
}

void MacScenes::bringForward() {
  showMainWindow();
  if (QWidget* w = QApplication::activeWindow()) w->raise();
}

void MacScenes::handleOpenURL(const QString& link) {
  AppSeams& seams = AppSeams::current();
  // The sign-in callbacks are tried first, the account callback only when the Google callback does
  // not take the link. A taken link brings the window forward and is not passed to the model.
  if (seams.googleCallback(link) || seams.accountCallback(link)) {
    bringForward();
    return;
  }
  // A link the model does not open leaves the windows as they are.
  if (model_.openLink(link.toStdString())) bringForward();
}

}  // namespace wendlow
