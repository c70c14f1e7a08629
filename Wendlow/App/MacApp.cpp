#include "Wendlow/App/MacApp.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "VUZavoVid/Accessibility.h"
#include "VUZavoVid/SystemAppearance.h"
#include "Wendlow/App/MacAppDelegate.h"
#include "Wendlow/App/MacScenes.h"
#include "Wendlow/App/QuitSignals.h"
#include "Wendlow/Core/AppModel.h"
#include "Wendlow/Core/DiagLog.h"
#include "Wendlow/Core/EndOfRun.h"
#include "Wendlow/Core/HandOffNotice.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Core/SingleInstance.h"
#include "Wendlow/Theme/AppIcon.h"
#include "Wendlow/Theme/StoreDefaults.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/NetworkPath.h"
#include "WendlowKit/Platform/SerialQueue.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {

namespace {

// The running app did not take this launch's links: said on standard error, and, since a link is most often clicked
// where no one reads that (a browser), through the desktop's notifications too when it has them.
int notAnswered(const QStringList& links) {
  std::cerr << "Wendlow is already running but did not respond; try again in a moment.\n";
  if (!links.isEmpty()) {
    if (HandOffNotice::forLinks(links).show())
      diag("launch: the person was told through the desktop's notifications that the link was not opened");
    else
      diag("launch: no notification service took the notice that the link was not opened; told on standard error only");
  }
  // The log's lines are written by its queue: this process ends now.
  DiagLog::shared().flush();
  return 1;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// What the display check found: why this process cannot open a window, in one line (none when it can,
// or when the platform plugin chosen needs no X display: offscreen, Wayland, which Qt reports itself),
// and the connection it made. That connection is held until Qt has made its own: an X server with no
// other client and without -noreset starts over when its last client leaves, and refuses the
// connections that arrive meanwhile.
struct DisplayCheck {
  std::optional<std::string> missing;
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> held{nullptr, &xcb_disconnect};
};

DisplayCheck checkDisplay() {
  DisplayCheck check;
  const std::string platform = environment("QT_QPA_PLATFORM");
  if (!platform.empty() && platform.rfind("xcb", 0) != 0) return check;
  if (platform.empty() && !environment("WAYLAND_DISPLAY").empty()) return check;
  const std::string display = environment("DISPLAY");
  if (display.empty()) {
    check.missing = "Wendlow needs a desktop display to open its window, and DISPLAY is not set.";
    return check;
  }
  check.held.reset(xcb_connect(display.c_str(), nullptr));
  if (xcb_connection_has_error(check.held.get()) != 0)
    check.missing = "Wendlow needs a desktop display to open its window, and the display " + display + " refused it.";
  return check;
}

// The end of the app's run, once the model and the windows have gone (declared before every local of the run
// but the application object, it goes after them): see endOfRun.
class EndOfRun {
 public:
  EndOfRun() = default;
  EndOfRun(const EndOfRun&) = delete;
  EndOfRun& operator=(const EndOfRun&) = delete;
  /// The event loop has ended with `status`: the process ends with it.
  void ran(int status) { status_ = status; }
  ~EndOfRun() {
    if (status_) endOfRun(*status_);  // else the launch ended before the app ran
  }

 private:
  std::optional<int> status_;
};

}  // namespace

QStringList WendlowMacApp::linkArguments(const Arguments& arguments) {
  QStringList links;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a.empty() || a[0] == '-' || UrlOpener::checkedScheme(a).empty()) continue;
    links.push_back(QString::fromStdString(a));
  }
  return links;
}

int WendlowMacApp::main(int argc, char** argv) {
  Arguments arguments(argv, argv + argc);
  bool quiet = LaunchGates::quietCommandLineFlag(arguments);
  // A "--" run is windowless: on a machine without a display it still runs, offscreen.
  if (quiet && !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // A later launch hands its links to the running app before any display is opened: it needs none,
  // and waits for no display connection. Command lines that may fire a gate run the gates first.
  const QStringList links = linkArguments(arguments);
  if (!LaunchGates::mayFire(arguments)) {
    SingleInstance early;
    if (std::optional<SingleInstance::Role> role = early.handOff(links)) {
      if (*role == SingleInstance::Role::handedOff) return 0;
      if (*role == SingleInstance::Role::unanswered) return notAnswered(links);
    }
  }
  // Only the app that goes on opens windows: without a display it says so, in one line.
  DisplayCheck display = checkDisplay();
  if (display.missing) {
    std::cerr << *display.missing << "\n";
    return 1;
  }

  QApplication app(argc, argv);
  // Qt is connected now: the display keeps a client without the check's.
  display.held.reset();
  // The kit's dialogs present themselves to assistive tools as dialogs from the first one on.
  vuzavovid::vqInstallAccessibility();
  // The name stands for the display name too (no display name of its own: the toolkit would add one to every
  // window's title, and each window is titled as it stands).
  QApplication::setApplicationName("Wendlow");
  QApplication::setDesktopFileName("wendlow");
  QApplication::setWindowIcon(appIcon());

  // Stored files found damaged (settings, failure records) are kept aside and told to the log.
  AtomicFile::setDamageReporter([](const std::string& line) { diag(line); });
  // Runtime readers of the theme (the kit bridge, the self-checks) consult the app's own defaults.
  static StoreDefaults standardDefaults(DefaultsStore::standard());
  setStandardDefaultsReader(&standardDefaults);

  LaunchGateServices gateServices = LaunchGateServices::standard(std::cout, std::cerr);
  if (auto status = LaunchGates::run(arguments, gateServices, std::cerr)) {
    std::cout.flush();
    return *status;
  }

  // End-to-end runs: addresses the app would open are appended to this file instead.
  if (const char* log = std::getenv("WL_URL_OPENER_LOG"); log && *log) {
    std::string path = log;
    UrlOpener::setLauncherForTesting([path](const std::string& url) {
      std::ofstream(path, std::ios::app) << url << "\n";
      return true;
    });
  }

  EndOfRun endOfRun;
  SingleInstance instance;
  switch (instance.start(links)) {
    case SingleInstance::Role::handedOff:
      return 0;
    case SingleInstance::Role::unanswered:
      return notAnswered(links);
    case SingleInstance::Role::lockHeld:
      std::cerr << "Wendlow did not start: another launch of it has been starting for "
                << SingleInstance::lockWaitLimitMs / 1000 << " seconds; try again in a moment.\n";
      return 1;
    case SingleInstance::Role::primary:
    case SingleInstance::Role::standalone:
      break;
  }

  // The one watcher of the network path (the plain error sentences read it).
  NetworkPath::shared().startWatching();
  // The desktop's appearance is asked for now: its answer comes in while the window is built.
  vuzavovid::VQSystemAppearance::instance();
  AppModel model(AppServices::standard());
  MacScenes scenes(model);
  MacAppDelegate delegate(scenes, quiet);
  delegate.willFinishLaunching();
  QObject::connect(&instance, &SingleInstance::linkReceived, &scenes, &MacScenes::handleOpenURL);
  QObject::connect(&instance, &SingleInstance::activationRequested, &delegate, &MacAppDelegate::reopen);
  // SIGTERM and SIGINT quit as the Quit command does, so the flush below runs for them too.
  QuitSignals quitSignals;
  QTimer::singleShot(0, &delegate, [&] {
    delegate.didFinishLaunching();
    for (const QString& link : links) scenes.handleOpenURL(link);
  });
  int status = QApplication::exec();
  endOfRun.ran(status);
  LaunchCache::flush();
  AppModel::flushVezuZevurRows();
  DiagLog::shared().flush();
  return status;
}

}  // namespace wendlow
