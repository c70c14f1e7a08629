#include "WendlowKit/Platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "WendlowKit/Platform/Folders.h"

namespace wendlow {
namespace {

std::function<void(std::size_t)>& progressHook() {
  static std::function<void(std::size_t)> hook;
  return hook;
}

constexpr std::size_t kChunk = 64 * 1024;

bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t n = std::min(kChunk, bytes.size() - done);
    ssize_t w = ::write(fd, bytes.data() + done, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
    if (progressHook()) progressHook()(done);
  }
  return true;
}

// The name of the file whose write a temporary of this name was: "." + target + "." + the six
// characters mkostemp puts in place of "XXXXXX"; none for a name of another shape.
std::optional<std::string_view> targetOfTemporary(std::string_view name) {
  if (name.size() < 9 || name.front() != '.' || name[name.size() - 7] != '.') return std::nullopt;
  for (char c : name.substr(name.size() - 6))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  return name.substr(1, name.size() - 8);
}

bool isTemporaryName(std::string_view name, std::string_view target) { return targetOfTemporary(name) == target; }

// The names of the feedback outbox's files: a random UUID as the app writes it (upper-case hex digits,
// 8-4-4-4-12) and ".json".
bool isOutboxName(std::string_view name) {
  constexpr std::string_view suffix = ".json";
  if (name.size() != 36 + suffix.size() || !name.ends_with(suffix)) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const char c = name[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The files the app writes in its own folders, by where they lie: the only files whose temporaries a
// sweep takes. A name of a temporary's shape is all a sweep has to go on, and one of the app's folders
// may be a link into the home folder or another program's folder, where a person's ".bashrc.backup" has
// that shape; so a sweep takes the temporaries of these names alone, never any name of that shape.
struct OwnFile {
  const char* variable;  // the XDG base the app's folder is in, and its default below the home folder
  const char* fallback;
  const char* folder;  // the app's folder there, and a folder of it that holds the file ("" for none)
  const char* subfolder;
  const char* name;  // none: the feedback outbox's files, named by a UUID
};
constexpr OwnFile ownFiles[] = {
    {"XDG_DATA_HOME", ".local/share", "Wendlow", "", "wl-launch-snapshot.v1.json"},  // the launch snapshot
    {"XDG_DATA_HOME", ".local/share", "Wendlow", "", "wl-signed-out.json"},          // the sign-out mark
    {"XDG_DATA_HOME", ".local/share", "Wendlow", "", "wl-this-run.json"},            // a one-run sign-in's mark
    {"XDG_DATA_HOME", ".local/share", "Wendlow", "", "vezuzevur-rows.tsv"},          // the launcher's rows
    {"XDG_DATA_HOME", ".local/share", "Wendlow", "Wendlow", "vezuzevur-rows.tsv"},   // where they once were
    {"XDG_DATA_HOME", ".local/share", "Wendlow", "FeedbackHub", "records.json"},     // the failure records
    {"XDG_DATA_HOME", ".local/share", "Wendlow", "FeedbackOutbox", nullptr},         // reports not yet sent
    {"XDG_CACHE_HOME", ".cache", "Wendlow", "", "diaglog.txt"},                      // the diagnostic log
    {"XDG_CACHE_HOME", ".cache", "Wendlow", "", "glance.json"},  // the shared snapshots, without the group
    {"XDG_CACHE_HOME", ".cache", "Wendlow", "", "upnext.json"},
    {"XDG_CONFIG_HOME", ".config", "Wendlow", "", "standard.json"},  // the settings
    {"XDG_STATE_HOME", ".local/state", "Wendlow", "", "wl-signed-out.json"},
    {"XDG_STATE_HOME", ".local/state", "Wendlow", "", "wl-this-run.json"},
    {"XDG_STATE_HOME", ".local/state", "Wendlow", "", "launches.log"},  // the launch switcher's log
    {"XDG_DATA_HOME", ".local/share", "group.com.halvornstudios.wendlow", "", "glance.json"},
    {"XDG_DATA_HOME", ".local/share", "group.com.halvornstudios.wendlow", "", "upnext.json"},
};

// The folder that holds `file`, as Folders names the app's folders (nothing created); none without a base.
std::optional<std::filesystem::path> folderOf(const OwnFile& file) {
  std::filesystem::path base;
  if (const char* v = std::getenv(file.variable); v && *v && std::filesystem::path(v).is_absolute())
    base = v;
  else if (auto home = Folders::home())
    base = *home / file.fallback;
  else
    return std::nullopt;
  std::filesystem::path folder = base / file.folder;
  if (*file.subfolder) folder /= file.subfolder;
  return folder.lexically_normal();
}

// Whether the app writes a file of this name in the folder `dir`.
bool isOwnFileAt(const std::filesystem::path& dir, std::string_view name) {
  const std::filesystem::path normal = dir.lexically_normal();
  for (const OwnFile& file : ownFiles)
    if ((file.name ? name == file.name : isOutboxName(name)) && folderOf(file) == normal) return true;
  return false;
}

// Whether `name`, in the folder `dir`, is a temporary of a file the app writes there.
bool isOwnTemporary(const std::filesystem::path& dir, std::string_view name) {
  const auto target = targetOfTemporary(name);
  return target && isOwnFileAt(dir, *target);
}

// Removes the regular files in the open folder `dir` that `isTemporary` takes by their names and last
// changed at least `olderThan` ago; the number removed. `complete` is set false when the folder cannot be
// listed whole or such a file could not be removed.
std::size_t removeTemporariesAt(int dir, const std::function<bool(std::string_view)>& isTemporary,
                                std::chrono::seconds olderThan, bool* complete = nullptr) {
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* stream = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!stream) {
    if (listed >= 0) ::close(listed);
    if (complete) *complete = false;
    return 0;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    if (isTemporary(entry->d_name)) names.emplace_back(entry->d_name);
    errno = 0;
  }
  if (errno != 0 && complete) *complete = false;
  ::closedir(stream);
  const auto now = std::chrono::system_clock::now();
  std::size_t removed = 0;
  for (const auto& name : names) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    if (now - changed < olderThan) continue;
    if (::unlinkat(dir, name.c_str(), 0) == 0)
      ++removed;
    else if (errno != ENOENT && complete)
      *complete = false;
  }
  return removed;
}

// removeTemporariesAt() in the folder at `dir`; none when it cannot be opened.
std::size_t removeTemporariesIn(const std::filesystem::path& dir,
                                const std::function<bool(std::string_view)>& isTemporary,
                                std::chrono::seconds olderThan) {
  const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const std::size_t removed = removeTemporariesAt(fd, isTemporary, olderThan);
  ::close(fd);
  return removed;
}

// The stale temporaries of writes that did not finish, in the app's own folders only, once per folder
// and process: those of the files the app writes there, and, once per file, those of `written`, a file
// this process writes there under a name of its own (a cached document, a settings suite). Elsewhere
// (a file the person chose, the desktop's autostart folder) a name of the same shape may be another
// program's file.
void sweepOnce(const std::filesystem::path& dir, const std::filesystem::path& written = {}) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(dir, ec).lexically_normal();
  if (ec || !Folders::isOwn(folder)) return;
  // A file the folder's sweep knows is swept with the folder.
  const bool ofItsOwn = !written.empty() && !isOwnFileAt(folder, written.string());
  // Never destroyed: writer threads that outlive main (the diagnostic log's) still come through here
  // while the process's statics are torn down.
  static auto* mutex = new std::mutex;
  static auto* swept = new std::set<std::string>;
  static auto* sweptFiles = new std::set<std::string>;
  bool folderFirst = false, fileFirst = false;
  {
    std::lock_guard lock(*mutex);
    folderFirst = swept->insert(folder.string()).second;
    fileFirst = ofItsOwn && sweptFiles->insert((folder / written).string()).second;
  }
  if (!folderFirst && !fileFirst) return;
  const std::string target = written.string();
  removeTemporariesIn(
      folder,
      [&](std::string_view name) {
        return (fileFirst && isTemporaryName(name, target)) || (folderFirst && isOwnTemporary(folder, name));
      },
      AtomicFile::staleAfter);
}

