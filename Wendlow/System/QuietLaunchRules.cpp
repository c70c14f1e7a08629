/*
 * Decides at launch whether the app opens its window or starts quietly, and logs why.
 * logLaunchEvent must run first. It reads the login marker and the process's cgroup to set
 * launchedAsLoginItem and launchEventDescription, which decideAtLaunch and logLine later read.
 * decideAtLaunch gathers four inputs and passes them to the pure decide: the session's age (from
 * logind over D-Bus or from systemd's session file), the updater marker, a per-session latch kept
 * in DefaultsStore, and the login switch. It then writes one diagnostic line. readFile,
 * environment, now and sessionRecord are replaceable function members, so fixed inputs can be fed
 * in.
 */
#include "Wendlow/System/QuietLaunchRules.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "Wendlow/Core/DiagLog.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/OutsideFile.h"

namespace wendlow {
namespace {

// Files of the system's and of other programs: never waited for, and only a regular file is read.
std::optional<std::string> readWholeFile(const std::string& path) { return OutsideFile::read(path); }

// Only trailing newlines, spaces and carriage returns are removed; leading whitespace stays.
std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// Accepts 1 to 64 characters made only of letters, digits and hyphens. This keeps an id taken from
// the environment or a file usable as a D-Bus argument and as a path component.
bool plainWord(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

}  // namespace

// Stays "not read" until logLaunchEvent runs, which keeps it distinct from "none".
std::string QuietLaunchRules::launchEventDescription = "not read";
bool QuietLaunchRules::launchedAsLoginItem = false;
std::function<std::optional<std::string>(const std::string&)> QuietLaunchRules::readFile = readWholeFile;
std::function<std::optional<std::string>(const char*)> QuietLaunchRules::environment =
    [](const char* name) -> std::optional<std::string> {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
};
// Seconds since the epoch as a double, the same unit sessionStart returns, so the two can be
// subtracted directly.
std::function<double()> QuietLaunchRules::now = [] {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
};

// Order matters. The updater marker and the login-item signal win outright, then an earlier launch
// in this session forces the window, and only then is the age tested. Quiet needs an age in [0,
// 120) seconds with the switch on: 119 gives quiet, while 120, NaN or -3.2 give show.
QuietLaunchRules::Startup QuietLaunchRules::decide(const Inputs& in) {
  if (in.updaterRelaunch) return Startup::quiet;
  if (in.launchedAsLoginItem) return Startup::quiet;
  if (in.earlierLaunchThisSession) return Startup::show;
  if (!in.sessionAge) return Startup::show;
  if (!in.loginSwitchOn) return Startup::show;
  double age = *in.sessionAge;
  if (std::isnan(age) || age < 0) return Startup::show;
  if (age >= 120.0) return Startup::show;
  return Startup::quiet;
}

std::optional<std::string> QuietLaunchRules::autostartUnit(const std::string& cgroup) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // "autostart" as a word of the unit's name: "app-wendlow@autostart.service" (the XDG autostart
  // generator), "app-…-wendlow-autostart.scope" or "app-…-autostart-wendlow-123.scope" (a session
  // manager's scope for an autostart entry).
  auto autostartWord = [](const std::string& name) {
    // Every occurrence is tested, so "autostart" inside a longer word does not hide a later
    // whole-word match. Example: in "app-gnome-wendlow-autostart-123.scope", the character before
    // is '-' and the one nine characters later is '-', so the name matches.
    for (std::size_t at = name.find("autostart"); at != std::string::npos; at = name.find("autostart", at + 1)) {
      const char before = name[at - 1];  // never the first character: the name starts with "app-"
      const std::size_t end = at + 9;
      // The end of the name counts as a boundary, just like a '.'.
      const char after = end < name.size() ? name[end] : '.';
      if ((before == '-' || before == '@') && (after == '-' || after == '.' || after == '@')) return true;
    }
    return false;
  };
  std::istringstream lines(cgroup);
  // Each line is one hierarchy. A cgroup v2 line such as "0::/user.slice/…" has an empty
  // controllers field, and its second colon is found at index 2.
  for (std::string line; std::getline(lines, line);) {
    // "hierarchy:controllers:path"; the path itself may hold colons (a D-Bus name in a unit).
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    std::istringstream parts(line.substr(second + 1));
    for (std::string part; std::getline(parts, part, '/');) {
      // The match ignores case, but the returned part keeps its original spelling for the log.
      const std::string name = lower(part);
      // Only a unit made for this app's own entry: a person's launch from a program that was itself
      // started at login (a terminal, a dock) inherits that program's unit.
      if (name.rfind("app-", 0) == 0 && autostartWord(name) && name.find("wendlow") != std::string::npos) return part;
    }
  }
  return std::nullopt;
}

void QuietLaunchRules::logLaunchEvent() {
  // The marker is removed from the environment right after being read, so child processes started
  // by the app do not inherit it and take their own launch for a login launch.
  auto marker = environment("WENDLOW_LOGIN_LAUNCH");
  ::unsetenv("WENDLOW_LOGIN_LAUNCH");
  std::optional<std::string> unit;
  if (auto cgroup = readFile("/proc/self/cgroup")) unit = autostartUnit(*cgroup);
  // Only the exact value "1" counts. The marker takes precedence over the unit, which decides only
  // the wording of the description.
  if (marker && *marker == "1") {
    launchedAsLoginItem = true;
    launchEventDescription = "env WENDLOW_LOGIN_LAUNCH=1 loginItem yes";
  } else if (unit) {
    launchedAsLoginItem = true;
    launchEventDescription = "unit " + *unit + " loginItem yes";
  } else {
    launchedAsLoginItem = false;
    launchEventDescription = "none";
  }
}

std::optional<std::string> QuietLaunchRules::sessionID() {
  // The environment's id is preferred; the kernel's audit session file is consulted only when that
  // id is missing or not a plain word.
  if (auto id = environment("XDG_SESSION_ID"); id && plainWord(*id)) return *id;
  if (auto audit = readFile("/proc/self/sessionid")) {
    std::string id = trim(*audit);
    if (plainWord(id) && id != "4294967295") return id;
  }
  return std::nullopt;
}

std::optional<QuietLaunchRules::SessionRecord> QuietLaunchRules::login1Session(const std::string& id,
                                                                               const std::string& busAddress) {
  // Each blocking call is limited to one second, so an unresponsive logind cannot hold up the
  // launch for longer than that per call.
  static constexpr int kTimeoutMs = 1000;
  const QString service = QStringLiteral("org.freedesktop.login1");
  // A private connection: a bus named by address is only used for this one reading.
  QString name = QStringLiteral("wendlow-login1-") + QString::number(quintptr(&id), 16);
  QDBusConnection bus = busAddress.empty() ? QDBusConnection::systemBus()
                                           : QDBusConnection::connectToBus(QString::fromStdString(busAddress), name);
  // On every return path, this removes a connection opened by address. The shared system bus is
  // left connected.
  struct Disconnect {
    bool named;
    QString name;
    ~Disconnect() {
      if (named) QDBusConnection::disconnectFromBus(name);
    }
  } disconnect{!busAddress.empty(), name};
  if (!bus.isConnected()) return std::nullopt;
  auto getSession =
      QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/login1"),
                                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSession"));
  getSession << QString::fromStdString(id);
  QDBusMessage reply = bus.call(getSession, QDBus::Block, kTimeoutMs);
  // GetSession must answer with exactly one object path; any other reply means no record.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
      reply.arguments().front().metaType() != QMetaType::fromType<QDBusObjectPath>())
    return std::nullopt;
  const QString path = reply.arguments().front().value<QDBusObjectPath>().path();
  // Properties.Get returns the value wrapped in a D-Bus variant, and the helper unwraps it.
  auto property = [&](const char* propertyName) -> std::optional<QVariant> {
    auto get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.login1.Session") << QString::fromLatin1(propertyName);
    QDBusMessage answer = bus.call(get, QDBus::Block, kTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 1) return std::nullopt;
    return answer.arguments().front().value<QDBusVariant>().variant();
  };
  auto timestamp = property("Timestamp");
  auto user = property("User");
  // Timestamp must be an unsigned 64-bit count of microseconds, and User a "(uo)" structure of uid
  // and object path. Any other shape gives no record.
  if (!timestamp || timestamp->metaType() != QMetaType::fromType<qulonglong>()) return std::nullopt;
  if (!user || user->metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
  const auto userArgument = user->value<QDBusArgument>();
  if (userArgument.currentSignature() != QLatin1String("(uo)")) return std::nullopt;
  uint uid = 0;
  QDBusObjectPath userPath;
  userArgument.beginStructure();
  userArgument >> uid >> userPath;
  userArgument.endStructure();
  const qulonglong micros = timestamp->toULongLong();
  // A zero timestamp counts as no record. Example: 5000000 µs becomes a start of 5.0 s.
  if (micros == 0) return std::nullopt;
  return SessionRecord{double(micros) / 1e6, uid_t(uid)};
}

std::optional<QuietLaunchRules::SessionRecord> QuietLaunchRules::parseSessionFile(const std::string& text) {
  std::optional<unsigned long long> micros;
  std::optional<unsigned long> uid;
  auto number = [](const std::string& digits) -> std::optional<unsigned long long> {
    // At most 19 digits, so strtoull cannot overflow an unsigned long long.
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    for (char c : digits)
      if (c < '0' || c > '9') return std::nullopt;
    return std::strtoull(digits.c_str(), nullptr, 10);
  };
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // When a key repeats, the later line wins. The UID is also rejected above 0xffffffff, so it
    // fits a 32-bit uid.
    if (line.rfind("REALTIME=", 0) == 0) micros = number(line.substr(9));
    if (line.rfind("UID=", 0) == 0)
      if (auto n = number(line.substr(4)); n && *n <= 0xffffffffULL) uid = static_cast<unsigned long>(*n);
  }
  // Both keys are needed; a zero time counts as missing, as it does over D-Bus.
  if (!micros || *micros == 0 || !uid) return std::nullopt;
  return SessionRecord{double(*micros) / 1e6, uid_t(*uid)};
}

