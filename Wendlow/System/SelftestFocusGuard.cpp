/*
 * Keeps a build selftest run from taking the keyboard focus of whoever is at the computer.
 * armIfRequested arms only when VQ_SELFTEST_FOCUS_GUARD=1 and some argument after the program
 * starts with "--". Arming connects two observers to the application's state and focus-window
 * signals and installs an activation gate, so that vuzavovid::activateWindow goes through
 * activate(). While armed, each activation entry point and each observed grab calls `reporter`
 * instead of acting. runSelfTest swaps `reporter` and `isApplicationActive` for its own, drives
 * the observers by emitting the application's signals itself, and restores both before it returns.
 */
#include "Wendlow/System/SelftestFocusGuard.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "VUZavoVid/WindowActivation.h"

namespace wendlow {
namespace {

// A function-local static, built on first use. arm() appends to it, disarm() disconnects every
// entry and empties it, and observerCount() reads its size.
std::vector<QMetaObject::Connection>& observers() {
  static std::vector<QMetaObject::Connection> list;
  return list;
}

}  // namespace

std::string SelftestFocusGuard::label;
bool SelftestFocusGuard::armed = false;
// qobject_cast yields null when there is no application or only a QCoreApplication, so a
// console-only run always reads as inactive.
std::function<bool()> SelftestFocusGuard::isApplicationActive = [] {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
         QGuiApplication::applicationState() == Qt::ApplicationActive;
};
// write() on descriptor 2 and _exit() send the line unbuffered and end the process with status 97
// without running atexit handlers or static destructors.
std::function<void(const std::string&)> SelftestFocusGuard::reporter = [](const std::string& report) {
  std::string line = "FOCUS GRAB: " + report +
                     ". A build selftest must never take the focus of whoever is at the computer "
                     "(SelftestFocusGuard).\n";
  (void)!::write(2, line.data(), line.size());
  ::_exit(97);
};

bool SelftestFocusGuard::isRequestedByEnvironment() {
  const char* v = std::getenv("VQ_SELFTEST_FOCUS_GUARD");
  return v && std::string_view(v) == "1";
}

void SelftestFocusGuard::armIfRequested(const std::vector<std::string>& arguments) {
  // arguments[0] is the program, so a run with nothing after it is never armed.
  if (!isRequestedByEnvironment() || arguments.size() < 2) return;
  bool dash = false;
  std::string joined;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    // rfind at position 0 is a prefix test. The label joins every argument after the program, so
    // {"w","startup","--x"} is labelled "startup --x".
    dash = dash || arguments[i].rfind("--", 0) == 0;
    joined += (i > 1 ? " " : "") + arguments[i];
  }
  if (dash) arm(joined);
}

void SelftestFocusGuard::arm(const std::string& newLabel) {
  // Disarming first means arming twice leaves neither doubled connections nor an earlier gate
  // behind.
  disarm();
  label = newLabel;
  armed = true;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    observers().push_back(QObject::connect(app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
      if (s == Qt::ApplicationActive) applicationBecameActive();
    }));
    observers().push_back(QObject::connect(app, &QGuiApplication::focusWindowChanged, [](QWindow* window) {
      // A null window (focus leaving the app) is not a grab and is ignored.
      if (window) windowBecameKey(takesFocusWithoutActivating(window));
    }));
  }
  // The gate answers with activate({})'s result, which is false with a report while armed. The
  // empty act means the gate itself performs nothing.
  vuzavovid::setActivationGate([](QWidget*) { return activate({}); });
  // Checked after connecting, because an app already in front sends no state-change signal that
  // the observer could catch.
  if (isApplicationActive && isApplicationActive())
    reporter(label + " was already the active app when the guard armed");
}

void SelftestFocusGuard::disarm() {
  for (const auto& c : observers()) QObject::disconnect(c);
  observers().clear();
  // An empty function removes the gate, so window activation is no longer routed here.
  vuzavovid::setActivationGate({});
  armed = false;
}

std::size_t SelftestFocusGuard::observerCount() { return observers().size(); }

bool SelftestFocusGuard::takesFocusWithoutActivating(const QWindow* window) {
  if (!window) return false;
  const Qt::WindowFlags flags = window->flags();
  if (flags.testFlag(Qt::WindowDoesNotAcceptFocus)) return true;
  // The widget that owns the window is looked up by its native id, because
  // WA_ShowWithoutActivating lives on the widget, not on the QWindow.
  if (const auto* w = QWidget::find(window->winId()); w && w->testAttribute(Qt::WA_ShowWithoutActivating)) return true;
  return false;
}

// Each entry point follows the same pattern: while armed, it reports and returns false without
// running `act`. With the default reporter, that report ends the process.
bool SelftestFocusGuard::activateIgnoringOtherApps(const std::function<void()>& act) {
  if (armed) {
    reporter(label + " called activate (ignoring other apps)");
    return false;
  }
  if (act) act();
  return true;
}

