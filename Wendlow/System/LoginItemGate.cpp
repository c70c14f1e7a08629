/*
 * Lets only an installed copy of the app touch its autostart entry. `installedCopyCheck` compares
 * the executable's path with the install prefixes (/usr, /usr/local, ~/.local) and app folders
 * (/opt, ~/Applications, ~/.local/opt), first by spelling and then by device and inode on disk.
 * Each public entry point runs that check first; a refused call returns none or false and is
 * logged once per action and item through `guarded`. The static test hooks (`pathOverride`,
 * `countingMode`, the *ForTesting values) redirect the check or count calls instead of touching
 * files, and `runSelfTest` drives them.
 */
#include "Wendlow/System/LoginItemGate.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "Wendlow/System/DesktopEntry.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {
namespace fs = std::filesystem;

// When set, `installedCopyCheck` judges this path by spelling only, instead of the running
// executable.
std::optional<std::string> LoginItemGate::pathOverride;
// In counting mode, an admitted call increments `serviceCalls` and returns none or false instead
// of reading or writing the entry.
bool LoginItemGate::countingMode = false;
int LoginItemGate::serviceCalls = 0;
std::function<void(const std::string&)> LoginItemGate::logSink = [](const std::string& line) {
  std::cerr << line << "\n" << std::flush;
};
std::optional<std::string> LoginItemGate::runningPathForTesting;
std::optional<std::string> LoginItemGate::accountHomeForTesting;
// Guards `skippedKeys`, so concurrent refusals still log each key once.
std::mutex LoginItemGate::skipLock;
std::set<std::string> LoginItemGate::skippedKeys;

namespace {

// Normalizes lexically (no disk access) and strips trailing slashes except for "/".
// "/opt/./Wendlow/" becomes "/opt/Wendlow".
std::string clean(const std::string& path) {
  std::string p = fs::path(path).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// "/usr" and names without a slash give "/"; "/opt/Wendlow" gives "/opt".
std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

// `stat` follows symlinks, so a linked folder gets the identity of its target.
std::optional<std::pair<dev_t, ino_t>> identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair{st.st_dev, st.st_ino};
}

std::string autostartFolder() {
  // Only an absolute XDG_CONFIG_HOME is used; the same rule applies to HOME below, which otherwise
  // falls back to the account home.
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && c[0] == '/') return std::string(c) + "/autostart";
  const char* h = std::getenv("HOME");
  return std::string(h && h[0] == '/' ? h : LoginItemGate::accountHome().c_str()) + "/.config/autostart";
}

std::string entryText(const std::string& program) {
  // The refusal check runs first, which guarantees `quoted` holds a value when dereferenced below.
  if (auto why = LoginItemGate::entryRefusal(program)) throw LoginItemGate::Error(*why);
  auto quoted = DesktopEntry::quoteArgument(program);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Wendlow\n"
         "Comment=Opens Wendlow when you log in\n"
         "Exec=env WENDLOW_LOGIN_LAUNCH=1 " +
         *quoted +
         "\n"
         "Icon=wendlow\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace

std::string LoginItemGate::Item::text() const {
  switch (kind) {
    case Kind::agent:
      return "agent " + name;
    case Kind::daemon:
      return "daemon " + name;
    case Kind::loginItem:
      return "loginItem " + name;
    case Kind::mainApp:
      break;
  }
  return "mainApp";
}

// Prefers the account database's home, resolved through symlinks when possible. It then falls back
// to an absolute HOME and finally to "/".
std::string LoginItemGate::accountHome() {
  if (accountHomeForTesting) return *accountHomeForTesting;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    std::error_code ec;
    auto resolved = fs::weakly_canonical(found->pw_dir, ec);
    return clean(ec ? std::string(found->pw_dir) : resolved.string());
  }
  const char* h = std::getenv("HOME");
  return clean(h && h[0] == '/' ? h : "/");
}

std::vector<std::string> LoginItemGate::prefixRoots(const std::string& home) {
  return {"/usr", "/usr/local", clean(home + "/.local")};
}

std::vector<std::string> LoginItemGate::appFolderRoots(const std::string& home) {
  return {"/opt", clean(home + "/Applications"), clean(home + "/.local/opt")};
}

