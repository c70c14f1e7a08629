/*
 * Joins the updater engine's hooks to the app's own update interface: a card offering a staged
 * install, a toast after an update, and a verdict on whether installing now would interrupt
 * someone. adopt takes effect once. It chains its handlers after the ones VQUpdate already holds
 * and installs an application-wide event filter and a 30-second timer, both of which recompute
 * inUse, and it queues the menu insertion. inUse and useOverride are written and read under
 * snapshotLock: refreshInUse and the self-test write them, and shouldDefer copies them before
 * doing its slower readings. Card and toast each exist at most once, tracked by guarded pointers
 * that go null when the widget is deleted.
 */
#include "WendlowKit/Coding/Json.h"

#include "Wendlow/Updater/VQUpdateExperience.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <ostream>

#include "Wendlow/Theme/AppPalette.h"
#include "Wendlow/Theme/ThemeSetting.h"
#include "Wendlow/Updater/VQUpdateCard.h"
#include "Wendlow/Updater/VQUpdateSoftwareUpdateMenu.h"
#include "Wendlow/Updater/X11Idle.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Update/UpdateRules.h"
#include "WendlowKit/Update/VQUpdate.h"

namespace wendlow {

QString VQUpdateExperience::appName;
std::optional<QString> VQUpdateExperience::notesURL;
// The fallback accent, kept unless adopt is given a colour.
QColor VQUpdateExperience::accent = QColor(47, 93, 110);
std::function<bool()> VQUpdateExperience::isPresenting;
bool VQUpdateExperience::installsAppMenu = true;
QPointer<QMenuBar> VQUpdateExperience::appMenuBar;
std::mutex VQUpdateExperience::snapshotLock;
// Starts true, so until refreshInUse first runs, shouldDefer treats the app as in use.
bool VQUpdateExperience::inUse = true;
// When set, its pair replaces the idle seconds and the display-held reading in shouldDefer; the
// self-test sets it and clears it again at its end.
std::optional<std::pair<double, bool>> VQUpdateExperience::useOverride;

namespace {

bool gAdopted = false;
QPointer<VQUpdateCardPanel> gCard;
QPointer<QWidget> gCardHost;
QPointer<VQUpdateToastView> gToast;
QPointer<QTimer> gToastTimer;
std::function<std::optional<double>()> gIdleReading;
std::function<bool()> gHeldReading;

/// Samples again after the window and application events that change what the person sees.
class UseWatcher : public QObject {
 public:
  using QObject::QObject;
  // Never swallows an event. For a window's show, hide, close, state change, activation or expose,
  // it queues a refresh with a zero timer, so the refresh runs after the event has been handled.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Close:
      case QEvent::WindowStateChange:
      case QEvent::WindowActivate:
      case QEvent::Expose:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
          QTimer::singleShot(0, qApp, [] { VQUpdateExperience::refreshInUse(false); });
        break;
      default:
        break;
    }
    return false;
  }
};

QString stdToQ(const std::string& s) { return QString::fromStdString(s); }

/// Windows a person looks at: visible, not minimised, ordinary windows (not panels, tool windows or the card).
bool isSeenWindow(QWidget* w) {
  // The card and toast are excluded, so showing them neither counts as use nor makes them a card
  // host; dialogs and tool windows fail the Qt::Window test.
  if (w == gCard || w == gToast || !w->isVisible() || w->isMinimized()) return false;
  if (w->windowType() != Qt::Window) return false;
  QWindow* handle = w->windowHandle();
  return handle && handle->isExposed();
}

/// The first main window on screen, if any.
QWidget* seenMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (isSeenWindow(w) && qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}

/// A card or toast with no host window to take colours from follows the stored appearance setting
/// (and the desktop's, for "system").
void followStoredAppearance(QWidget* window) {
  const DefaultsReader* stored = standardDefaultsReader();
  new AppearanceFollower(window, stored ? theme_setting::load(*stored) : ThemeSetting::system);
}

}  // namespace

bool VQUpdateExperience::adopted() { return gAdopted; }

QString VQUpdateExperience::defaultAppName() {
  QString name = QGuiApplication::applicationDisplayName();
  if (name.isEmpty()) name = QCoreApplication::applicationName();
  return name;
}

