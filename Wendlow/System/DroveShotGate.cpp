/*
 * Decides whether a capture run may take over the screen, going through every machine read via
 * `Probes`, which `Probes::system` fills with real sources. `check` requires the run variable, a
 * listed machine id and a live run. It then either admits an offscreen job outside the sandbox or
 * defers to `presence`. `presence` reads presence from the run's preflight timestamp and X11 idle
 * time when sandboxed, or from the hands-off-check tool otherwise. Both paths end with a look for
 * a connection on port 5900. Each refusal carries its own sentence.
 */
#include "Wendlow/System/DroveShotGate.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "Wendlow/Updater/X11Idle.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/JsonObject.h"
#include "WendlowKit/Platform/Folders.h"
#include "WendlowKit/Platform/OutsideFile.h"

// Read by `runPresenceTool` to copy the current environment into the spawned tool's.
extern char** environ;

namespace wendlow {
namespace {

// Files of the system's and of other programs: never waited for, and only a regular file is read.
std::optional<std::string> readText(const std::string& path) { return OutsideFile::read(path); }

// None when the file could not be read; otherwise whatever `parseJsonObject` yields for the text.
std::optional<boost::json::object> object(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parseJsonObject(*text);
}

}  // namespace

// One id per line, with trailing spaces and CRs trimmed and blank and "#" lines skipped. No
// configuration gives an empty set, so `check` refuses every machine.
std::set<std::string> DroveShotGate::captureMachineIDs(const std::optional<std::string>& configuration) {
  std::set<std::string> ids;
  if (!configuration) return ids;
  std::istringstream lines(*configuration);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty() && line[0] != '#') ids.insert(line);
  }
  return ids;
}

DroveShotGate::Probes DroveShotGate::Probes::system() {
  Probes p;
  p.environment = [](const char* n) -> std::optional<std::string> {
    const char* v = std::getenv(n);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  p.readFile = readText;
  p.exists = [](const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  };
  // The file exists only inside a Flatpak sandbox.
  p.isSandboxed = [] { return ::access("/.flatpak-info", F_OK) == 0; };
  p.machineID = []() -> std::optional<std::string> {
    auto id = readText("/etc/machine-id");
    if (!id) return std::nullopt;
    while (!id->empty() && (id->back() == '\n' || id->back() == ' ')) id->pop_back();
    return id;
  };
  p.captureMachines = []() -> std::optional<std::string> {
    auto dir = Folders::configuration();
    return dir ? readText((*dir / "capture-machines").string()) : std::nullopt;
  };
  // Signal 0 only tests delivery. EPERM means the process exists under another user, so it still
  // counts as alive.
  p.processExists = [](long pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; };
  p.isExecutable = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
  };
  p.runPresenceTool = [](const std::string& path) -> std::pair<std::optional<int>, std::string> {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string_view(*e).rfind("HANDS_OFF_GRACE=", 0) != 0) env.emplace_back(*e);
    env.emplace_back("HANDS_OFF_GRACE=30");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool's output is discarded; only its exit status is used.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // `posix_spawn` returns its error number rather than setting errno.
    if (rc != 0) return {std::nullopt, std::strerror(rc)};
    int status = 0;
    // `waitpid` is retried when a signal interrupts it, so the status is read from the finished
    // child.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal maps to 128 plus the signal, as a shell reports it. SIGKILL (9) gives 137,
    // which is nonzero, so `presence` refuses.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ""};
  };
  p.idleSeconds = [] { return x11IdleSeconds(); };
  p.now = [] { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); };
  auto home = Folders::home();
  // Without a home folder, every run path is built under "/".
  p.home = home ? home->string() : "/";
  return p;
}