std::function<std::optional<QuietLaunchRules::SessionRecord>(const std::string&)> QuietLaunchRules::sessionRecord =
    [](const std::string& id) -> std::optional<SessionRecord> {
  // logind is asked first and the runtime file is the fallback. Ids from sessionID are plain
  // words, so the path cannot leave that folder.
  if (auto record = login1Session(id)) return record;
  auto text = readFile("/run/systemd/sessions/" + id);
  return text ? parseSessionFile(*text) : std::nullopt;
};

std::optional<double> QuietLaunchRules::sessionStart(uid_t uid) {
  auto id = sessionID();
  if (!id) return std::nullopt;
  auto record = sessionRecord(*id);
  // A session id inherited from someone else's session (su, sudo) is not this person's clock.
  if (!record || record->uid != uid) return std::nullopt;
  return record->start;
}

// Uses the real uid of the process, not the effective one.
std::optional<double> QuietLaunchRules::sessionStart() { return sessionStart(::getuid()); }

std::optional<std::string> QuietLaunchRules::sessionKey() {
  auto id = sessionID();
  auto boot = readFile("/proc/sys/kernel/random/boot_id");
  if (!id || !boot) return std::nullopt;
  std::string bootID = trim(*boot);
  if (bootID.empty()) return std::nullopt;
  // The boot id is part of the key, so the same session number after a reboot gives a different
  // key.
  return *id + "@" + bootID;
}

