/*
 * Builds each main window's menu bar and the commands behind it. install adds every item through
 * one local helper that scopes any shortcut to the window and ties the trigger to that window. It
 * collects the items that need a session and keeps them enabled to match the model's session, now
 * and after each session change. Back and Forward ask the window's navigation through the supplied
 * callback each time the Go menu opens. Notices from About, opener failures and the calendar
 * subscription go through the kit's notice and do not block the caller.
 */
#include "Wendlow/App/MacCommands.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>

#include "VUZavoVid/Dialog.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/AppSeams.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/ErrorText.h"
#include "Wendlow/Core/ProductSite.h"
#include "Wendlow/Theme/KitQuestion.h"
#include "Wendlow/Updater/VQUpdateSoftwareUpdateMenu.h"
#include "Wendlow/Window/MacNavigation.h"
#include "WendlowBuildConfig.h"
#include "WendlowKit/Coding/ShownPrefix.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {

namespace {

// Tells the person in the kit's notice over the window, in its appearance; the caller goes on (no nested event
// loop). The sentence is the notice's title: it is what there is to read.
void tell(QWidget* parent, const std::string& sentence) {
  // The sentence is cut by shownPrefix to at most text::shownSentenceBytes before it is shown, so
  // a long failure text cannot overrun the notice.
  KitQuestion::tell(parent, QString::fromStdString(text::shownPrefix(sentence, text::shownSentenceBytes)));
}

// The opener's failure is logged without the address, and the person gets the shared
// opener-failure sentence instead.
void openOrTell(QWidget* parent, const std::string& url) {
  if (UrlOpener::open(url)) return;
  diag("opener: an address could not be opened");
  tell(parent, openerFailureSentence());
}

}  // namespace

// Signed out, count leaves out the last lane ("ask"). So "today" with step +1 gives "today" signed
// out (next 4 reaches count 4) and "ask" signed in. A current lane outside the counted ones, such
// as "ask" while signed out, comes back unchanged.
std::string MacCommands::steppedLane(const std::string& current, int step, bool signedIn) {
  std::size_t count = signedIn ? lanes.size() : lanes.size() - 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (current != lanes[i]) continue;
    // The sum is taken as a signed long so that step -1 at index 0 gives -1 and hits the range
    // check instead of wrapping round as a size_t would.
    long next = static_cast<long>(i) + step;
    if (next < 0 || next >= static_cast<long>(count)) return current;
    return lanes[static_cast<std::size_t>(next)];
  }
  return current;
}