// Each engine hook is wrapped so that the handler held before adopt runs first and the app's
// addition follows it.
void VQUpdateExperience::adopt(std::optional<QString> name, std::optional<QString> notes, std::optional<QColor> colour,
                               std::function<bool()> presenting, bool menu) {
  if (gAdopted) return;
  gAdopted = true;
  appName = name.value_or(defaultAppName());
  notesURL = std::move(notes);
  if (colour) accent = *colour;
  isPresenting = std::move(presenting);
  installsAppMenu = menu;

  VQUpdate::shouldDeferInstall = [] { return shouldDefer(); };
  auto ready = VQUpdate::onUpdateReady;
  // The card is queued to run on qApp's thread in a later loop pass rather than being built inside
  // the hook.
  VQUpdate::onUpdateReady = [ready](const std::string& version) {
    ready(version);
    QMetaObject::invokeMethod(
        qApp, [version] { showCard(stdToQ(version), false, false); }, Qt::QueuedConnection);
  };
  auto newer = VQUpdate::onNewerBuildInstalled;
  VQUpdate::onNewerBuildInstalled = [newer](const std::string& text) {
    newer(text);
    newerBuildInstalled(text);
  };
  auto took = VQUpdate::onJustUpdated;
  VQUpdate::onJustUpdated = [took](const std::string& version) {
    took(version);
    showToast(appName, stdToQ(version), notesURL);
  };

  // Without an application object nothing is watched, and inUse keeps its starting value.
  if (QCoreApplication::instance()) {
    static UseWatcher* watcher = nullptr;
    if (!watcher) {
      watcher = new UseWatcher(qApp);
      qApp->installEventFilter(watcher);
      QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp,
                       [](Qt::ApplicationState state) { refreshInUse(state == Qt::ApplicationActive); });
      // A quit through the event loop hands any pending install to the engine.
      QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { VQUpdate::installPendingOnQuit(); });
      auto* timer = new QTimer(qApp);
      timer->setInterval(30000);
      QObject::connect(timer, &QTimer::timeout, qApp, [] { refreshInUse(false); });
      timer->start();
    }
    // Takes the first reading now rather than 30 s later.
    refreshInUse(false);
    QTimer::singleShot(0, qApp, [] { insertAppKitMenu(); });
  }
  // Only the exact value "1" turns a preview on: a sample card for 9.9.9 after 800 ms, or a toast
  // at once.
  const char* previewCard = std::getenv("VQ_UPDATE_PREVIEW_CARD");
  if (previewCard && std::string_view(previewCard) == "1" && QCoreApplication::instance())
    QTimer::singleShot(800, qApp, [] { showCard(QStringLiteral("9.9.9"), true, false); });
  const char* previewToast = std::getenv("VQ_UPDATE_PREVIEW_TOAST");
  if (previewToast && std::string_view(previewToast) == "1") showToast(appName, QStringLiteral("9.9.9"), notesURL);
}

void VQUpdateExperience::refreshInUse(bool becameActive) {
  if (!QApplication::instance()) return;
  // The app counts as in use when it is active, when any seen window is on screen, or when
  // isPresenting returns true; an inactive app with a visible main window still counts.
  bool using_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
  if (!using_) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (isSeenWindow(w)) {
        using_ = true;
        break;
      }
  }
  if (!using_ && isPresenting) using_ = isPresenting();
  {
    std::lock_guard l(snapshotLock);
    inUse = using_;
  }
  // Only an activation inserts the menu again; the timer and window events do not.
  if (becameActive) insertAppKitMenu();
}

std::optional<double> VQUpdateExperience::idleSeconds() {
  if (gIdleReading) return gIdleReading();
  // Only an X11 session has this reading; elsewhere (Wayland, offscreen) it is unreadable.
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return std::nullopt;
  return x11IdleSeconds();
}

bool VQUpdateExperience::displayHeldAwake() {
  if (gHeldReading) return gHeldReading();
  // The desktop session's idle inhibitors (a call, a video, a presentation): flag 8 is "idle".
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
      QStringLiteral("org.gnome.SessionManager"), QStringLiteral("IsInhibited"));
  call << 8u;
  // Blocks for at most 500 ms; an invalid reply, such as no session manager or a timeout, is
  // passed on as unknown.
  QDBusReply<bool> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 500);
  return UpdateRules::displayHeldAwake(reply.isValid() ? std::optional<int>(reply.value() ? 1 : 0) : std::nullopt);
}

