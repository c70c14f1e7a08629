/*
 * Watches screenshot folders through inotify and calls onScreenshot when a new picture seems to be
 * a capture of the app. start() adds a watch for each wanted folder, or for the nearest existing
 * parent of one that is missing. processEvents() drains pending events, re-runs watchWanted when a
 * folder appears or goes away, and passes new file paths to handleAdded, which applies the
 * activation, type, age and throttle rules. folders_ maps every watch descriptor to its folder,
 * while watched_ lists only the wanted folders actually watched, so files landing in a parent that
 * is only waited on never count.
 */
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
  // Closing the inotify descriptor drops all of its watches with it.
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::filesystem::path> FeedbackScreenshotWatcher::screenshotFolders(
    const std::optional<std::filesystem::path>& extra) {
  std::vector<std::filesystem::path> out;
  if (auto pictures = picturesFolder()) {
    out.push_back(*pictures);
    out.push_back(*pictures / "Screenshots");
  }
  // An extra folder counts only when absolute, and is stored lexically normalized.
  if (extra && extra->is_absolute()) out.push_back(extra->lexically_normal());
  return out;
}

bool FeedbackScreenshotWatcher::start(const std::vector<std::filesystem::path>& folders) {
  // A second start keeps the first watches and ignores the new folder list.
  if (fd_ >= 0) return true;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  wanted_ = folders;
  // No found list here, so files already present at start are not treated as new.
  watchWanted(nullptr);
  return true;
}

void FeedbackScreenshotWatcher::watchWanted(std::vector<std::filesystem::path>* found) {
  // One mask for every watch: a folder can be both watched and the parent of one waited on, and a
  // second inotify_add_watch on it replaces the first one's mask.
  constexpr std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ONLYDIR;
  for (const auto& folder : wanted_) {
    if (std::find(watched_.begin(), watched_.end(), folder) != watched_.end()) continue;
    int wd = ::inotify_add_watch(fd_, folder.c_str(), mask);
    if (wd >= 0) {
      folders_[wd] = folder;
      watched_.push_back(folder);
      if (!found) continue;
      // Created since the launch: a picture may have landed before the watch did.
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.' && entry.is_regular_file(ec)) found->push_back(entry.path());
      }
      continue;
    }
    // Not there yet: wait for it on the nearest parent that exists.
    for (auto parent = folder.parent_path(); !parent.empty(); parent = parent.parent_path()) {
      int parentWd = ::inotify_add_watch(fd_, parent.c_str(), mask);
      if (parentWd >= 0) {
        // emplace leaves an existing entry for the same descriptor untouched.
        folders_.emplace(parentWd, parent);
        break;
      }
      // Stops after trying the root, so a path with no existing ancestor ends the climb.
      if (parent == parent.root_path()) break;
    }
  }
}

void FeedbackScreenshotWatcher::processEvents() {
  if (fd_ < 0) return;
  std::vector<std::filesystem::path> added;
  bool foldersChanged = false;
  // Aligned for inotify_event so that records can be read in place from the buffer.
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // The descriptor is non-blocking, so a read with nothing pending fails and ends the drain.
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Each record is the fixed header plus len bytes of name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      if (event->mask & IN_IGNORED) {  // the folder went away: wait for it again
        // Setting foldersChanged makes watchWanted wait for this folder again, through its parent,
        // after the drain.
        watched_.erase(std::remove(watched_.begin(), watched_.end(), folder->second), watched_.end());
        folders_.erase(folder);
        foldersChanged = true;
        continue;
      }
      // A new subfolder may be a wanted folder appearing under a waited-on parent. It is
      // re-checked after the drain rather than counted as a file.
      if (event->mask & IN_ISDIR) {
        foldersChanged = foldersChanged || (event->mask & (IN_CREATE | IN_MOVED_TO));
        continue;
      }
      if (event->len == 0 || !(event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) continue;
      // Skips files that land in a parent that is only waited on.
      if (std::find(watched_.begin(), watched_.end(), folder->second) == watched_.end()) continue;
      std::string name(event->name);
      if (name.empty() || name[0] == '.') continue;  // temporary files of the capture tool
      added.push_back(folder->second / name);
    }
  }
  // Watches are redone after the whole batch, and a folder that just appeared adds its existing
  // files to this batch.
  if (foldersChanged) watchWanted(&added);
  if (!added.empty()) handleAdded(added);
}

bool FeedbackScreenshotWatcher::isScreenRecording(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  // Lower-cased, so ".MP4" matches too.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::vector<std::string> movies = {".mp4", ".webm", ".mkv", ".mov", ".avi", ".ogv", ".m4v"};
  return std::find(movies.begin(), movies.end(), ext) != movies.end();
}

bool FeedbackScreenshotWatcher::aimedAtApp() const {
  // An unset hook counts as inactive.
  if (isAppActive && isAppActive()) return true;
  // A capture tool takes the activation first: a picture landing soon after still shows the app.
  auto lost = deactivatedAt ? deactivatedAt() : std::nullopt;
  if (!lost) return false;
  double since = std::chrono::duration<double>(now() - *lost).count();
  // E.g. a loss 2.5 s ago counts; one 3.5 s ago, or one stamped in the future, does not.
  return since >= 0 && since <= captureToolGraceSeconds;
}

void FeedbackScreenshotWatcher::handleAdded(const std::vector<std::filesystem::path>& files) {
  // Checked once per batch, before any file's time is read.
  if (!aimedAtApp()) return;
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
    // Ages from −2 to 15 seconds count: a file written 5 s ago fires, while one 20 s old or dated
    // 3 s ahead does not. The first matching file fires and ends the batch.
    if (age >= newestAgeSeconds && age <= oldestAgeSeconds) {
      fire();
      return;
    }
  }
}

void FeedbackScreenshotWatcher::fire() {
  Instant current = now();
  // Within 4 s of the last fire nothing happens and lastFired_ stays put, so the window runs from
  // the last fire that went through.
  if (lastFired_ && std::chrono::duration<double>(current - *lastFired_).count() <= fireThrottleSeconds) return;
  lastFired_ = current;
  if (onScreenshot) onScreenshot();
}

}  // namespace wendlow
