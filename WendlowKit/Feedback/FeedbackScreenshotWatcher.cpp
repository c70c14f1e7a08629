#include "WendlowKit/Feedback/FeedbackScreenshotWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "WendlowKit/Platform/Folders.h"

namespace wendlow {
namespace {

std::optional<std::filesystem::path> picturesFolder() { return Folders::userDir("XDG_PICTURES_DIR", "Pictures"); }

}  // namespace

FeedbackScreenshotWatcher::~FeedbackScreenshotWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::filesystem::path> FeedbackScreenshotWatcher::screenshotFolders(
    const std::optional<std::filesystem::path>& extra) {
  std::vector<std::filesystem::path> out;
  if (auto pictures = picturesFolder()) {
    out.push_back(*pictures);
    out.push_back(*pictures / "Screenshots");
  }
  if (extra && extra->is_absolute()) out.push_back(extra->lexically_normal());
  return out;
}

bool FeedbackScreenshotWatcher::start(const std::vector<std::filesystem::path>& folders) {
  if (fd_ >= 0) return true;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  for (const auto& folder : folders) {
    int wd = ::inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
    if (wd < 0) continue;  // a folder that does not exist is not watched
    folders_[wd] = folder;
    watched_.push_back(folder);
  }
  return true;
}

void FeedbackScreenshotWatcher::processEvents() {
  if (fd_ < 0) return;
  std::vector<std::filesystem::path> added;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      std::string name(event->name);
      if (name.empty() || name[0] == '.') continue;  // temporary files of the capture tool
      added.push_back(folder->second / name);
    }
  }
  if (!added.empty()) handleAdded(added);
}

bool FeedbackScreenshotWatcher::isScreenRecording(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::vector<std::string> movies = {".mp4", ".webm", ".mkv", ".mov", ".avi", ".ogv", ".m4v"};
  return std::find(movies.begin(), movies.end(), ext) != movies.end();
}

void FeedbackScreenshotWatcher::handleAdded(const std::vector<std::filesystem::path>& files) {
  if (!isAppActive || !isAppActive()) return;
  Instant current = now();
  for (const auto& file : files) {
    if (isScreenRecording(file)) continue;
    std::error_code ec;
    auto written = std::filesystem::last_write_time(file, ec);
    if (ec) continue;
    // The file's time on the system clock, compared with the injected now.
    auto sinceWrite = std::filesystem::file_time_type::clock::now() - written;
    Instant created =
        std::chrono::system_clock::now() - std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceWrite);
    double age = std::chrono::duration<double>(current - created).count();
    if (age >= newestAgeSeconds && age <= oldestAgeSeconds) {
      fire();
      return;
    }
  }
}

void FeedbackScreenshotWatcher::fire() {
  Instant current = now();
  if (lastFired_ && std::chrono::duration<double>(current - *lastFired_).count() <= fireThrottleSeconds) return;
  lastFired_ = current;
  if (onScreenshot) onScreenshot();
}

}  // namespace wendlow