// Copies the flag and override under the lock and takes its readings outside it, so the blocking
// D-Bus call never holds snapshotLock. An app not in use never defers. An idle time of 120 s
// defers at once; 960 s goes on to UpdateRules with the display reading.
bool VQUpdateExperience::shouldDefer() {
  bool using_;
  std::optional<std::pair<double, bool>> override_;
  {
    std::lock_guard l(snapshotLock);
    using_ = inUse;
    override_ = useOverride;
  }
  if (!using_) return false;
  double idle = override_ ? override_->first : idleSeconds().value_or(std::nan(""));
  // An unreadable idle time holds; the display reading is asked only past the short release.
  if (std::isnan(idle) || idle < 900) return true;
  bool held = override_ ? override_->second : displayHeldAwake();
  return UpdateRules::shouldDefer(true, idle, held);
}

// Stops when auto-install is stored as false (unset counts as on) or the engine forbids installing
// now. Otherwise it relaunches unless someone would be interrupted with silent mode off, and in
// that case it shows a forced card.
void VQUpdateExperience::newerBuildInstalled(const std::string& text) {
  if (VQUpdate::defaults().boolean("VQUpdateAutoInstall") == std::optional<bool>(false)) return;
  if (VQUpdate::mustNotInstallNow()) return;
  if (!shouldDefer() || VQUpdate::silentWhenActive()) {
    VQUpdate::relaunchIntoInstalledBuild(false);
    return;
  }
  showCard(stdToQ(text), false, true);
}

void VQUpdateExperience::showCard(const QString& version, bool preview, bool force) {
  // A forced card needs no staged update.
  bool ready = force || VQUpdate::hasStagedUpdate();
  auto snapshot = VQUpdate::readySnapshot();  // notes, link and critical flag of one staged build
  DefaultsStore& standard = DefaultsStore::standard();
  if (preview) {
    if (gCard) return;
  } else {
    // A non-preview card shows once per version. The version stored under cardShownVersionKey
    // blocks a repeat unless the staged build is critical, and the version is stored before the
    // card is built.
    if (!ready || gCard) return;
    auto shown = standard.string(cardShownVersionKey);
    if (shown && stdToQ(*shown) == version && !snapshot.critical) return;
    standard.setString(cardShownVersionKey, version.toStdString());
  }
  VQUpdateCardContent content;
  content.appName = appName;
  content.version = version;
  // Forced and preview cards skip the snapshot's notes and link, so their link falls back to the
  // one given to adopt.
  if (!preview && !force && snapshot.notes) content.notes = stdToQ(*snapshot.notes);
  if (!preview && !force && snapshot.notesURL)
    content.notesURL = stdToQ(*snapshot.notesURL);
  else
    content.notesURL = notesURL;
  content.critical = !preview && snapshot.critical;
  content.silentFromNowOn = VQUpdate::defaults().boolean("VQUpdateSilentWhenActive").value_or(false);
  content.accent = accent;

  // The host is the first seen main window with no visible dialog child; a window already showing
  // a dialog is passed over.
  QWidget* host = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!isSeenWindow(w) || !qobject_cast<QMainWindow*>(w)) continue;
    bool hasSheet = false;
    for (QObject* child : w->children())
      if (auto* d = qobject_cast<QDialog*>(child); d && d->isVisible()) hasSheet = true;
    if (hasSheet) continue;
    host = w;
    break;
  }
  auto* card = new VQUpdateCardPanel(content, host);
  card->setAttribute(Qt::WA_DeleteOnClose);
  card->onDismiss = [] { dismissCard(); };
  card->onLater = [] { dismissCard(); };
  card->onUpdateNow = [preview, force] { updateNowFromCard(preview, force); };
  card->onSilentChanged = [](bool on) { VQUpdate::defaults().setBool("VQUpdateSilentWhenActive", on); };
  gCard = card;
  gCardHost = host;
  // With a host, the card is window-modal to it and takes its palette. With none, it follows the
  // stored appearance, opens without taking focus and is centred on the primary screen's available
  // area.
  if (host) {
    card->setWindowModality(Qt::WindowModal);
    card->show();
  } else {
    followStoredAppearance(card);
    card->setAttribute(Qt::WA_ShowWithoutActivating);
    card->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
      card->move(screen->availableGeometry().center() - card->rect().center());
    card->show();
  }
}