bool SelftestFocusGuard::activate(const std::function<void()>& act) {
  if (armed) {
    reporter(label + " called activate()");
    return false;
  }
  if (act) act();
  return true;
}

bool SelftestFocusGuard::activateOther(const std::string& appName, const std::function<void()>& act) {
  if (armed) {
    reporter(label + " asked " + (appName.empty() ? "an app" : appName) + " to activate");
    return false;
  }
  if (act) act();
  return true;
}

void SelftestFocusGuard::applicationBecameActive() {
  if (armed) reporter(label + " made Wendlow the active app");
}

void SelftestFocusGuard::windowBecameKey(bool focusWithoutActivating) {
  // Only focus-less windows are reported. An ordinary window gaining focus in an inactive app
  // passes, and the selftest's control checks this.
  if (armed && focusWithoutActivating)
    reporter(label + " made a focus-less tool window the key window (it takes typing without activating)");
}

int SelftestFocusGuard::runSelfTest(std::ostream& out) {
  std::vector<std::string> reports;
  auto previous = reporter;
  auto previousActive = isApplicationActive;
  // Captures by reference into the local vector, so `reporter` must be restored before this frame
  // ends.
  reporter = [&](const std::string& r) { reports.push_back(r); };
  // The run itself may be in front (a terminal started it); arming here is not what is checked.
  isApplicationActive = [] { return false; };
  int failures = 0;
  auto check = [&](bool ok, const std::string& text) {
    out << "  " << (ok ? "ok  " : "FAIL") << "  " << text << "\n";
    if (!ok) ++failures;
  };
  bool reached = false;
  auto reach = [&] { reached = true; };
  // The notices are the application's own signals, as the window system would deliver them.
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Emits the application's own signal, so it reaches only the observers that arm() connected.
  auto becameActive = [app] {
    if (app) Q_EMIT app->applicationStateChanged(Qt::ApplicationActive);
  };
  auto becameKey = [app](QWidget& window) {
    // windowHandle() is null until a native window exists. The geometry keeps that window far off
    // screen.
    window.setGeometry(-9000, -9000, 10, 10);
    window.winId();  // the native window, never shown
    if (app) Q_EMIT app->focusWindowChanged(window.windowHandle());
  };
  check(isRequestedByEnvironment(),
        "the build sets VQ_SELFTEST_FOCUS_GUARD=1 for this run (else the arming rules go untested)");
  becameActive();
  check(reports.empty(), "inert control: unarmed, an activation notice is not reported");
  armIfRequested({"wendlow"});
  check(!armed && observerCount() == 0, "a real launch (no -- argument) is never armed, even with the flag set");
  armIfRequested({"wendlow", "--selftest-decoy"});
  check(armed && observerCount() > 0, "a -- run with the flag set is armed");
  reports.clear();
  becameActive();
  check(reports.size() == 1 && reports[0].find("--selftest-decoy") != std::string::npos,
        "decoy: an activation notice is caught and named");
  reports.clear();
  activateIgnoringOtherApps(reach);
  check(reports.size() == 1 && !reached,
        "decoy: activate (ignoring other apps) is intercepted before it reaches the window manager");
  reports.clear();
  {
    // WA_DontShowOnScreen keeps the widget off screen. `reached` takes activateWindow's return,
    // which is false when the gate refuses.
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    reached = vuzavovid::activateWindow(&window);
  }
  check(reports.size() == 1 && !reached, "decoy: activate() is intercepted");
  reports.clear();
  // Reset, because `reached` last held activateWindow's result rather than the reach flag.
  reached = false;
  activateOther("Files", reach);
  check(reports.size() == 1 && !reached, "decoy: asking another app to activate is intercepted");
  reports.clear();
  {
    // WA_ShowWithoutActivating makes takesFocusWithoutActivating true, so windowBecameKey reports.
    QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    becameKey(panel);
  }
  check(reports.size() == 1, "decoy: a focus-less tool window becoming key is caught");
  reports.clear();
  {
    QWidget window(nullptr, Qt::Window | Qt::WindowTitleHint);
    becameKey(window);
  }
  check(reports.empty(), "control: an ordinary window becoming key in an inactive app is not a grab");
  // After disarm, the signal reaches no observer and `armed` is false, so the next notice must
  // leave `reports` empty.
  disarm();
  reports.clear();
  becameActive();
  check(reports.empty(), "disarmed again, nothing is reported (the control can tell the two apart)");
  reporter = previous;
  isApplicationActive = previousActive;
  disarm();
  out << (failures == 0 ? "focus guard: a selftest that takes focus fails the build" : "focus guard: BROKEN") << "\n"
      << std::flush;
  // 0 when every check passed, 1 otherwise.
  return failures == 0 ? 0 : 1;
}

}  // namespace wendlow