// Reports whether the stored key equals this one, then stores this one. Example: keys
// "100006@1000", "100006@1000", "100006@2000" give false, true, false. With no key, it returns
// false and leaves the stored value as it was.
bool QuietLaunchRules::lastSessionLatch(const std::optional<std::string>& key, DefaultsStore& defaults) {
  if (!key) return false;
  auto stored = defaults.string("launchQuiet.lastSession");
  bool matched = stored && *stored == *key;
  defaults.setString("launchQuiet.lastSession", *key);
  return matched;
}

std::string QuietLaunchRules::logLine(Startup decision, const std::optional<double>& age, bool loginSwitch,
                                      bool earlier) {
  // The age is truncated toward zero, so 12.9 prints as "12s"; a missing reading prints as "none".
  std::string ageText = age ? std::to_string(static_cast<long long>(std::trunc(*age))) + "s" : "none";
  return std::string("launch: ") + (decision == Startup::show ? "window" : "quiet") + " (event " +
         launchEventDescription + "; session age " + ageText + "; login switch " + (loginSwitch ? "on" : "off") +
         "; earlier launch this session " + (earlier ? "true" : "false") + ")";
}

bool QuietLaunchRules::decideAtLaunch(const std::function<bool()>& loginSwitchOn, DefaultsStore& defaults) {
  Inputs in;
  auto start = sessionStart();
  auto marker = environment("VQ_BACKGROUND_LAUNCH");
  in.updaterRelaunch = marker && *marker == "1";
  // An updater relaunch skips the latch entirely, so it neither counts as an earlier launch nor
  // overwrites the stored session key.
  in.earlierLaunchThisSession = in.updaterRelaunch ? false : lastSessionLatch(sessionKey(), defaults);
  if (start) in.sessionAge = now() - *start;
  in.loginSwitchOn = loginSwitchOn();
  in.launchedAsLoginItem = launchedAsLoginItem;
  Startup decision = decide(in);
  ::unsetenv("VQ_BACKGROUND_LAUNCH");
  diag(logLine(decision, in.sessionAge, loginSwitchOn(), in.earlierLaunchThisSession));
  return decision == Startup::show;
}

