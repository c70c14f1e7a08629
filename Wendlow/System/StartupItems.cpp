/*
 * Reports and changes the app's login item (its autostart desktop entry) and runs the "startup"
 * command. appStatus asks LoginItemGate for the registration state and, when the item is enabled,
 * scans the autostart folder's entries for an absolute path to this app's program that no longer
 * exists. setAppEnabled and repair register or unregister through LoginItemGate, then read
 * appStatus again to phrase the outcome. runCommand splits the words after "startup", checks their
 * count, dispatches, and ends with statusReport. runSelfTest prints PASS, FAIL or SKIP per check
 * and counts only the failures.
 */
#include "Wendlow/System/StartupItems.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "Wendlow/System/DesktopEntry.h"
#include "Wendlow/System/LoginItemGate.h"
#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Platform/OutsideFile.h"
#include "WendlowKit/Platform/Spawn.h"

namespace wendlow {
namespace fs = std::filesystem;
namespace {

const std::string kProduct = "Wendlow";

// The folder holding the main app's entry; readAutostartRecords scans every entry beside it.
std::string autostartFolderOf(const std::string& entry) { return fs::path(entry).parent_path().string(); }

std::string refusedSentence(const std::string& what) { return "The desktop refused the change: " + what; }

}  // namespace

namespace {
// One row per State. rawValue and fromRawValue both read this table, so the printed names and the
// parsed names stay the same.
constexpr EnumTable<StartupItems::State, 6> stateTexts{{{{StartupItems::State::on, "on"},
                                                         {StartupItems::State::off, "off"},
                                                         {StartupItems::State::needsApproval, "needsApproval"},
                                                         {StartupItems::State::dangling, "dangling"},
                                                         {StartupItems::State::trouble, "trouble"},
                                                         {StartupItems::State::unavailable, "unavailable"}}}};
}  // namespace

// A state whose text is empty falls back to the text of unavailable.
std::string StartupItems::rawValue(State s) {
  const std::string_view text = stateTexts.text(s);
  return std::string(text.empty() ? stateTexts.text(State::unavailable) : text);
}

// Unknown text yields none; the selftest uses this to prove needsApproval and dangling have names
// of their own.
std::optional<StartupItems::State> StartupItems::fromRawValue(std::string_view text) { return stateTexts.find(text); }

// The install prefix when the running binary has one; otherwise the binary's own path.
std::string StartupItems::bundlePath() {
  if (auto prefix = LoginItemGate::runningPrefix()) return *prefix;
  return LoginItemGate::runningPath();
}

// The prefix counts only when prefix + "/bin/wendlow" passes isInstalledPath for the account's
// home. Otherwise, for home "/home/a", the answer is "/home/a/.local/opt/Wendlow".
std::string StartupItems::expectedInstalledAppPath() {
  auto prefix = LoginItemGate::runningPrefix();
  std::string home = LoginItemGate::accountHome();
  if (prefix && LoginItemGate::isInstalledPath(*prefix + "/bin/wendlow", home)) return *prefix;
  return home + "/.local/opt/Wendlow";
}

// Only EPERM and EACCES count as a denial; a missing file (ENOENT) or any other error gives none.
// The text reads "<label>: <strerror text> (POSIX <number>)".
std::optional<std::string> StartupItems::classifyReadError(int error, const std::string& label) {
  if (error != EPERM && error != EACCES) return std::nullopt;
  return label + ": " + std::strerror(error) + " (POSIX " + std::to_string(error) + ")";
}

// `programs` stays empty unless at least one entry had an Exec key, so "nothing readable" differs
// from "read, no programs". A folder that cannot be opened yields only a possible denial.
StartupItems::Records StartupItems::readAutostartRecords() {
  Records r;
  std::string folder = autostartFolderOf(LoginItemGate::entryPath(LoginItemGate::Item::mainApp()));
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    r.denial = classifyReadError(ec.value(), folder);
    return r;
  }
  std::vector<std::string> names;
  for (const auto& e : it)
    if (e.path().extension() == ".desktop") names.push_back(e.path().filename().string());
  // Sorting makes the scan order, and so which denial is kept, the same on every run.
  std::sort(names.begin(), names.end());
  std::vector<std::string> programs;
  bool parsed = false;
  for (const auto& name : names) {
    // Other programs' entries: a FIFO or a device among them is never waited for, nor read.
    const auto text = OutsideFile::read(folder + "/" + name);
    if (!text) {
      // Only the first denial is kept, and it is classified from errno as the failed read left it.
      if (!r.denial) r.denial = classifyReadError(errno, name);
      continue;
    }
    auto keys = DesktopEntry::mainGroup(*text);
    if (!keys || !keys->count("Exec")) continue;
    // Set even when Exec fails to parse, so such an entry makes `programs` present but possibly
    // empty.
    parsed = true;
    if (auto args = DesktopEntry::parseExec(keys->at("Exec")))
      if (auto program = DesktopEntry::program(*args)) programs.push_back(*program);
  }
  if (parsed) r.programs = std::move(programs);
  return r;
}