void syncFolder(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void AtomicFile::setProgressHookForTesting(std::function<void(std::size_t)> hook) { progressHook() = std::move(hook); }

bool AtomicFile::write(const std::filesystem::path& path, std::string_view bytes) {
  if (!path.has_filename()) return false;
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  if (!Folders::ensureDirectory(dir)) return false;
  sweepOnce(dir, path.filename());
  std::string pattern = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(name.data(), path.c_str()) == 0) {
    syncFolder(dir);
    return true;
  }
  const int error = errno;  // the failed step's, for the caller
  ::unlink(name.data());
  errno = error;
  return false;
}

bool AtomicFile::append(const std::filesystem::path& path, std::string_view bytes,
                        std::optional<std::uintmax_t> startOverAt) {
  if (!path.has_filename()) return false;
  std::filesystem::path dir = path.parent_path();
  if (!Folders::ensureDirectory(dir.empty() ? std::filesystem::path(".") : dir)) return false;
  // Non-blocking, so that a FIFO at the path never holds the open; only a regular file is added to.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  off_t end = info.st_size;
  if (startOverAt && static_cast<std::uintmax_t>(end) >= *startOverAt && ::ftruncate(fd, 0) == 0) end = 0;
  // All or nothing: a write cut short (a full disk) is taken back, so that no part of `bytes` stays
  // behind to read as a line of its own once there is space again.
  bool ok = writeAll(fd, bytes);
  if (!ok) (void)::ftruncate(fd, end);
  return (::close(fd) == 0) && ok;
}