// Collects every ancestor followed by a "bin" component, with the last component never counted.
// "/opt/Wendlow/bin/wendlow" yields {"/opt/Wendlow"}; a relative path yields nothing.
std::vector<std::string> LoginItemGate::installPrefixes(const std::string& path) {
  std::vector<std::string> out;
  if (path.empty() || path[0] != '/') return out;
  std::string p = clean(path);
  std::vector<std::string> parts;
  for (const auto& part : fs::path(p)) parts.push_back(part.string());
  std::string built;
  for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
    built += "/" + parts[i];
    if (parts[i + 1] == "bin") out.push_back(built);
  }
  // A program directly in "/bin" gets "/" as its prefix.
  if (parts.size() > 1 && parts[1] == "bin") out.insert(out.begin(), "/");
  return out;
}

// A prefix passes when it is a prefix root, or when its parent is an app folder root.
// "/opt/Wendlow" passes, but "/opt/Old/Wendlow" does not.
bool LoginItemGate::isInstalledPath(const std::string& path, const std::string& home) {
  auto prefixes = prefixRoots(home);
  auto folders = appFolderRoots(home);
  for (const auto& prefix : installPrefixes(path)) {
    if (std::find(prefixes.begin(), prefixes.end(), prefix) != prefixes.end()) return true;
    if (prefix != "/" && std::find(folders.begin(), folders.end(), parentOf(prefix)) != folders.end()) return true;
  }
  return false;
}

// Compares device and inode, so a differently spelled or symlinked route to an install folder
// still matches. Roots that do not exist are skipped.
bool LoginItemGate::isInstalledByIdentity(const std::string& path, const std::string& home) {
  std::vector<std::pair<dev_t, ino_t>> prefixIds, folderIds;
  for (const auto& r : prefixRoots(home))
    if (auto id = identity(r)) prefixIds.push_back(*id);
  for (const auto& r : appFolderRoots(home))
    if (auto id = identity(r)) folderIds.push_back(*id);
  for (const auto& prefix : installPrefixes(path)) {
    auto id = identity(prefix);
    if (!id) continue;
    if (std::find(prefixIds.begin(), prefixIds.end(), *id) != prefixIds.end()) return true;
    // "/.." resolves on disk, so this gives the real parent even through a symlinked prefix.
    if (auto parent = identity(prefix + "/.."))
      if (std::find(folderIds.begin(), folderIds.end(), *parent) != folderIds.end()) return true;
  }
  return false;
}

std::string LoginItemGate::runningPath() {
  if (runningPathForTesting) return *runningPathForTesting;
  std::error_code ec;
  auto p = fs::canonical("/proc/self/exe", ec);
  // An empty string when /proc/self/exe cannot be resolved; empty paths are never judged
  // installed.
  return ec ? std::string() : p.string();
}

std::optional<std::string> LoginItemGate::runningPrefix() {
  std::string exe = clean(runningPath());
  std::string dir = parentOf(exe);
  // None unless the executable sits in a folder named "bin".
  if (exe.empty() || fs::path(dir).filename() != "bin") return std::nullopt;
  return parentOf(dir);
}

bool LoginItemGate::installedCopyCheck() {
  std::string home = accountHome();
  // An override is judged by spelling only; the real executable also gets the on-disk identity
  // check.
  if (pathOverride) return isInstalledPath(*pathOverride, home);
  std::string exe = runningPath();
  return isInstalledPath(exe, home) || isInstalledByIdentity(exe, home);
}

void LoginItemGate::guarded(const std::string& action, const Item& item) {
  std::string key = action + " " + item.text();
  {
    std::lock_guard lock(skipLock);
    // Only the first refusal for a given action and item is logged; the log call runs outside the
    // lock.
    if (!skippedKeys.insert(key).second) return;
  }
  logSink("[login-gate] skipped " + action + " " + item.text() + ": not an installed copy (" +
          (pathOverride ? *pathOverride : runningPath()) + ")");
}

std::optional<std::string> LoginItemGate::entryRefusal(const std::string& program) {
  if (!DesktopEntry::quoteArgument(program))
    return "the program path " + program + " cannot be written in a desktop entry";
  // The entry's Exec starts with `env`, which would read a path holding "=" as an assignment.
  if (program.find('=') != std::string::npos)
    return "the program path " + program +
           " holds \"=\", which the entry's env would take for a variable and never start the app; install " +
           "Wendlow in a folder whose path has no \"=\"";
  return std::nullopt;
}