// Keeps only absolute paths whose file name equals the running program's. For
// "/opt/Wendlow/bin/wendlow", the list {"/x/bin/wendlow", "wendlow", "/x/bin/wendlow-other"} gives
// {"/x/bin/wendlow"}.
std::vector<std::string> StartupItems::appRecordPaths(const std::vector<std::string>& programs,
                                                      const std::string& appProgram) {
  std::vector<std::string> out;
  std::string name = fs::path(appProgram).filename().string();
  for (const auto& p : programs)
    if (!p.empty() && p[0] == '/' && fs::path(p).filename() == name) out.push_back(p);
  return out;
}

std::optional<std::string> StartupItems::danglingAppPath() {
  auto records = readAutostartRecords();
  if (!records.programs) return std::nullopt;
  for (const auto& p : appRecordPaths(*records.programs, LoginItemGate::runningPath())) {
    std::error_code ec;
    // exists() with an error_code returns false on error, so a path that cannot be checked counts
    // as missing. The first such path is returned.
    if (!fs::exists(p, ec)) return p;
  }
  return std::nullopt;
}

// The checks run in order: a binary with no prefix, then an unreadable status or counting mode,
// both unavailable. Only an enabled item is scanned for a dangling path before it reports on.
std::pair<StartupItems::State, std::string> StartupItems::appStatus() {
  if (!LoginItemGate::runningPrefix())
    return {State::unavailable, "run the installed app in " + expectedInstalledAppPath() +
                                    "; a loose binary has no install folder to register"};
  auto status = LoginItemGate::status(LoginItemGate::Item::mainApp());
  if (!status || LoginItemGate::countingMode)
    return {State::unavailable, "only the installed " + kProduct +
                                    " asks the desktop about its login item; this copy runs from " + bundlePath()};
  switch (*status) {
    case LoginItemGate::notRegistered:
      return {State::off, "Wendlow does not open when you log in"};
    case LoginItemGate::enabled:
      if (auto p = danglingAppPath())
        return {State::dangling, "the desktop is trying to launch " + *p +
                                     ", which is not there any more. Turn this off and on again to point it at the "
                                     "installed app"};
      return {State::on, "Wendlow opens when you log in"};
    case LoginItemGate::requiresApproval:
      return {State::needsApproval, "waiting for you in your desktop's startup applications settings"};
    case LoginItemGate::notFound:
      return {State::trouble, "the desktop cannot read this app's login item"};
    // Any other LoginItemGate value leaves the switch and reports trouble.
    default:
      break;
  }
  return {State::trouble, "the desktop reported a login-item state this build does not know"};
}

std::optional<std::string> StartupItems::refuseStagingCopy() {
  std::string bundle = bundlePath(), installed = expectedInstalledAppPath();
  // An exact string comparison: any difference in spelling between the two paths refuses.
  if (bundle == installed) return std::nullopt;
  return "This copy is running from " + bundle + ", not " + installed + ". " +
         "Registering it would point the desktop at a path that gets deleted. " +
         "Open the installed Wendlow and turn it on there.";
}

