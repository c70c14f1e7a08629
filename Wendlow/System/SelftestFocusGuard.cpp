#include "Wendlow/System/SelftestFocusGuard.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace wendlow {

std::string SelftestFocusGuard::label;
bool SelftestFocusGuard::armed = false;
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
  if (!isRequestedByEnvironment() || arguments.size() < 2) return;
  bool dash = false;
  std::string joined;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    dash = dash || arguments[i].rfind("--", 0) == 0;
    joined += (i > 1 ? " " : "") + arguments[i];
  }
  if (dash) arm(joined);
}

void SelftestFocusGuard::arm(const std::string& newLabel, bool alreadyActive) {
  disarm();
  label = newLabel;
  armed = true;
  if (alreadyActive) reporter(label + " was already the active app when the guard armed");
}

void SelftestFocusGuard::disarm() { armed = false; }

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
  if (armed && focusWithoutActivating)
    reporter(label + " made a focus-less tool window the key window (it takes typing without activating)");
}

int SelftestFocusGuard::runSelfTest(std::ostream& out) {
  std::vector<std::string> reports;
  auto previous = reporter;
  reporter = [&](const std::string& r) { reports.push_back(r); };
  int failures = 0;
  auto check = [&](bool ok, const std::string& text) {
    out << "  " << (ok ? "ok  " : "FAIL") << "  " << text << "\n";
    if (!ok) ++failures;
  };
  bool reached = false;
  auto reach = [&] { reached = true; };
  check(isRequestedByEnvironment(),
        "the build sets VQ_SELFTEST_FOCUS_GUARD=1 for this run (else the arming rules go untested)");
  applicationBecameActive();
  check(reports.empty(), "inert control: unarmed, an activation notice is not reported");
  armIfRequested({"wendlow"});
  check(!armed, "a real launch (no -- argument) is never armed, even with the flag set");
  armIfRequested({"wendlow", "--selftest-decoy"});
  check(armed, "a -- run with the flag set is armed");
  reports.clear();
  applicationBecameActive();
  check(reports.size() == 1 && reports[0].find("--selftest-decoy") != std::string::npos,
        "decoy: an activation notice is caught and named");
  reports.clear();
  activateIgnoringOtherApps(reach);
  check(reports.size() == 1 && !reached,
        "decoy: activate (ignoring other apps) is intercepted before it reaches the window manager");
  reports.clear();
  activate(reach);
  check(reports.size() == 1 && !reached, "decoy: activate() is intercepted");
  reports.clear();
  activateOther("Files", reach);
  check(reports.size() == 1 && !reached, "decoy: asking another app to activate is intercepted");
  reports.clear();
  windowBecameKey(true);
  check(reports.size() == 1, "decoy: a focus-less tool window becoming key is caught");
  reports.clear();
  windowBecameKey(false);
  check(reports.empty(), "control: an ordinary window becoming key in an inactive app is not a grab");
  disarm();
  reports.clear();
  applicationBecameActive();
  check(reports.empty(), "disarmed again, nothing is reported (the control can tell the two apart)");
  reporter = previous;
  disarm();
  out << (failures == 0 ? "focus guard: a selftest that takes focus fails the build" : "focus guard: BROKEN") << "\n"
      << std::flush;
  return failures == 0 ? 0 : 1;
}

}  // namespace wendlow
