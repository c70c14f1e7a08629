/*
 * Creates and cleans the private staging area where a download waits. root makes or checks the
 * per-user Updates folder. DownloadFile::create and fresh each first delete this user's leftovers
 * matching their own name pattern, then make a uniquely named file or folder from a mkstemp-style
 * template. lstat is used throughout, so a symbolic link is never taken for a folder or a file.
 * After extraction, stagedApp picks the unpacked app out of a download's folder.
 */
#include "WendlowKit/Update/UpdateStaging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "WendlowKit/Update/AppInfo.h"
#include "WendlowKit/Update/UpdateRules.h"

namespace fs = std::filesystem;

namespace wendlow::UpdateStaging {
namespace {

// Stores the reason when the caller asked for one and returns none, so each refusal in root and
// fresh takes one line.
std::optional<fs::path> refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return std::nullopt;
}

bool isOurFolder(const fs::path& path) {
  struct stat st {};
  // Uses lstat, so a link to a folder does not count as ours; the owner must be the effective
  // user.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

std::optional<fs::path> root(const fs::path& caches, std::string* why) {
  fs::path dir = caches / "Updates";
  // EEXIST is accepted here; whatever exists is then checked with lstat, so a link or a file named
  // Updates is refused.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return refuse(why, "cannot create the staging folder");
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return refuse(why, "cannot read the staging folder");
  if (!S_ISDIR(st.st_mode)) return refuse(why, "the staging folder is not a folder");
  if (st.st_uid != ::geteuid()) return refuse(why, "the staging folder belongs to another user");
  // Any group or other permission bit is closed with chmod; only a failing chmod refuses.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return refuse(why, "the staging folder is open to other users");
  return dir;
}

std::optional<std::string> folderPrefix(std::string_view appKey, std::string_view version, std::int64_t build) {
  if (!UpdateRules::isPlainSuiteName(appKey) || !UpdateRules::isPlainVersion(version)) return std::nullopt;
  // Example: key "app", version "1.2" and build 7 give "VQUpdate-app-1.2-7-"; the key and version
  // passed the checks above, so neither holds a slash.
  return "VQUpdate-" + std::string(appKey) + "-" + std::string(version) + "-" + std::to_string(build) + "-";
}

std::optional<fs::path> fresh(const fs::path& rootDir, std::string_view appKey, std::string_view version,
                              std::int64_t build, std::string* why) {
  auto prefix = folderPrefix(appKey, version, build);
  if (!prefix) return refuse(why, "the feed entry has no plain version");
  std::error_code ec;
  // An unreadable directory ends the scan quietly, and the folder is still created below.
  for (fs::directory_iterator it(rootDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The prefix plus exactly six characters matches the names mkdtemp makes below; a folder of
    // another user, or a link, is left alone.
    if (name.rfind(*prefix, 0) == 0 && name.size() == prefix->size() + 6 && isOurFolder(it->path()))
      removeTree(it->path());
  }
  std::string pattern = (rootDir / (*prefix + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp replaces XXXXXX in the buffer and creates the folder with mode 0700; the buffer then
  // holds the final name.
  if (!::mkdtemp(buffer.data())) return refuse(why, "cannot create a staging folder");
  return fs::path(buffer.data());
}

std::optional<DownloadFile> DownloadFile::create(const fs::path& rootDir, std::string* why) {
  constexpr std::string_view prefix = "download-";
  std::error_code ec;
  for (fs::directory_iterator it(rootDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    struct stat st {};
    // Only regular files of ours named "download-" plus six characters are removed; these are the
    // leftovers of an earlier run.
    if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 6 && ::lstat(it->path().c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      ::unlink(it->path().c_str());
  }
  std::string pattern = (rootDir / (std::string(prefix) + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkostemp(buffer.data(), O_CLOEXEC);  // 0600, created exclusively
  if (fd < 0) {
    if (why) *why = "cannot create the download file in the staging folder";
    return std::nullopt;
  }
  return DownloadFile(fd, fs::path(buffer.data()));
}

// The moved-from object gets fd -1, so its destructor neither closes nor unlinks the file this
// object now owns.
DownloadFile::DownloadFile(DownloadFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_) {}

DownloadFile::~DownloadFile() {
  // An object with fd -1 (moved from) owns nothing.
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(path_.c_str());
}

bool DownloadFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    // An interrupted write is retried; a partial write loops on the rest, and size_ counts only
    // the bytes written.
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as an error rather than being retried, so the loop cannot spin.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    size_ += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool removeTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);  // removes links themselves, never what they point to
  struct stat st {};
  // Success is judged by the path being gone, not by remove_all's error code.
  return ::lstat(path.c_str(), &st) != 0;
}

std::optional<fs::path> stagedApp(const fs::path& folder) {
  std::vector<fs::path> candidates;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    // lstat keeps links out; a folder counts only when AppInfo::read accepts it.
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && AppInfo::read(it->path()))
      candidates.push_back(it->path());
  }
  if (candidates.empty()) return std::nullopt;
  // When there are several candidates, the smallest path in std::filesystem::path order wins, so
  // the choice is stable.
  return *std::min_element(candidates.begin(), candidates.end());
}

}  // namespace wendlow::UpdateStaging