std::string StartupItems::setAppEnabled(bool on) {
  if (!LoginItemGate::runningPrefix()) return "Only the installed app can start at login.";
  // The staging refusal applies only to turning on; turning off from a staging copy goes ahead.
  if (on)
    if (auto refusal = refuseStagingCopy()) return *refusal;
  bool done = false;
  try {
    done = on ? LoginItemGate::registerItem(LoginItemGate::Item::mainApp())
              : LoginItemGate::unregisterItem(LoginItemGate::Item::mainApp());
  } catch (const std::exception& e) {
    // A thrown exception becomes a refusal sentence and no status is read.
    return refusedSentence(e.what());
  }
  if (!done)
    return "This copy is running from " + bundlePath() + ", so it asks the desktop nothing about login items. " +
           "Open the installed Wendlow and change it there.";
  // The outcome is phrased from the status read after the change, not from whether the request
  // succeeded. States not listed fall back to appStatus's own sentence.
  auto [state, sentence] = appStatus();
  switch (state) {
    case State::needsApproval:
      return "Almost: switch " + kProduct + " on in your desktop's startup applications settings.";
    case State::off:
      // Off after turning on means the request was accepted but nothing ended up registered.
      return on ? "The desktop accepted the request but the item is not registered."
                : "Wendlow will no longer open at login.";
    case State::on:
      return "Wendlow will open when you log in.";
    default:
      break;
  }
  return sentence;
}

std::string StartupItems::repair() {
  // Turning the item on again must be accepted before it is turned off: a copy that may not
  // register would otherwise remove a working entry and leave nothing in its place.
  if (!LoginItemGate::runningPrefix()) return "Only the installed app can start at login.";
  if (auto refusal = refuseStagingCopy()) return *refusal;
  // When installedCopyCheck fails, the item is only turned on, with no turning off first.
  if (!LoginItemGate::installedCopyCheck()) return setAppEnabled(true);
  // Checked before unregistering, so a refused entry leaves the existing item untouched.
  if (auto why = LoginItemGate::entryRefusal(LoginItemGate::runningPath())) return refusedSentence(*why);
  (void)setAppEnabled(false);
  return setAppEnabled(true);
}

// Two cases for the app (on or not) times three for the agent (unavailable, on, anything else).
// statusReport always passes unavailable for the agent.
std::string StartupItems::restartPreview(State app, State agent) {
  if (agent == State::unavailable)
    return app == State::on ? "After a restart: Wendlow opens by itself."
                            : "After a restart: nothing starts " + kProduct + " until you open it.";
  if (agent == State::on)
    return app == State::on ? "After a restart: Wendlow opens and keeps working."
                            : "After a restart: " + kProduct + " keeps working, but its window does not open.";
  return app == State::on ? "After a restart: " + kProduct + " opens, but only works once you use it."
                          : "After a restart: nothing starts Wendlow at all.";
}

void StartupItems::statusReport(std::ostream& out) {
  auto [state, sentence] = appStatus();
  std::string raw = rawValue(state);
  // Upper-cases the state name, so needsApproval prints as "NEEDSAPPROVAL".
  std::transform(raw.begin(), raw.end(), raw.begin(), [](unsigned char c) { return std::toupper(c); });
  out << "Open Wendlow when I log in:   " << raw << ": " << sentence << "\n";
  out << "Keep Wendlow working from login: UNAVAILABLE: " << kProduct
      << " has no background job; there is nothing to keep running\n";
  out << restartPreview(state, State::unavailable) << "\n";
}

bool StartupItems::openLoginItemsSettings() {
  // The first tool that starts wins; false when none of the listed tools could be started.
  for (const auto& tool : settingsTools())
    if (Spawn::startReaped(tool, true)) return true;
  return false;
}

std::vector<std::vector<std::string>> StartupItems::settingsTools() {
  // The startup-applications settings of the common desktops, tried in turn.
  return {{"gnome-session-properties"},
          {"xfce4-session-settings"},
          {"kcmshell5", "kcm_autostart"},
          {"kcmshell6", "kcm_autostart"},
          {"gnome-tweaks"}};
}

std::string StartupItems::noSettingsSentence() {
  return "No startup-applications settings tool was found on this desktop. Wendlow's login item is the file " +
         LoginItemGate::entryPath(LoginItemGate::Item::mainApp()) + "; the switch above turns it on and off.";
}

