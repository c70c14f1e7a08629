/*
 * Decides how a showing launch settles and records it. `isPerson` and `settle` turn the launch's
 * markers into an outcome, `launcherName` names the parent process from /proc, and `settleLine`
 * and `log` write the result to a launch log that starts over once it grows past `maxLogBytes`.
 * `LaunchHold` keeps the windows hidden while a launch waits and shows them again, the first held
 * window ending in front.
 */
#include "Wendlow/System/SwitcherGate.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <utility>

#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"
#include "WendlowKit/Platform/LogText.h"
#include "WendlowKit/Platform/OutsideFile.h"

namespace wendlow {
namespace {

// Files of the system's and of other programs: never waited for, and only a regular file is read.
std::optional<std::string> readSmall(const std::string& path) { return OutsideFile::read(path); }

// The command name in /proc/<pid>/stat sits in parentheses and may itself hold spaces or ')', so
// parsing starts after the last ')'. For example, "123 (my prog) S 1 …" reads state "S" and parent
// 1.
std::optional<pid_t> parentOf(pid_t pid) {
  auto stat = readSmall("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  auto close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(close + 1));
  std::string state;
  long ppid = 0;
  if (!(fields >> state >> ppid) || ppid < 0) return std::nullopt;
  return pid_t(ppid);
}

}  // namespace

// A replaceable hook, so the clock can be swapped. The default gives UTC to the second in the form
// YYYY-MM-DDTHH:MM:SSZ.
std::function<std::string()> SwitcherGate::timestamp = [] {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(buf);
};

// The background marker outranks every other marker. For example, background=false,
// foreground=false, loginLaunch=true gives false, and background=false, foreground=false,
// loginLaunch=false gives true.
bool SwitcherGate::isPerson(bool background, bool foreground, bool loginLaunch) {
  if (background) return false;
  return foreground || !loginLaunch;
}

SwitcherGate::Outcome SwitcherGate::settle(bool person, bool background) {
  if (person) return Outcome::showForPerson;
  if (background) return Outcome::neverActivated;
  return Outcome::waitForActivation;
}

// A `self` of 0 or below means the calling process. A parent of 0, or one that cannot be read,
// gives no name.
std::optional<std::string> SwitcherGate::launcherName(pid_t self) {
  auto parent = parentOf(self > 0 ? self : ::getpid());
  if (!parent || *parent <= 0) return std::nullopt;
  if (auto comm = readSmall("/proc/" + std::to_string(*parent) + "/comm")) {
    std::string name = *comm;
    while (!name.empty() && name.back() == '\n') name.pop_back();
    // A comm that is empty after its trailing newlines are stripped falls through to the pid text.
    if (!name.empty()) return name;
  }
  return "pid " + std::to_string(*parent);
}

std::string SwitcherGate::settleLine(const std::optional<std::string>& launcher, bool active, bool person) {
  return "launcher=" + (launcher ? *launcher : std::string("none")) + " active=" + (active ? "true" : "false") +
         " person=" + (person ? "true" : "false");
}

std::optional<std::string> SwitcherGate::logPath() {
  std::filesystem::path base;
  if (const char* s = std::getenv("XDG_STATE_HOME"); s && s[0] == '/')
    base = s;
  else if (auto home = Folders::home())
    base = *home / ".local/state";
  else
    return std::nullopt;
  return (base / "Wendlow" / "launches.log").string();
}

// Rewrites the whole file atomically with the new line appended. When its size cannot be read, or
// is at least `maxLogBytes`, the earlier text is dropped, so the log restarts with this one line.
// Write failures are ignored.
void SwitcherGate::log(const std::string& message, const std::optional<std::string>& path) {
  if (!path) return;
  std::string previous;
  std::error_code ec;
  auto size = std::filesystem::file_size(*path, ec);
  if (!ec && size < maxLogBytes)
    if (auto text = AtomicFile::read(*path)) previous = std::move(*text);
  (void)AtomicFile::write(*path, previous + timestamp() + " " + escapeLogControls(message) + "\n");
}

// Windows are held through QPointer, so a window destroyed while held reads as null later instead
// of dangling.
void LaunchHold::hold(const QList<QWidget*>& windows) {
  for (QWidget* w : windows) {
    if (!w || !w->isVisible()) continue;
    w->hide();
    if (!windows_.contains(w)) windows_.push_back(w);
  }
}

// The list is emptied before any window is shown, so a window held again while this runs starts a
// fresh list. Reverse order shows the first held window last, which puts it in front.
void LaunchHold::show() {
  auto windows = std::exchange(windows_, {});
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (*it) (*it)->show();
}

// Leaves out held windows that have been destroyed since.
QList<QWidget*> LaunchHold::held() const {
  QList<QWidget*> out;
  for (const auto& w : windows_)
    if (w) out.push_back(w);
  return out;
}

}  // namespace wendlow