std::string LoginItemGate::entryPath(const Item& item) {
  // The main app uses "wendlow.desktop"; other items use "wendlow-<name>.desktop".
  std::string name = item.kind == Item::Kind::mainApp ? "wendlow" : "wendlow-" + item.name;
  return autostartFolder() + "/" + name + ".desktop";
}

bool LoginItemGate::registerItem(const Item& item) {
  // The gate runs before counting mode and before the kind check, so a refused copy never throws.
  if (!installedCopyCheck()) {
    guarded("register", item);
    return false;
  }
  if (countingMode) {
    ++serviceCalls;
    return false;
  }
  if (item.kind != Item::Kind::mainApp) throw Error("only the app itself can open at login");
  std::string text = entryText(runningPath());
  // Throws `Error` when the entry cannot be written, including a refusal from `entryText`.
  if (!AtomicFile::write(entryPath(item), text)) throw Error("the entry " + entryPath(item) + " could not be written");
  return true;
}

bool LoginItemGate::unregisterItem(const Item& item) {
  if (!installedCopyCheck()) {
    guarded("unregister", item);
    return false;
  }
  if (countingMode) {
    ++serviceCalls;
    return false;
  }
  if (!AtomicFile::remove(entryPath(item))) throw Error("the entry " + entryPath(item) + " could not be removed");
  return true;
}

std::optional<int> LoginItemGate::status(const Item& item) {
  if (!installedCopyCheck()) {
    guarded("status", item);
    return std::nullopt;
  }
  if (countingMode) {
    ++serviceCalls;
    return std::nullopt;
  }
  std::error_code ec;
  std::string path = entryPath(item);
  // A missing file reads as not registered; when `exists` fails with an error, the read below
  // decides.
  if (!fs::exists(path, ec) && !ec) return notRegistered;
  auto text = AtomicFile::read(path);
  if (!text) return notFound;
  auto keys = DesktopEntry::mainGroup(*text);
  if (!keys || !keys->count("Exec")) return notFound;
  auto args = DesktopEntry::parseExec(keys->at("Exec"));
  // An entry whose Exec cannot be parsed or names no program counts as not found.
  if (!args || !DesktopEntry::program(*args)) return notFound;
  auto flag = [&](const char* k) { return keys->count(k) ? keys->at(k) : std::string(); };
  // A hidden or disabled entry is reported as requiring approval.
  if (flag("Hidden") == "true" || flag("X-GNOME-Autostart-enabled") == "false") return requiresApproval;
  return enabled;
}

std::optional<std::string> LoginItemGate::statusLine(const std::vector<Item>& items) {
  // The same gate as `status`, but a refused copy is not logged here.
  if (!installedCopyCheck()) return std::nullopt;
  // An empty list asks about the main app only.
  std::vector<Item> list = items.empty() ? std::vector<Item>{Item::mainApp()} : items;
  std::string line;
  for (const auto& item : list) {
    if (!line.empty()) line += " ";
    line += item.text() + "=";
    if (countingMode) {
      ++serviceCalls;
      line += "not asked (not an installed copy)";
      continue;
    }
    auto s = status(item);
    static const char* words[] = {"notRegistered", "enabled", "requiresApproval", "notFound"};
    // None, or a value outside 0..3, prints "unknown".
    line += s && *s >= 0 && *s <= 3 ? words[*s] : "unknown";
  }
  return line;
}