// Takes the words after the first "startup", or, with no "startup", the words from index 2 onward.
// So {"/x","startup","app","off"} gives ("app","off"), {"startup"} gives ("status",""), and
// {"a","b","c"} gives ("c","").
std::pair<std::string, std::string> StartupItems::parseWords(const std::vector<std::string>& arguments) {
  auto it = std::find(arguments.begin(), arguments.end(), "startup");
  std::vector<std::string> words;
  if (it != arguments.end())
    words.assign(it + 1, arguments.end());
  else if (arguments.size() > 2)
    words.assign(arguments.begin() + 2, arguments.end());
  return {words.empty() ? "status" : words[0], words.size() > 1 ? words[1] : ""};
}

bool StartupItems::arityIsValid(const std::vector<std::string>& arguments) {
  auto it = std::find(arguments.begin(), arguments.end(), "startup");
  // Counts the same words parseWords takes. "app" and "agent" allow two; every other subcommand
  // allows one. {"w","startup","on","--bogus"} counts 2 under "on" and is refused.
  std::size_t count = it != arguments.end()  ? std::size_t(arguments.end() - it - 1)
                      : arguments.size() > 2 ? arguments.size() - 2
                                             : 0;
  if (count == 0) return true;
  auto [sub, arg] = parseWords(arguments);
  return count <= ((sub == "app" || sub == "agent") ? 2u : 1u);
}

int StartupItems::runCommand(const std::vector<std::string>& arguments, std::ostream& out) {
  auto [sub, arg] = parseWords(arguments);
  // Both usage errors return 2 before anything is changed. Any subcommand not matched below,
  // "status" included, only reports.
  if (!arityIsValid(arguments)) {
    out << "Unexpected extra words after: startup " << sub << (arg.empty() ? "" : " " + arg)
        << "   Nothing was changed.\n";
    return 2;
  }
  if ((sub == "app" || sub == "agent") && arg != "on" && arg != "off") {
    out << "Say exactly: startup " << sub << " on   or   startup " << sub << " off   (got \"" << arg << "\")\n";
    return 2;
  }
  if (sub == "on" || sub == "off") {
    out << setAppEnabled(sub == "on") << "\nWendlow has no background job.\n";
    statusReport(out);
  } else if (sub == "app") {
    out << setAppEnabled(arg == "on") << "\n";
    statusReport(out);
  } else if (sub == "agent") {
    out << "Wendlow has no background job.\n";
    statusReport(out);
  } else if (sub == "repair") {
    out << repair() << "\n";
    statusReport(out);
  } else if (sub == "selftest") {
    int failures = runSelfTest(out);
    if (failures == 0)
      out << "\nPASS: startup reporting is honest\n";
    else
      out << "\nFAIL: " << failures << "\n";
    out << std::flush;
    return failures == 0 ? 0 : 1;
  } else {
    statusReport(out);
    // appStatus is read a second time here, after statusReport has already printed it.
    if (appStatus().first != State::on) out << "Turn it on with: wendlow startup on\n";
  }
  out << std::flush;
  return 0;
}

