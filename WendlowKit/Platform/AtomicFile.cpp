#include "WendlowKit/Platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <string_view>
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

// "." + target + "." + the six characters mkostemp puts in place of "XXXXXX".
bool isTemporaryName(std::string_view name, std::string_view target) {
  if (name.size() < 9 || name.front() != '.' || name[name.size() - 7] != '.') return false;
  std::string_view middle = name.substr(1, name.size() - 8);
  if (middle.empty() || (!target.empty() && middle != target)) return false;
  for (char c : name.substr(name.size() - 6))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Removes the regular files in `dir` named as temporaries (of `target`, or of any file when it is
// empty) and last changed at least `olderThan` ago. With `complete`: set false when the folder is
// there but cannot be listed whole, or such a file could not be removed.
std::size_t removeTemporariesIn(const std::filesystem::path& dir, std::string_view target,
                                std::chrono::seconds olderThan, bool* complete = nullptr) {
  auto incomplete = [&] {
    if (complete) *complete = false;
  };
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  if (ec) {
    if (ec != std::errc::no_such_file_or_directory) incomplete();
    return 0;
  }
  const auto now = std::filesystem::file_time_type::clock::now();
  std::size_t removed = 0;
  for (; it != end; it.increment(ec)) {
    if (ec) {
      incomplete();
      break;
    }
    const std::string name = it->path().filename().string();
    if (!isTemporaryName(name, target)) continue;
    std::error_code statError;
    if (!it->is_regular_file(statError) || it->is_symlink(statError)) continue;
    auto changed = std::filesystem::last_write_time(it->path(), statError);
    if (statError || now - changed < olderThan) continue;
    if (::unlink(it->path().c_str()) == 0)
      ++removed;
    else if (errno != ENOENT)
      incomplete();
  }
  return removed;
}

// Once per folder and process: the stale temporaries of writes that did not finish.
void sweepOnce(const std::filesystem::path& dir) {
  // Never destroyed: writer threads that outlive main (the diagnostic log's) still come through here
  // while the process's statics are torn down.
  static auto* mutex = new std::mutex;
  static auto* swept = new std::set<std::string>;
  {
    std::lock_guard lock(*mutex);
    if (!swept->insert(dir.lexically_normal().string()).second) return;
  }
  AtomicFile::removeStaleTemporaries(dir);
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
  sweepOnce(dir);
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
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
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

std::optional<std::string> AtomicFile::read(const std::filesystem::path& path) {
  sweepOnce(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size));  // one copy
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

AtomicFile::ReadResult AtomicFile::readFile(const std::filesystem::path& path) {
  sweepOnce(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {errno == ENOENT ? ReadStatus::missing : ReadStatus::unreadable, {}};
  std::string out;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return {ReadStatus::unreadable, {}};
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return {ReadStatus::ok, std::move(out)};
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
  return removeTemporariesIn(dir.empty() ? "." : dir, target.filename().string(), olderThan);
}

std::size_t AtomicFile::removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::seconds olderThan) {
  return removeTemporariesIn(folder, {}, olderThan);
}

bool AtomicFile::remove(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool AtomicFile::removeWithTemporaries(const std::filesystem::path& target) {
  if (!target.has_filename()) return false;
  bool complete = remove(target);
  const std::filesystem::path dir = target.parent_path();
  removeTemporariesIn(dir.empty() ? "." : dir, target.filename().string(), std::chrono::seconds(0), &complete);
  return complete;
}

}  // namespace wendlow
