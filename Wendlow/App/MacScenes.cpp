/*
 * Owns the app's windows. Main windows are tracked through QPointers that go null when a window
 * closes (each main window deletes itself on close); the shortcuts and settings windows are
 * single, made on first use and remade after they are gone. Every window is kept in the model's
 * theme through followTheme. Each MacMainWindow builds its root view, a RootNavigation over it and
 * its menus, and keeps Back and Forward in step with the history of whichever main view the root
 * shows. The first main window opened also installs the feedback token source once.
 */
#include "Wendlow/App/MacScenes.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "VUZavoVid/WindowActivation.h"
#include "Wendlow/App/MacCommands.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/AppSeams.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/FeedbackToken.h"
#include "Wendlow/Feedback/FeedbackComposerWindow.h"
#include "Wendlow/Settings/MacSettingsProbe.h"
#include "Wendlow/Settings/MacSettingsView.h"
#include "Wendlow/System/SelftestFocusGuard.h"
#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/AppStyle.h"
#include "Wendlow/Theme/WindowSize.h"
#include "Wendlow/Window/MacMainView.h"
#include "Wendlow/Window/MacNavigation.h"
#include "Wendlow/Window/MacRootView.h"
#include "Wendlow/Window/MacShortcutsSheet.h"
#include "Wendlow/Window/MacUiProbe.h"
#include "WendlowKit/Feedback/FailureRecords.h"

namespace wendlow {

namespace {

// The Go menu's view of the history of the window's split view (none while signed out).
class RootNavigation final : public WindowNavigation {
 public:
  explicit RootNavigation(MacRootView& root) : root_(root) {}
  bool canGoBack() const override { return nav() && !nav()->back().empty(); }
  bool canGoForward() const override { return nav() && !nav()->forward().empty(); }
  void goBack() override {
    if (auto* n = nav()) n->goBack();
  }
  void goForward() override {
    if (auto* n = nav()) n->goForward();
  }
  // The main view is looked up on every call, so the Go menu follows the root as it switches
  // between sign-in and the main view.
  MacNavigation* nav() const { return root_.mainView() ? &root_.mainView()->navigation() : nullptr; }

 private:
  MacRootView& root_;
};

}  // namespace

void MacScenes::followTheme(QWidget* window) {
  auto* follower = new AppearanceFollower(window, model_.themeSetting());
  // The follower is the connection's context, so theme updates stop once the follower is
  // destroyed.
  connect(&model_, &AppModel::changed, follower, [this, follower](AppModel::Field f) {
    if (f == AppModel::Field::themeSetting) follower->setSetting(model_.themeSetting());
  });
}

// The order matters: navigation_ must exist before install, whose callback hands out its raw
// pointer, and install must run before followNavigation, which finds the Back and Forward actions
// by the names install gives them.
MacMainWindow::MacMainWindow(AppModel& model, MacScenes& scenes) : model_(model) {
  setObjectName("main");
  setWindowTitle("Wendlow");
  setAttribute(Qt::WA_DeleteOnClose);
  giveWindowFirstSize(this, MacScenes::defaultMainSize, MacScenes::minimumMainSize);
  root_ = new MacRootView(model, this);
  setCentralWidget(root_);
  navigation_ = std::make_unique<RootNavigation>(*root_);
  WindowNavigation* navigation = navigation_.get();
  MacCommands::install(*this, model, scenes, [navigation] { return navigation; });
  connect(root_, &MacRootView::contentChanged, this, &MacMainWindow::followNavigation);
  followNavigation();
  MacUiProbe::attachIfRequested(*this, *root_);
}

MacMainWindow::~MacMainWindow() = default;

// Back and Forward are enabled exactly while this window's history has somewhere to go.
void MacMainWindow::followNavigation() {
  auto* back = findChild<QAction*>("goBack");
  auto* forward = findChild<QAction*>("goForward");
  auto update = [this, back, forward] {
    if (back) back->setEnabled(navigation_->canGoBack());
    if (forward) forward->setEnabled(navigation_->canGoForward());
  };
  update();
  if (MacMainView* main = root_->mainView()) connect(&main->navigation(), &MacNavigation::historyChanged, this, update);
}

// The composer's window setup captures this, so the destructor resets it to empty before this
// object goes.
MacScenes::MacScenes(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
  AppStyle::install();
  FeedbackComposerWindow::setWindowSetup([this](QWidget* window) { followTheme(window); });
}

MacScenes::~MacScenes() {
  FeedbackComposerWindow::setWindowSetup({});
  // A window that has already closed leaves a null QPointer, and deleting null does nothing.
  for (auto& w : mains_) delete w.data();
  delete shortcuts_.data();
  delete settings_.data();
}

// Closed windows stay in mains_ as null entries; they are skipped here, so callers get live
// windows only.
QList<MacMainWindow*> MacScenes::mainWindows() const {
  QList<MacMainWindow*> out;
  for (const auto& w : mains_)
    if (w) out.push_back(w.data());
  return out;
}

// Any visible, unminimised top-level widget counts, not only main windows.
bool MacScenes::hasVisibleWindow() const {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !w->isMinimized() && w->isWindow()) return true;
  return false;
}