void MacCommands::install(QMainWindow& window, AppModel& model, SceneCommands& scenes,
                          std::function<WindowNavigation*()> navigation) {
  QMenuBar* bar = window.menuBar();
  // Each main window installs its own copy of these menus, so shortcuts are scoped to the window
  // that holds them. Because the window is the connection's context, a trigger never reaches a
  // window that has been destroyed. Items with empty keys get no shortcut.
  auto add = [&window](QMenu* menu, const QString& title, const QKeySequence& keys, auto action) {
    QAction* a = menu->addAction(title);
    if (!keys.isEmpty()) {
      a->setShortcut(keys);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    QObject::connect(a, &QAction::triggered, &window, action);
    return a;
  };
  // These are the items enabled only while the model has a session; updateEnabled below walks this
  // list.
  std::vector<QAction*> needSession;

  // App menu.
  QMenu* app = bar->addMenu("Wendlow");
  add(app, "About Wendlow", {}, [&window] { MacCommands::showAbout(&window); });
  add(app, "Check for Updates…", {}, [] { AppSeams::current().checkForUpdates(); });
  app->addMenu(VQUpdateSoftwareUpdateMenu::build("Wendlow", app));
  app->addSeparator();
  needSession.push_back(add(app, "Sign Out", {}, [&model] { model.signOutAndDeclineKeyring(); }));
  app->addSeparator();
  add(app, "New Window", QKeySequence(Qt::CTRL | Qt::Key_N), [&scenes] { scenes.newMainWindow(); });
  add(app, "Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma), [&scenes] { scenes.openSettings(); });
  add(app, "Quit Wendlow", QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QApplication::quit(); });

  // Go.
  QMenu* go = bar->addMenu("Go");
  // The titles run parallel to lanes, and index i also picks the shortcut Ctrl+1+i. For example, i
  // = 4 is "ask", shown as "Ask AI" on Ctrl+5.
  const char* titles[] = {"My Travel", "For Others", "Dreams", "Today", "Ask AI"};
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    std::string lane = lanes[i];
    QAction* a = add(go, titles[i], QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(i))),
                     [&model, lane] { model.setActiveTab(lane); });
    // Ask AI is the only Go item that needs a session, which matches steppedLane leaving "ask" out
    // while signed out.
    if (lane == "ask") needSession.push_back(a);
  }
  add(go, "Previous Section", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Up),
      [&model] { MacNavigation::stepSection(-1, model); });
  add(go, "Next Section", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Down),
      [&model] { MacNavigation::stepSection(+1, model); });
  go->addSeparator();
  // The callback is called again on each trigger because it may return null; in that case the
  // command does nothing.
  QAction* back = add(go, "Back", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), [navigation] {
    if (auto* nav = navigation()) nav->goBack();
  });
  QAction* forward = add(go, "Forward", QKeySequence(Qt::CTRL | Qt::Key_BracketRight), [navigation] {
    if (auto* nav = navigation()) nav->goForward();
  });
  // MacMainWindow::followNavigation looks these two actions up by these names to keep them in step
  // with the window's history.
  back->setObjectName("goBack");
  forward->setObjectName("goForward");
  // The state is refreshed as the menu opens, so the items match the history at that moment even
  // without other updates.
  QObject::connect(go, &QMenu::aboutToShow, go, [navigation, back, forward] {
    WindowNavigation* nav = navigation();
    back->setEnabled(nav && nav->canGoBack());
    forward->setEnabled(nav && nav->canGoForward());
  });
  // Both start disabled until the menu first opens or the window's history reports a change.
  back->setEnabled(false);
  forward->setEnabled(false);

  // Trip.
  QMenu* trip = bar->addMenu("Trip");
  needSession.push_back(add(trip, "Refresh", QKeySequence(Qt::CTRL | Qt::Key_R), [&model] { model.requestRefresh(); }));
  trip->addSeparator();
  add(trip, "Open on the Web", QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_O),
      [&window] { openOrTell(&window, ProductSite::page("/app")); });
  trip->addSeparator();
  needSession.push_back(add(trip, "Subscribe in your calendar app…", {},
                            [&model, &window] { MacCommands::subscribeCalendar(model, &window); }));

  // Help.
  QMenu* help = bar->addMenu("Help");
  add(help, "Wendlow Help", {}, [&window] { openOrTell(&window, ProductSite::page("/app/help")); });
  add(help, "Keyboard Shortcuts", QKeySequence(Qt::CTRL | Qt::Key_Slash), [&scenes] { scenes.openShortcuts(); });
  add(help, "Send Feedback…", {}, [] { AppSeams::current().openFeedbackComposer(); });

  // needSession is captured by copy because the lambda outlives this function inside the
  // connection below.
  auto updateEnabled = [&model, needSession] {
    for (QAction* a : needSession) a->setEnabled(model.session().has_value());
  };
  updateEnabled();
  QObject::connect(&model, &AppModel::changed, &window, [updateEnabled](AppModel::Field f) {
    if (f == AppModel::Field::session) updateEnabled();
  });
}

vuzavovid::VQDialogContent MacCommands::aboutContent() {
  vuzavovid::VQDialogContent about;
  about.title = "Wendlow for Linux";
  about.message = QString("Version %1 (%2)").arg(WENDLOW_SHORT_VERSION, WENDLOW_BUILD_NUMBER);
  about.confirm = "OK";
  about.cancel = std::nullopt;
  return about;
}

vuzavovid::VQDialogHost* MacCommands::showAbout(QWidget* parent) {
  vuzavovid::VQDialogHost* host = KitQuestion::ask(aboutContent(), parent);
  host->setObjectName("aboutWendlow");
  return host;
}

void MacCommands::subscribeCalendar(AppModel& model, QWidget* parent) {
  // The coroutine takes the model and window as parameters rather than captures, because
  // parameters are copied into the coroutine frame while captures would die with the temporary
  // lambda. The QPointer turns null if the window is destroyed before the subscription answers, so
  // the failure is then dropped.
  [](AppModel& m, QPointer<QWidget> window) -> QCoro::Task<> {
    auto subscription = m.subscribeCalendar();
    std::optional<std::string> failure = co_await subscription;
    if (failure && window) tell(window, *failure);
  }(model, parent);
}

}  // namespace wendlow