// Returns 0 when all checks pass, 1 on any failure, and 2 when nothing failed but at least one
// check could not run.
int QuietLaunchRules::runSelfTest(std::ostream& out, const std::function<bool()>& loginSwitchOn) {
  int failures = 0, notMeasured = 0;
  auto printCase = [&](bool passed, const std::string& label) {
    out << (passed ? "PASS" : "FAIL") << "  " << label << "\n";
    if (!passed) ++failures;
  };
  // Returns true only when the list holds VQ_BACKGROUND_LAUNCH with the exact value "1", the same
  // rule decideAtLaunch applies.
  auto fromEnv = [](std::initializer_list<std::pair<const char*, const char*>> env) {
    for (const auto& [k, v] : env)
      if (std::string(k) == "VQ_BACKGROUND_LAUNCH") return std::string(v) == "1";
    return false;
  };
  using S = Startup;
  struct Row {
    Inputs in;
    S want;
    const char* label;
  };
  // Going by the labels, the fields of each row's inputs are in order: updater relaunch, launched
  // as login item, earlier launch this session, session age, login switch.
  const Row rows[] = {
      {{fromEnv({{"VQ_BACKGROUND_LAUNCH", "1"}}), false, false, 5000, false}, S::quiet, "updater relaunch is quiet"},
      {{false, false, false, 12, true}, S::quiet, "the login launch is quiet"},
      {{false, false, false, 30000, true}, S::show, "a launch later in the day shows (a file-manager double-click)"},
      {{false, false, false, 12, false}, S::show, "with the login switch off, an early launch shows"},
      {{false, false, false, std::nullopt, true}, S::show, "no session reading shows"},
      {{false, false, false, -3.2, true}, S::show, "a negative age (clock change) shows"},
      {{false, false, true, 12, true}, S::show, "a second launch in the same young session shows (quit and reopen)"},
      {{fromEnv({{"VQ_BACKGROUND_LAUNCH", "1"}}), false, true, 12, true},
       S::quiet,
       "the updater relaunch stays quiet even after an earlier launch"},
      {{false, false, false, 119, true}, S::quiet, "119 s is still the login launch"},
      {{false, false, false, 120, true}, S::show, "120 s is not"},
      {{false, true, false, 30000, false}, S::quiet, "the desktop saying it launched us as a login item is quiet"},
      {{fromEnv({{"VQ_BACKGROUND_LAUNCH", "0"}}), false, false, 30000, true},
       S::show,
       "another value of the marker is not the updater"},
  };
  for (const auto& row : rows) printCase(decide(row.in) == row.want, row.label);
  {
    // The person gate: active now shows at once; otherwise the first of activation and time-out wins.
    bool shownAtOnce = false;
    // According to the comment above, an app that is already active shows at once and gets no
    // pending gate back.
    auto none = PersonGateOnce::begin(true, [&] { shownAtOnce = true; });
    printCase(shownAtOnce && !none, "an active reopen shows");
    bool shown = false;
    auto soon = PersonGateOnce::begin(false, [&] { shown = true; });
    shown = !shown && soon && soon->activated();
    if (soon) soon->timedOut();
    printCase(shown, "a reopen that activates soon after shows");
    auto never = PersonGateOnce::begin(false, {});
    if (never) never->timedOut();
    printCase(never && !never->activated(), "a background open that never activates the app shows nothing");
  }
  {
    // A control row: age 30000 with the switch on must show, which shows decide is not simply
    // quiet whenever the switch is on.
    bool told = decide({false, false, false, 30000, true}) == S::show;
    out << (told ? "PASS" : "FAIL") << "  control: quiet-whenever-the-switch-is-on is told apart\n";
    if (!told) ++failures;
  }
  // The throwaway suite is named after the process id, so concurrent self-tests do not share a
  // latch. Its file is removed afterwards, and any removal error is ignored.
  std::string suiteName = "launchQuiet.selftest." + std::to_string(::getpid());
  if (DefaultsStore* suite = DefaultsStore::suite(suiteName)) {
    bool a = lastSessionLatch("100006@1000", *suite), b = lastSessionLatch("100006@1000", *suite),
         c = lastSessionLatch("100006@2000", *suite);
    auto word = [](bool v) { return v ? "true" : "false"; };
    bool ok = !a && b && !c;
    out << (ok ? "PASS" : "FAIL") << "  latch: first launch of a session, then a relaunch, then the same id after a "
        << "reboot (" << word(a) << " " << word(b) << " " << word(c) << ")\n";
    if (!ok) ++failures;
    if (suite->file()) {
      std::error_code ec;
      std::filesystem::remove(*suite->file(), ec);
    }
  } else {
    out << "NOT MEASURED  latch (no throwaway defaults suite)\n";
    ++notMeasured;
  }
  if (auto key = sessionKey()) {
    out << "PASS  this session reads as " << *key << "\n";
  } else {
    out << "NOT MEASURED  session key (no logind session id or boot id)\n";
    ++notMeasured;
  }
  // This check needs a real session record. Then this uid must read a start and uid + 1 must not,
  // which exercises the owner comparison in sessionStart.
  if (sessionID() && sessionRecord(*sessionID())) {
    bool ok = sessionStart(::getuid()).has_value() && !sessionStart(::getuid() + 1).has_value();
    out << (ok ? "PASS" : "FAIL") << "  session clock reads only this person's sessions\n";
    if (!ok) ++failures;
  } else {
    out << "NOT MEASURED  session clock owner check (no logind session record)\n";
    ++notMeasured;
  }
  auto start = sessionStart();
  std::optional<double> age;
  if (start) age = now() - *start;
  bool loginSwitch = loginSwitchOn();
  // This reading is informational only and adds to neither the failure count nor the not-measured
  // count.
  out << "reading: session age "
      << (age ? std::to_string(static_cast<long long>(std::trunc(*age))) + "s" : std::string("none"))
      << ", login switch " << (loginSwitch ? "on" : "off") << ", decision now "
      << name(decide({false, false, false, age, loginSwitch})) << "\n";
  int status = 0;
  if (failures > 0) {
    out << "launch-quiet selftest: " << failures << " FAILED\n";
    status = 1;
  } else if (notMeasured > 0) {
    out << "launch-quiet selftest: NOT MEASURED (" << notMeasured << " check(s) could not run)\n";
    status = 2;
  } else {
    out << "launch-quiet selftest: all passed\n";
  }
  out << std::flush;
  return status;
}

}  // namespace wendlow