MacMainWindow* MacScenes::openMainWindow() {
  auto* window = new MacMainWindow(model_, *this);
  followTheme(window);
  mains_.push_back(window);
  window->show();
  firstAppearance();
  return window;
}

// The loop stops at the first live main window in opening order: it is restored from minimised,
// raised and activated. A new window opens only when none is left.
void MacScenes::showMainWindow() {
  for (MacMainWindow* w : mainWindows()) {
    w->showNormal();
    w->raise();
    SelftestFocusGuard::activate([w] { w->activateWindow(); });
    return;
  }
  openMainWindow();
}

// The flag makes this run once per MacScenes, at the first main window opened. The token source
// holds a QPointer, so once the model is gone it returns nullopt instead of using it.
void MacScenes::firstAppearance() {
  if (firstAppearanceDone_) return;
  firstAppearanceDone_ = true;
  QPointer<AppModel> model = &model_;
  FeedbackToken::install([model]() -> QCoro::Task<std::optional<std::string>> {
    if (!model) co_return std::nullopt;
    auto token = model->speechToken();
    co_return co_await token;
  });
  FailureRecords::shared().noteOpened();
}

void MacScenes::openShortcuts() {
  if (!shortcuts_) {
    auto* w = new MacShortcutsSheet;
    followTheme(w);
    shortcuts_ = w;
  }
  shortcuts_->show();
  shortcuts_->raise();
  vuzavovid::activateWindow(shortcuts_);
}

void MacScenes::openSettings() {
  if (!settings_) {
    auto* w = new MacSettingsView(model_, SettingsEnvironment::standard());
    // Because it deletes on close, settings_ goes null and the next open builds a fresh window.
    w->setAttribute(Qt::WA_DeleteOnClose);  // a new window starts on the General tab
    followTheme(w);
    MacSettingsProbe::attachIfRequested(*w);
    settings_ = w;
    // A new settings window opens over the main window it was asked from, not wherever the desktop puts it.
    MacMainWindow* host = qobject_cast<MacMainWindow*>(QApplication::activeWindow());
    for (MacMainWindow* m : mainWindows())
      if (!host && m->isVisible()) host = m;
    if (host) {
      // Placed with the frame it will wear, the host's: the whole of it goes on the screen's area.
      const QScreen* screen = host->screen();
      w->move(placedOver(host->frameGeometry(), w->size().grownBy(frameOf(host)),
                         screen ? screen->availableGeometry() : QRect()));
    }
  }
  settings_->show();
  settings_->raise();
  vuzavovid::activateWindow(settings_);
}

// The +1 offsets QRect::center's rounding down. Host (100,100,1000x800) has right 1099, so centre
// x is 599 and becomes 600; a width of 400 gives x 400, exactly centred. std::max keeps clamp's
// upper bound at or above its lower one, so a window wider than the area sits at its left edge.
QPoint MacScenes::placedOver(const QRect& hostFrame, QSize size, const QRect& screenArea) {
  QPoint at(hostFrame.center().x() + 1 - size.width() / 2, hostFrame.center().y() + 1 - size.height() / 2);
  // An invalid area, such as QRect() when the host has no screen, skips the clamping.
  if (screenArea.isValid()) {
    at.setX(std::clamp(at.x(), screenArea.left(), std::max(screenArea.left(), screenArea.right() + 1 - size.width())));
    at.setY(std::clamp(at.y(), screenArea.top(), std::max(screenArea.top(), screenArea.bottom() + 1 - size.height())));
  }
  return at;
}

void MacScenes::bringForward() {
  showMainWindow();
  // showMainWindow has just ensured a live main window exists, so the first one in the list is the
  // one activated.
  SelftestFocusGuard::activateIgnoringOtherApps([this] {
    for (MacMainWindow* w : mainWindows()) {
      w->raise();
      w->activateWindow();
      return;
    }
  });
}

// Sign-in callbacks are checked first and always bring the app forward. Any other link does so
// only if the model's openLink accepts it.
void MacScenes::handleOpenURL(const QString& link) {
  AppSeams& seams = AppSeams::current();
  if (seams.googleCallback(link) || seams.accountCallback(link)) {
    bringForward();
    return;
  }
  if (model_.openLink(link.toStdString())) bringForward();
}

}  // namespace wendlow