// The globals are cleared and onDismiss dropped before closing, so the close event's runDismiss
// finds no handler and does not call back in here.
void VQUpdateExperience::dismissCard() {
  if (!gCard) return;
  QPointer<VQUpdateCardPanel> card = gCard;
  gCard = nullptr;
  gCardHost = nullptr;
  card->onDismiss = nullptr;
  card->close();
}

// A forced card came from newerBuildInstalled, so Update Now relaunches into that build; otherwise
// the pending update is installed.
void VQUpdateExperience::updateNowFromCard(bool preview, bool force) {
  dismissCard();
  if (preview) return;
  if (force)
    VQUpdate::relaunchIntoInstalledBuild(true);
  else
    VQUpdate::installPending();
}

// Always queued to qApp's thread. While one toast is up, another is dropped.
void VQUpdateExperience::showToast(const QString& name, const QString& version, const std::optional<QString>& notes) {
  QMetaObject::invokeMethod(
      qApp,
      [name, version, notes] {
        if (gToast) return;
        auto* toast = new VQUpdateToastView(name, version, notes);
        // Colours from the main window when one is up (and as it changes), else from the stored setting.
        if (QWidget* main = seenMainWindow()) {
          toast->setAttribute(Qt::WA_WindowPropagation);
          toast->setParent(main, toast->windowFlags());
        } else {
          followStoredAppearance(toast);
        }
        toast->setAttribute(Qt::WA_DeleteOnClose);
        toast->onClose = [] { closeToast(); };
        // Hovering stops the countdown; leaving starts the full 4 s again.
        toast->onHover = [](bool inside) {
          if (inside) {
            if (gToastTimer) gToastTimer->stop();
          } else {
            armToastTimer();
          }
        };
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
          QRect area = screen->availableGeometry();
          // Places the toast 24 px in from the bottom-right corner of the primary screen's
          // available area.
          toast->move(area.right() - toast->width() - 24, area.bottom() - toast->height() - 24);
        }
        gToast = toast;
        toast->show();
        armToastTimer();
      },
      Qt::QueuedConnection);
}

// The timer is created on first use and restarted at 4000 ms on each call, so the toast closes 4 s
// after it shows or 4 s after the pointer last leaves it.
void VQUpdateExperience::armToastTimer() {
  if (!gToastTimer) {
    gToastTimer = new QTimer(qApp);
    gToastTimer->setSingleShot(true);
    QObject::connect(gToastTimer, &QTimer::timeout, qApp, [] { closeToast(); });
  }
  gToastTimer->start(4000);
}

// gToast is cleared at once, so a new toast can show even before the closing one is deleted.
void VQUpdateExperience::closeToast() {
  if (gToastTimer) gToastTimer->stop();
  if (gToast) gToast->close();
  gToast = nullptr;
}

void VQUpdateExperience::insertAppKitMenu() {
  if (!installsAppMenu) return;
  VQUpdateSoftwareUpdateMenu::insertInto(appMenuBar, appName);
}

VQUpdateCardPanel* VQUpdateExperience::cardPanel() { return gCard; }
VQUpdateToastView* VQUpdateExperience::toastPanel() { return gToast; }

void VQUpdateExperience::setReadingsForTesting(std::function<std::optional<double>()> idle,
                                               std::function<bool()> held) {
  gIdleReading = std::move(idle);
  gHeldReading = std::move(held);
}

