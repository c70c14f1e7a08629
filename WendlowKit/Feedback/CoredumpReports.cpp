#include "WendlowKit/Feedback/CoredumpReports.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Platform/DefaultsStore.h"

extern char** environ;

namespace wendlow {
namespace json = boost::json;
namespace {

constexpr std::size_t kMaxJournalBytes = 4 * 1024 * 1024;  // far above any real list of one program

std::optional<std::int64_t> integer(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end()) return std::nullopt;
  if (it->value().is_int64()) return it->value().as_int64();
  if (it->value().is_uint64() && it->value().as_uint64() <= std::uint64_t(INT64_MAX))
    return std::int64_t(it->value().as_uint64());
  return std::nullopt;
}

std::string stringMember(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  return it != o.end() && it->value().is_string() ? std::string(it->value().as_string()) : std::string();
}

// How long a killed tool is waited for before it is left to itself.
constexpr std::chrono::milliseconds kReapWait{2000};

// Reaps `pid` with its exit status, waiting at most `wait` for it to end.
bool reap(pid_t pid, int& status, std::chrono::milliseconds wait) {
  const auto giveUp = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    ::usleep(5000);
  }
}

std::int64_t micros(Instant t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

}  // namespace

CoredumpPayloadSource::CoredumpPayloadSource(std::string executable, uid_t uid, DefaultsStore& defaults, Instant now,
                                             Journal journal)
    : executable_(std::move(executable)), uid_(uid), defaults_(defaults), now_(now), journal_(std::move(journal)) {
  if (!journal_) journal_ = [exe = executable_] { return runCoredumpctl(exe); };
}

std::optional<std::vector<CoredumpRecord>> CoredumpPayloadSource::parse(std::string_view list,
                                                                        std::string_view executable, uid_t uid) {
  json::value parsed;
  try {
    parsed = parseJson(list);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!parsed.is_array()) return std::nullopt;
  std::vector<CoredumpRecord> records;
  if (executable.empty()) return records;  // an unknown program matches nothing
  for (const auto& entry : parsed.as_array()) {
    if (!entry.is_object()) continue;
    const auto& o = entry.as_object();
    auto time = integer(o, "time");
    auto owner = integer(o, "uid");
    // Times past 2255 do not fit the clock: broken input, not a crash.
    if (!time || *time <= 0 || *time > 9'000'000'000'000'000 || !owner || *owner != std::int64_t(uid) ||
        stringMember(o, "exe") != executable)
      continue;
    CoredumpRecord r;
    r.timeMicros = *time;
    r.pid = integer(o, "pid").value_or(0);
    r.signal = integer(o, "sig").value_or(0);
    r.exe = stringMember(o, "exe");
    r.corefile = stringMember(o, "corefile");
    r.size = integer(o, "size").value_or(0);
    records.push_back(std::move(r));
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const CoredumpRecord& a, const CoredumpRecord& b) { return a.timeMicros < b.timeMicros; });
  return records;
}

std::string CoredumpPayloadSource::payload(const CoredumpRecord& r) {
  const std::string at = IsoDate::format(Instant(std::chrono::microseconds(r.timeMicros)));
  json::object meta;
  meta["signal"] = r.signal;
  meta["pid"] = r.pid;
  json::object entry;
  entry["diagnosticMetaData"] = std::move(meta);
  json::object record;
  record["exe"] = r.exe;
  record["corefile"] = r.corefile;
  record["size"] = r.size;
  entry["coredump"] = std::move(record);
  json::object p;
  p["timeStampBegin"] = at;
  p["timeStampEnd"] = at;
  p["crashDiagnostics"] = json::array{std::move(entry)};
  return json::serialize(p);
}

std::optional<std::string> CoredumpPayloadSource::runCoredumpctl(const std::string& executable,
                                                                 const std::string& program,
                                                                 std::chrono::milliseconds deadline) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[0]);
    ::close(out[1]);
    return std::nullopt;
  }
  // A process group of its own, so that ending it ends whatever it started too.
  bool setup = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP) == 0 &&
               posix_spawnattr_setpgroup(&attr, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_adddup2(&actions, out[1], 1) == 0 &&
               posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0;
  // The executable is one argument of its own, never read by a shell.
  std::string match = "COREDUMP_EXE=" + executable;
  std::vector<std::string> args = {program, "--json=short", "--no-pager", "list", match};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = setup ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ) : -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  // Read until the tool closes its output, past the deadline or past the cap, whichever comes first.
  const auto giveUp = std::chrono::steady_clock::now() + deadline;
  auto msLeft = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1000));
  };
  std::string output;
  char buffer[65536];
  bool ended = false;
  for (;;) {
    const int wait = msLeft();
    if (wait <= 0) break;
    pollfd ready{out[0], POLLIN, 0};
    int n = ::poll(&ready, 1, wait);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      ended = true;
      break;
    }
    if (output.size() + std::size_t(got) > kMaxJournalBytes) break;
    output.append(buffer, std::size_t(got));
  }
  ::close(out[0]);
  // A closed output is not an ended tool: the deadline holds until the tool itself has exited. It is
  // looked at without being reaped, so that its process group cannot be another's by then.
  bool exited = false;
  if (ended) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
        exited = true;
        break;
      }
      const int wait = msLeft();
      if (wait <= 0) break;
      if (pidfd >= 0) {
        pollfd gone{pidfd, POLLIN, 0};
        (void)::poll(&gone, 1, wait);
      } else {
        ::usleep(10000);
      }
    }
    if (pidfd >= 0) ::close(pidfd);
  }
  // The group is ended either way: past the deadline or the cap with the tool, and after its exit
  // whatever it started and left behind. The tool itself is ended too, as it may have left the group
  // (into this process's own); until it is reaped its id cannot be another process's. Then it is
  // reaped, waiting only so long: a tool the kill cannot end at once (stuck in the kernel) is left
  // unreaped rather than holding the reader.
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  if (!reap(pid, status, kReapWait)) return std::nullopt;
  if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

void CoredumpPayloadSource::readOnce() {
  if (read_) return;
  read_ = true;
  auto stored = defaults_.integer(markKey);
  const std::int64_t mark = stored ? *stored : micros(now_);
  std::int64_t newest = mark;
  if (auto listed = journal_())
    if (auto records = parse(*listed, executable_, uid_))
      for (const auto& r : *records) {
        (r.timeMicros <= mark ? past_ : fresh_).push_back(payload(r));
        newest = std::max(newest, r.timeMicros);
      }
  if (!stored || newest != mark) defaults_.setInteger(markKey, newest);
}

std::vector<std::string> CoredumpPayloadSource::pastPayloads() {
  std::lock_guard lock(mutex_);
  readOnce();
  return past_;
}

void CoredumpPayloadSource::subscribe(std::function<void(std::vector<std::string>)> deliver) {
  std::vector<std::string> fresh;
  {
    std::lock_guard lock(mutex_);
    readOnce();
    fresh = std::exchange(fresh_, {});
  }
  if (!fresh.empty() && deliver) deliver(std::move(fresh));
}

}  // namespace wendlow