// Returns 0 when every check passes and 1 otherwise, printing one PASS or FAIL line per check.
int LoginItemGate::runSelfTest(const std::vector<std::string>& arguments, std::ostream& out) {
  int failures = 0;
  auto check = [&](bool ok, const std::string& label) {
    out << (ok ? "PASS" : "FAIL") << "  " << label << "\n";
    if (!ok) ++failures;
  };
  const std::string home = "/home/q", other = "/home/z";
  const std::string staging = home + "/src/wendlow/build/ci/stage/Wendlow/bin/wendlow";
  struct Row {
    std::string path;
    bool installed;
    std::string label;
  };
  // Pure spelling checks against the made-up home "/home/q"; nothing here reads the disk.
  const Row rows[] = {
      {"/usr/bin/wendlow", true, "a /usr copy may ask"},
      {"/usr/local/bin/wendlow", true, "a /usr/local copy may ask"},
      {home + "/.local/bin/wendlow", true, "a ~/.local copy may ask"},
      {"/opt/Wendlow/bin/wendlow", true, "an /opt/Wendlow copy may ask"},
      {home + "/Applications/Wendlow/bin/wendlow", true, "a ~/Applications/Wendlow copy may ask"},
      {home + "/.local/opt/Wendlow/bin/wendlow", true, "a ~/.local/opt/Wendlow copy may ask"},
      {"/opt/Old/Wendlow/bin/wendlow", false, "a copy in a SUBFOLDER of /opt may NOT ask"},
      {staging, false, "a build tree's staging copy may NOT ask"},
      {"/tmp/capture/Wendlow/bin/wendlow", false, "capture copy in /tmp may NOT ask"},
      {home + "/Developer/Applications-old/Wendlow/bin/wendlow", false,
       "a folder merely NAMED Applications elsewhere may NOT ask"},
      {other + "/Applications/Wendlow/bin/wendlow", false, "another account's Applications may NOT ask"},
      {home + "/src/wendlow/build/ci/Wendlow/wendlow", false, "a bare binary may NOT ask"},
      {"/opt/Wendlow/bin/../../../tmp/x/bin/wendlow", false, "a path that climbs out of /opt may NOT ask"},
      {"/opt/./Wendlow/bin/wendlow", true, "a spelling with . of an install folder may ask"},
      {"/OPT/Wendlow/bin/wendlow", false, "a case variant of an install folder may NOT ask (paths are case-sensitive)"},
      {"/opt/Wendlow/lib/wendlow", false, "a program outside the prefix's bin folder may NOT ask"},
  };
  for (const auto& row : rows) check(isInstalledPath(row.path, home) == row.installed, row.label);

  std::error_code ec;
  // Checks against the real disk, which needs /usr to exist.
  check(isInstalledByIdentity("/usr/bin/wendlow-probe", accountHome()), "/usr is found by identity on disk");
  check(!isInstalledByIdentity((fs::temp_directory_path(ec) / "build/bin/wendlow").string(), accountHome()),
        "a staging folder is NOT found by identity on disk");
  {
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    std::string fromDatabase;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
      auto resolved = fs::weakly_canonical(found->pw_dir, ec);
      fromDatabase = clean(ec ? std::string(found->pw_dir) : resolved.string());
    }
    check(!fromDatabase.empty() && fromDatabase == accountHome(), "account home is the account record's home");
  }

  // With a staging path as the override, every entry point must return none or false without
  // reaching counting mode.
  countingMode = true;
  pathOverride = staging;
  serviceCalls = 0;
  bool quiet = !status(Item::mainApp()) && !registerItem(Item::mainApp()) && !unregisterItem(Item::agent("x.plist")) &&
               !statusLine({Item::mainApp(), Item::loginItem("x")});
  check(quiet && serviceCalls == 0,
        "a refused copy gets nil / false from every entry point and reaches the autostart folder 0 times");
  // With an installed path, each call counts once. `statusLine({})` counts once for the main app,
  // since counting mode skips its inner `status` call.
  pathOverride = "/opt/Wendlow/bin/wendlow";
  serviceCalls = 0;
  (void)status(Item::mainApp());
  (void)registerItem(Item::mainApp());
  (void)unregisterItem(Item::mainApp());
  (void)statusLine({});
  check(serviceCalls == 4, "an installed copy reaches the autostart folder once per call (4 calls)");
  // Restores the hooks changed here; the *ForTesting values are left as they were.
  countingMode = false;
  pathOverride.reset();

  auto has = [&](const char* s) { return std::find(arguments.begin(), arguments.end(), s) != arguments.end(); };
  // Only with this flag is the real running copy expected to be refused.
  if (has("--expect-refused")) check(!installedCopyCheck(), "this copy (" + runningPath() + ") is refused by the gate");
  if (has("--force-fail")) check(false, "force-fail decoy (must FAIL)");
  if (failures == 0)
    out << "login gate selftest: PASS\n";
  else
    out << "login gate selftest: " << failures << " FAIL\n";
  out << std::flush;
  return failures == 0 ? 0 : 1;
}

}  // namespace wendlow