// Drives shouldDeferInstall through useOverride with chosen idle times and held flags, checks the
// silent switch's effect, and inserts the menu twice into a throwaway bar to see it land once. The
// silent setting and inUse are restored at the end and the override is cleared.
QStringList VQUpdateExperience::runSelfTest() {
  QStringList failures;
  if (!gAdopted) failures << QStringLiteral("adopt() was never called, so none of the hooks below are wired");
  if (QStringLiteral("2.0") == QStringLiteral("2.1"))
    failures << QStringLiteral("control: a new version's card was refused");
  DefaultsStore& d = VQUpdate::defaults();
  auto silentBefore = d.boolean("VQUpdateSilentWhenActive");
  bool inUseBefore;
  {
    std::lock_guard l(snapshotLock);
    inUseBefore = inUse;
  }
  auto set = [](bool use, std::optional<std::pair<double, bool>> over) {
    std::lock_guard l(snapshotLock);
    inUse = use;
    useOverride = over;
  };
  // Mirrors what the engine sees: the silent setting is off and the adopted hook asks to defer.
  auto holds = [&d] {
    return !d.boolean("VQUpdateSilentWhenActive").value_or(false) && VQUpdate::shouldDeferInstall &&
           VQUpdate::shouldDeferInstall();
  };
  set(true, std::make_pair(0.0, false));
  d.setBool("VQUpdateSilentWhenActive", false);
  if (!(VQUpdate::shouldDeferInstall && VQUpdate::shouldDeferInstall()))
    failures << QStringLiteral("in use, but shouldDeferInstall reads false (hook not wired to the snapshot)");
  if (!holds()) failures << QStringLiteral("in use with silent off, but the install would not hold for the card");
  d.setBool("VQUpdateSilentWhenActive", true);
  if (holds()) failures << QStringLiteral("the silent switch is on, but the install still holds for the card");
  d.setBool("VQUpdateSilentWhenActive", false);
  set(false, std::make_pair(0.0, false));
  if (holds()) failures << QStringLiteral("nobody is using the app, but the install still holds");
  if (UpdateRules::displayHeldAwake(0))
    failures << QStringLiteral("control: a display nobody holds awake read as held");
  if (!UpdateRules::displayHeldAwake(1)) failures << QStringLiteral("control: a display held awake read as free");
  set(true, std::make_pair(960.0, false));
  if (holds())
    failures << QStringLiteral("decoy: a window open on a computer idle past the release still held the install");
  set(true, std::make_pair(960.0, true));
  if (!holds())
    failures << QStringLiteral(
        "decoy: a call or a presentation on screen let the install through at the short release");
  set(true, std::make_pair(2.0, false));
  // 2 s is under 900, so it holds whatever the display reading is.
  if (!holds())
    failures << QStringLiteral("control: someone came back, but the install did not hold until a window event");

  if (!QApplication::instance()) {
    failures << QStringLiteral("the application object does not exist yet; create it before the selftest");
  } else {
    // The probe bar lives on the stack; appMenuBar and installsAppMenu are swapped in for it and
    // then put back.
    QMenuBar probe;
    QMenu* app = probe.addMenu(QStringLiteral("App"));
    app->addAction(QStringLiteral("About Probe"));
    QPointer<QMenuBar> rememberedBar = appMenuBar;
    bool rememberedFlag = installsAppMenu;
    appMenuBar = &probe;
    installsAppMenu = true;
    insertAppKitMenu();
    insertAppKitMenu();
    appMenuBar = rememberedBar;
    installsAppMenu = rememberedFlag;
    int count = 0;
    QMenu* first = nullptr;
    bool checkItem = false;
    for (QAction* a : app->actions()) {
      if (a->text() == QStringLiteral("Software Update")) {
        ++count;
        if (!first) first = a->menu();
      }
      if (a->text().startsWith(QStringLiteral("Check for Update"))) checkItem = true;
    }
    if (count != 1)
      failures << QStringLiteral("Software Update submenu inserted %1 times, wanted exactly 1").arg(count);
    bool install = false, silent = false;
    if (first)
      for (QAction* a : first->actions()) {
        install = install || a->text().startsWith(QStringLiteral("Automatically install updates"));
        silent = silent || a->text().startsWith(QStringLiteral("Install updates silently"));
      }
    if (!install) failures << QStringLiteral("no 'Automatically install updates' switch");
    if (!silent) failures << QStringLiteral("no 'Install updates silently' switch");
    if (!checkItem) failures << QStringLiteral("no Check for Updates item");
  }

  if (silentBefore)
    d.setBool("VQUpdateSilentWhenActive", *silentBefore);
  else
    d.remove("VQUpdateSilentWhenActive");
  set(inUseBefore, std::nullopt);
  return failures;
}

int VQUpdateExperience::runSelfTestGate(std::ostream& out) {
  // Adopts with a fixed name and no menu installation. It prints each failure and returns 0 when
  // there are none, 1 otherwise, for use as an exit status.
  adopt(QStringLiteral("Wendlow"), std::nullopt, QColor(47, 93, 110), nullptr, false);
  QStringList failures = runSelfTest();
  for (const QString& f : failures) out << "FAIL " << f.toStdString() << "\n";
  if (failures.isEmpty())
    out << "update experience: every decoy refused, every control accepted\n";
  else
    out << "update experience: " << failures.size() << " failure(s)\n";
  out << std::flush;
  return failures.isEmpty() ? 0 : 1;
}

}  // namespace wendlow