namespace {

// The system's words for an error number ("Input/output error").
std::string errorText(int error) { return std::generic_category().message(error); }

// What opening a stored file for reading found.
enum class Opened { file, missing, unreadable, notAFile };

// Opens `path` for reading without waiting: a FIFO with no writer would hold an open (and a read)
// forever, so nothing but a regular file is read. A folder reads as unreadable, as a read of it fails.
// `why` says what went wrong when it is not a file.
Opened openForReading(const std::filesystem::path& path, int& fd, std::string& why) {
  sweepOnce(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    why = errorText(error);
    return error == ENOENT ? Opened::missing : Opened::unreadable;
  }
  struct stat info {};
  const int statError = ::fstat(fd, &info) == 0 ? 0 : errno;
  if (!statError && S_ISREG(info.st_mode)) return Opened::file;
  ::close(fd);
  fd = -1;
  if (statError) {
    why = errorText(statError);
    return Opened::unreadable;
  }
  if (S_ISDIR(info.st_mode)) {
    why = errorText(EISDIR);
    return Opened::unreadable;
  }
  why = "not a file";
  return Opened::notAFile;
}

// The rest of an open regular file, read straight into `out`. False, with `why` set, on a read error,
// or when the file ends before the size it had when it was opened: it was cut meanwhile, and what was
// read is no whole file. (A file that grows is read to its new end.)
bool readRest(int fd, std::string& out, std::string& why) {
  struct stat info {};
  std::size_t expected = 0;
  if (::fstat(fd, &info) == 0 && info.st_size > 0) expected = static_cast<std::size_t>(info.st_size);
  // One byte more than the size: the read that finds the end needs no second buffer.
  out.resize(expected > 0 ? expected + 1 : 4096);
  std::size_t done = 0;
  for (;;) {
    if (done == out.size()) out.resize(out.size() * 2);
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = errorText(errno);
      out.clear();
      return false;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.resize(done);
  if (done < expected) {
    why = "it was cut from " + std::to_string(expected) + " to " + std::to_string(done) + " bytes while it was read";
    out.clear();
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> AtomicFile::read(const std::filesystem::path& path) {
  auto result = readFile(path);
  if (result.status != ReadStatus::ok) return std::nullopt;
  return std::move(result.bytes);
}

AtomicFile::ReadResult AtomicFile::readFile(const std::filesystem::path& path) {
  int fd = -1;
  ReadResult result;
  switch (openForReading(path, fd, result.why)) {
    case Opened::missing:
      result.status = ReadStatus::missing;
      return result;
    case Opened::unreadable:
      result.status = ReadStatus::unreadable;
      return result;
    case Opened::notAFile:
      result.status = ReadStatus::notAFile;
      return result;
    case Opened::file:
      break;
  }
  const bool ok = readRest(fd, result.bytes, result.why);
  ::close(fd);
  result.status = ok ? ReadStatus::ok : ReadStatus::unreadable;
  return result;
}

namespace {
std::mutex reporterMutex;
std::function<void(const std::string&)>& damageReporter() {
  static std::function<void(const std::string&)> reporter;
  return reporter;
}
}  // namespace

void AtomicFile::setDamageReporter(std::function<void(const std::string&)> reporter) {
  std::lock_guard lock(reporterMutex);
  damageReporter() = std::move(reporter);
}

bool AtomicFile::setAside(const std::filesystem::path& path, std::string_view why) {
  std::filesystem::path bad = path;
  bad += ".bad";
  std::error_code ec;
  std::filesystem::remove_all(bad, ec);
  std::filesystem::rename(path, bad, ec);
  std::string line =
      "files: " + path.filename().string() + " " + std::string(why) +
      (ec ? "; it could not be moved aside and is left as it is" : "; moved aside to " + bad.filename().string());
  std::lock_guard lock(reporterMutex);
  if (damageReporter()) damageReporter()(line);
  return !ec;
}

void AtomicFile::report(const std::string& line) {
  std::lock_guard lock(reporterMutex);
  if (damageReporter()) damageReporter()(line);
}

void AtomicFile::reportUnreadable(const std::filesystem::path& path, std::string_view what) {
  std::string line = "files: " + path.filename().string() + " " + std::string(what) +
                     " could not be read now; it is left as it is and not written until the next start";
  std::lock_guard lock(reporterMutex);
  if (damageReporter()) damageReporter()(line);
}

std::size_t AtomicFile::removeTemporaries(const std::filesystem::path& target, std::chrono::seconds olderThan) {
  if (!target.has_filename()) return 0;
  std::filesystem::path dir = target.parent_path();
  const std::string name = target.filename().string();
  return removeTemporariesIn(
      dir.empty() ? "." : dir, [&](std::string_view n) { return isTemporaryName(n, name); }, olderThan);
}

std::size_t AtomicFile::removeStaleTemporariesInOwnFolders() {
  std::set<std::filesystem::path> folders;
  for (const OwnFile& file : ownFiles)
    if (auto folder = folderOf(file)) folders.insert(std::move(*folder));
  std::size_t removed = 0;
  for (const auto& folder : folders)
    removed += removeTemporariesIn(
        folder, [&](std::string_view name) { return isOwnTemporary(folder, name); }, staleAfter);
  return removed;
}

bool AtomicFile::isOwnFile(const std::filesystem::path& file) {
  return file.has_filename() && isOwnFileAt(file.parent_path(), file.filename().string());
}

bool AtomicFile::remove(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

namespace {

// The folder that holds `path`, opened one folder at a time without following a link below the
// deepest of the base folders (the app's own folders, the XDG bases, the home folder) that holds it,
// or below the root for a path in none of them. The base itself is taken as the system gives it, so a
// ~/.local or a ~/.config kept as a link elsewhere (as dotfile managers keep them), or the app's own
// folder kept as a link on another disk, still works. -1 with errno set when it cannot be reached
// (ENOENT: it is not there; ELOOP or ENOTDIR: a link or a file in the place of a folder).
int openFolderNotFollowing(const std::filesystem::path& path) {
  const std::filesystem::path target = path.lexically_normal();
  if (!target.is_absolute() || !target.has_filename()) {
    errno = EINVAL;
    return -1;
  }
  std::filesystem::path start = "/";
  std::vector<std::filesystem::path> bases = Folders::bases();
  if (auto home = Folders::home()) bases.push_back(std::move(*home));
  for (auto& own : Folders::own()) bases.push_back(std::move(own));
  for (const auto& base : bases) {
    const std::filesystem::path normal = base.lexically_normal();
    const std::filesystem::path inside = target.lexically_relative(normal);
    if (!inside.empty() && *inside.begin() != ".." && normal.string().size() > start.string().size()) start = normal;
  }
  // O_PATH: passing through a folder needs only the right to search it, as for a path.
  int fd = ::open(start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  const std::filesystem::path folders = target.parent_path().lexically_relative(start);
  for (const auto& part : folders) {
    if (part.empty() || part == ".") continue;
    const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    ::close(fd);
    if (next < 0) {
      errno = error;
      return -1;
    }
    fd = next;
  }
  return fd;
}

// Removes `path` (and, with `temporaries`, the temporaries of its writes) as removeNotFollowing says.
bool removeReachedNotFollowing(const std::filesystem::path& path, bool temporaries) {
  const int dir = openFolderNotFollowing(path);
  if (dir < 0) return errno == ENOENT;
  const std::string name = path.lexically_normal().filename().string();
  bool complete = ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
  const int error = errno;
  if (temporaries)
    removeTemporariesAt(
        dir, [&](std::string_view n) { return isTemporaryName(n, name); }, std::chrono::seconds(0), &complete);
  ::close(dir);
  errno = error;
  return complete;
}

}  // namespace

bool AtomicFile::refusedOnTheWay(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return false;
  const int dir = openFolderNotFollowing(absolute);
  if (dir >= 0) {
    ::close(dir);
    return false;
  }
  return errno == ELOOP || errno == ENOTDIR;
}

bool AtomicFile::leftBehind(const std::filesystem::path& target) {
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) return true;
  if (errno != ENOENT && errno != ENOTDIR) return true;  // there, as far as anyone can tell
  if (!target.has_filename()) return false;
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno != ENOENT && errno != ENOTDIR;  // a folder that cannot be listed may hold some
  DIR* stream = ::fdopendir(fd);
  if (!stream) {
    ::close(fd);
    return true;
  }
  const std::string name = target.filename().string();
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(stream)) {
    if (isTemporaryName(entry->d_name, name)) names.emplace_back(entry->d_name);
    errno = 0;
  }
  bool found = errno != 0;
  for (const auto& temporary : names)
    if (::fstatat(fd, temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) found = true;
  ::closedir(stream);
  return found;
}

bool AtomicFile::removeNotFollowing(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return !ec && removeReachedNotFollowing(absolute, false);
}

bool AtomicFile::removeWithTemporaries(const std::filesystem::path& target) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(target, ec);
  return !ec && target.has_filename() && removeReachedNotFollowing(absolute, true);
}

}  // namespace wendlow