bool DroveShotGate::isLiveRun(const std::string& run, const Probes& p) {
  // A plain name: a letter or digit, then letters, digits, "_", "." and "-" (checked by a scan: the
  // standard library's matcher recurses once per character, and the name comes from outside).
  auto alnum = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  // The scan also refuses "..", so the name cannot climb out of the runs folder.
  if (run.empty() || !alnum(run[0]) ||
      !std::all_of(run.begin(), run.end(), [&](char c) { return alnum(c) || c == '_' || c == '.' || c == '-'; }) ||
      run.find("..") != std::string::npos)
    return false;
  std::string folder = p.home + "/.drove-shot/runs/" + run;
  // A run is live while its request exists and no result has been written.
  if (!p.exists(folder + "/request.json") || p.exists(folder + "/result.json")) return false;
  // In the sandbox the lock file is not consulted; `presence` then reads the run's own request
  // instead.
  if (p.isSandboxed()) return true;
  auto lock = p.readFile(p.home + "/.drove-shot/gui.lock");
  if (!lock) return false;
  std::istringstream words(*lock);
  std::string owner, pidText;
  // The lock must read "<run> <pid>" and name this very run.
  if (!(words >> owner >> pidText) || owner != run) return false;
  // `>>` guarantees a non-empty word, so `pidText[0]` exists. A sign is not counted: "+123" has 3
  // digits.
  const std::size_t digits = pidText.size() - ((pidText[0] == '+' || pidText[0] == '-') ? 1 : 0);
  if (digits < 1 || digits > 10 ||
      !std::all_of(pidText.end() - static_cast<std::ptrdiff_t>(digits), pidText.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  long long pid = std::strtoll(pidText.c_str(), nullptr, 10);
  // PID 1 and non-positive values are refused, so "-5" fails here after passing the digit check.
  if (pid <= 1 || pid > 2147483647LL) return false;
  return p.processExists(long(pid));
}

// True only when `manifest.jobs[job].offscreen` is the literal `true`; any missing key or wrong
// type means the job is not treated as offscreen.
bool DroveShotGate::isOffscreenJob(const std::optional<std::string>& request) {
  auto o = object(request);
  if (!o) return false;
  auto* job = o->if_contains("job");
  auto* manifest = o->if_contains("manifest");
  if (!job || !job->is_string() || !manifest || !manifest->is_object()) return false;
  auto* jobs = manifest->as_object().if_contains("jobs");
  if (!jobs || !jobs->is_object()) return false;
  auto* entry = jobs->as_object().if_contains(job->as_string());
  if (!entry || !entry->is_object()) return false;
  auto* offscreen = entry->as_object().if_contains("offscreen");
  return offscreen && offscreen->is_bool() && offscreen->as_bool();
}

std::optional<std::string> DroveShotGate::presenceCheckRefusal(const std::optional<std::string>& request, double now) {
  auto o = object(request);
  auto* preflight = o ? o->if_contains("preflight_unix") : nullptr;
  if (!preflight || !preflight->is_number())
    return "the run marker carries no runner presence check, so a manual hold cannot be ruled out";
  double age = now - preflight->to_number<double>();
  // The preflight may be up to 5 s in the future and 120 s in the past. With preflight 1000 and
  // now 1130, age is 130 and the refusal says "130s old".
  if (age >= -5 && age <= 120) return std::nullopt;
  return "the runner's presence check is " + std::to_string(static_cast<long long>(std::trunc(age))) +
         "s old (limit 120s), so a manual hold cannot be ruled out";
}

bool DroveShotGate::screenSharingWatched(const std::optional<std::string>& tcp,
                                         const std::optional<std::string>& tcp6) {
  // An unreadable IPv4 table, or one without its header, counts as watched; a missing IPv6 table
  // is only skipped.
  if (!tcp || tcp->find("local_address") == std::string::npos) return true;
  for (const auto* table : {&tcp, &tcp6}) {
    if (!*table) continue;
    std::istringstream lines(**table);
    std::string line;
    std::getline(lines, line);  // header
    while (std::getline(lines, line)) {
      std::istringstream f(line);
      std::string slot, local, remote, state;
      // The first four columns are slot, local address, remote address and state; shorter lines
      // are skipped.
      if (!(f >> slot >> local >> remote >> state)) continue;
      auto colon = local.rfind(':');
      // Port 5900 is 170C in the tables' hexadecimal; state 01 is ESTABLISHED.
      if (colon != std::string::npos && local.substr(colon + 1) == "170C" && state == "01") return true;
    }
  }
  return false;
}

DroveShotGate::Verdict DroveShotGate::presence(const std::string& run, const Probes& p) {
  auto sharing = [&]() -> Verdict {
    if (screenSharingWatched(p.readFile("/proc/net/tcp"), p.readFile("/proc/net/tcp6")))
      return {false, screenSharingSentence};
    return {true, ""};
  };
  if (p.isSandboxed()) {
    if (run.empty()) return {false, "a sandboxed gate needs its run to read the runner's presence check"};
    // The sandboxed path reads the request of the run that `check` already found live.
    if (auto refusal = presenceCheckRefusal(p.readFile(p.home + "/.drove-shot/runs/" + run + "/request.json"), p.now()))
      return {false, *refusal};
    auto idle = p.idleSeconds();
    if (!idle) return {false, "the idle timer could not be read, so presence cannot be read"};
    // Input less than 30 s ago means someone is at the computer.
    if (*idle < 30)
      return {false, "someone is at this computer (input " + std::to_string(static_cast<long long>(*idle)) +
                         "s ago, under 30s; sandboxed idle read)"};
    return sharing();
  }
  std::string tool = p.home + "/.local/bin/hands-off-check";
  if (!p.isExecutable(tool)) return {false, "hands-off-check is not installed, so presence cannot be read"};
  auto [status, error] = p.runPresenceTool(tool);
  if (!status) return {false, "hands-off-check failed (" + error + ")"};
  // Any nonzero exit, a death by signal included, counts as someone present.
  if (*status != 0)
    return {false, "someone is at this computer (hands-off-check exit " + std::to_string(*status) + ")"};
  return sharing();
}

DroveShotGate::Verdict DroveShotGate::check(const Probes& p) {
  auto run = p.environment("DROVE_SHOT_RUN");
  if (!run || run->empty()) return {false, "not started by the Drove Shot Service (run: drove-shot <product> <job>)"};
  auto id = p.machineID();
  if (!id || !captureMachineIDs(p.captureMachines()).count(*id))
    return {false, "this computer is not the Tarn; capture runs only there"};
  if (!isLiveRun(*run, p)) return {false, "DROVE_SHOT_RUN names no live Drove Shot Service run on this computer"};
  // The offscreen shortcut applies only outside the sandbox; sandboxed runs always go through
  // `presence`.
  if (!p.isSandboxed() && isOffscreenJob(p.readFile(p.home + "/.drove-shot/runs/" + *run + "/request.json")))
    return {true, ""};
  return presence(*run, p);
}

}  // namespace wendlow
