#include "WendlowKit/Update/UpdateStaging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "WendlowKit/Update/AppInfo.h"
#include "WendlowKit/Update/UpdateRules.h"

namespace fs = std::filesystem;

namespace wendlow::UpdateStaging {
namespace {

std::optional<fs::path> refuse(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return std::nullopt;
}

bool isOurFolder(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

std::optional<fs::path> root(const fs::path& caches, std::string* why) {
  fs::path dir = caches / "Updates";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return refuse(why, "cannot create the staging folder");
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return refuse(why, "cannot read the staging folder");
  if (!S_ISDIR(st.st_mode)) return refuse(why, "the staging folder is not a folder");
  if (st.st_uid != ::geteuid()) return refuse(why, "the staging folder belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return refuse(why, "the staging folder is open to other users");
  return dir;
}

std::optional<std::string> folderPrefix(std::string_view appKey, std::string_view version, std::int64_t build) {
  if (!UpdateRules::isPlainSuiteName(appKey) || !UpdateRules::isPlainVersion(version)) return std::nullopt;
  return "VQUpdate-" + std::string(appKey) + "-" + std::string(version) + "-" + std::to_string(build) + "-";
}

std::optional<fs::path> fresh(const fs::path& rootDir, std::string_view appKey, std::string_view version,
                              std::int64_t build, std::string* why) {
  auto prefix = folderPrefix(appKey, version, build);
  if (!prefix) return refuse(why, "the feed entry has no plain version");
  std::error_code ec;
  for (fs::directory_iterator it(rootDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(*prefix, 0) == 0 && name.size() == prefix->size() + 6 && isOurFolder(it->path()))
      removeTree(it->path());
  }
  std::string pattern = (rootDir / (*prefix + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) return refuse(why, "cannot create a staging folder");
  return fs::path(buffer.data());
}

bool removeTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);  // removes links themselves, never what they point to
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0;
}

std::optional<fs::path> stagedApp(const fs::path& folder) {
  std::vector<fs::path> candidates;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && AppInfo::read(it->path()))
      candidates.push_back(it->path());
  }
  if (candidates.empty()) return std::nullopt;
  return *std::min_element(candidates.begin(), candidates.end());
}

}  // namespace wendlow::UpdateStaging