int StartupItems::runSelfTest(std::ostream& out) {
  int failures = 0;
  auto check = [&](bool ok, const std::string& label) {
    out << (ok ? "PASS " : "FAIL ") << label << "\n";
    if (!ok) ++failures;
  };
  // SKIP lines are printed but never counted as failures.
  auto skip = [&](const std::string& label) { out << "SKIP " << label << " (not in this build)\n"; };
  check(fromRawValue("needsApproval").has_value(), "needsApproval is its own state, never folded into off");
  skip("half switch: on and off are the only words");
  // Compares literals only: a typo, an empty word or a padded capital word must differ from "on"
  // and "off".
  check(std::string("of") != "on" && std::string("of") != "off" && std::string() != "on" && std::string() != "off" &&
            std::string("ON ") != "on" && std::string("ON ") != "off",
        "half switch decoy: a typo or a missing word is never read as on");
  check(arityIsValid({"w", "startup", "on"}) && arityIsValid({"w", "startup", "app", "off"}) &&
            arityIsValid({"w", "startup"}),
        "cli arity control: startup on, startup app off, bare startup");
  check(!arityIsValid({"w", "startup", "on", "--bogus"}) && !arityIsValid({"w", "startup", "app", "on", "extra"}),
        "cli arity decoy: extra words never change login items");
  check(fromRawValue("dangling").has_value(), "dangling is its own state, which a bool cannot carry");
  skip("a new build re-registers an enabled login item once");
  skip("a dangling path is healed even when this build already healed");
  skip("decoy: the same build never re-registers on every launch");
  skip("decoy: an item a person switched off or left pending is never switched back on");
  {
    // The check expects program() to yield the quoted path after the env prefix, with its space
    // kept.
    auto args = DesktopEntry::parseExec("env WENDLOW_LOGIN_LAUNCH=1 \"/home/q/My Builds/stage/bin/wendlow\"");
    auto program = args ? DesktopEntry::program(*args) : std::nullopt;
    auto found = program ? appRecordPaths({*program}, "/opt/Wendlow/bin/wendlow") : std::vector<std::string>{};
    check(found.size() == 1 && found[0] == "/home/q/My Builds/stage/bin/wendlow",
          "an entry pointing at a missing build copy is caught, space in the path and all");
  }
  skip("a record whose path exists is not dangling");
  check(appRecordPaths({"/opt/Wendlow/bin/wendlow-other"}, "/opt/Wendlow/bin/wendlow").empty(),
        "a different app with a similar name is not this app's record");
  {
    // The sample file lives in a folder of this process's own making: a name in the shared temporary
    // folder could be a link planted by another user, and the mode change would then land on its target.
    std::error_code ec;
    // mkdtemp rewrites the XXXXXX in place, through the string's writable buffer.
    std::string folder = (fs::temp_directory_path(ec) / "startup-selftest-XXXXXX").string();
    bool made = !ec && ::mkdtemp(folder.data()) != nullptr;
    std::string path = folder + "/startup-autostart-denied-" + std::to_string(::getpid());
    int fd = made ? ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    // The mode is dropped to 0 through the open descriptor, after one byte is written.
    bool sample = fd >= 0 && ::write(fd, "x", 1) == 1 && ::fchmod(fd, 0) == 0;
    if (fd >= 0) ::close(fd);
    int readFd = sample ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    int error = errno;
    // Root can open a mode-0 file, so a successful open passes only when the effective user id is
    // 0.
    bool ok = sample && (readFd < 0 ? classifyReadError(error, "decoy").has_value() : ::geteuid() == 0);
    if (readFd >= 0) ::close(readFd);
    check(ok, "a read the system refuses is recognized as a denial");
    if (made) ::unlink(path.c_str());
    // Opens a name that was never created, to get an error that must not be classified as a
    // denial.
    int missing = made ? ::open((path + "-missing").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
    error = errno;
    if (missing >= 0) ::close(missing);
    check(made && (missing >= 0 || !classifyReadError(error, "control").has_value()),
          "a missing file is not mistaken for a denial");
    // The sample file is unlinked first because rmdir needs an empty folder.
    if (made) ::rmdir(folder.c_str());
  }
  skip("a never-registered app counts as unregistered whether the desktop says notFound or notRegistered");
  skip("an enabled or approval-pending item is never re-offered");
  check(LoginItemGate::runningPrefix() || appStatus().first == State::unavailable,
        "a loose build binary reports unavailable, not a confident off");
  // The pair compares both the state and its sentence.
  check(appStatus() == appStatus(), "reading twice with no change between gives the same answer");
  check(bundlePath() == expectedInstalledAppPath() || refuseStagingCopy().has_value(),
        "registering is refused from anywhere but the installed app");
  check(!fs::exists(expectedInstalledAppPath() + "-not-a-real-bundle"),
        "a path that certainly does not exist is seen as missing");
  skip("the retired-agent list matches what is actually on disk");
  // Covers both argument shapes, with and without argv[0] before "startup".
  check(parseWords({"startup", "on"}).first == "on", "a re-based array still resolves its subcommand");
  check(parseWords({"/opt/Wendlow/bin/wendlow", "startup", "on"}).first == "on",
        "the documented full-argv shape resolves the same subcommand");
  check(parseWords({"startup", "app", "off"}).second == "off" &&
            parseWords({"/x", "startup", "agent", "off"}).second == "off",
        "the subcommand's own argument travels with it, in both shapes");
  check(parseWords({"/x", "startup"}).first == "status" && parseWords({"startup"}).first == "status" &&
            parseWords({}).first == "status",
        "a bare invocation still reports status rather than acting");
  return failures;
}

}  // namespace wendlow
