#pragma once
// Where downloaded builds wait: a private folder "Updates" under the app's cache folder
// ($XDG_CACHE_HOME/Wendlow/Updates), mode 0700, owned by the user and never a link, holding one
// fresh mkdtemp folder per download ("VQUpdate-<appKey>-<version>-<build>-XXXXXX"). Never the
// shared temporary folder. Folder names are built from validated values only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace wendlow::UpdateStaging {

/// The staging root under `caches`, created 0700 when missing; none (with the reason) when it is
/// a link, not a folder, not ours, or open to others and cannot be closed.
std::optional<std::filesystem::path> root(const std::filesystem::path& caches, std::string* why = nullptr);

/// The name prefix of a download's folder; none when the key or version is not plain.
std::optional<std::string> folderPrefix(std::string_view appKey, std::string_view version, std::int64_t build);

/// Removes earlier folders of the same download under `root` (ours only), then makes a fresh one.
std::optional<std::filesystem::path> fresh(const std::filesystem::path& root, std::string_view appKey,
                                           std::string_view version, std::int64_t build, std::string* why = nullptr);

/// A download being written: a fresh file "download-XXXXXX" in `root`, mode 0600, created
/// exclusively; the file goes when this object does. Earlier download files of ours left in `root`
/// (a run that ended mid-download) are removed first.
class DownloadFile {
 public:
  static std::optional<DownloadFile> create(const std::filesystem::path& root, std::string* why = nullptr);
  DownloadFile(DownloadFile&& other) noexcept;
  DownloadFile& operator=(DownloadFile&&) = delete;
  DownloadFile(const DownloadFile&) = delete;
  ~DownloadFile();
  const std::filesystem::path& path() const { return path_; }
  /// Appends bytes; false on a write error.
  bool append(std::string_view bytes);
  std::uint64_t size() const { return size_; }

 private:
  DownloadFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
  std::uint64_t size_ = 0;
};

/// Removes a tree without following links (a link is removed, never its target); true when gone.
bool removeTree(const std::filesystem::path& path);

/// The staged app in a download's folder: the first top-level folder (by name) that holds an app-info file.
std::optional<std::filesystem::path> stagedApp(const std::filesystem::path& folder);

}  // namespace wendlow::UpdateStaging
