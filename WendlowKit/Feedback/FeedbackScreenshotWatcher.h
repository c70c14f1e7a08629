#pragma once
// Notices screenshots of the app: an inotify watch on the desktop's screenshot folders (the XDG
// Pictures folder, its "Screenshots" subfolder and a folder the person names in the settings). A
// folder that does not exist yet (a desktop creates its screenshot folder at the first capture) is
// watched for through its nearest existing parent, and watched itself once it appears; a picture
// already in it by then counts as new. A new file counts when the app is active, or lost activation
// at most 3 seconds before (a capture tool took it), it is not a screen recording, its time is
// between 2 seconds in the future and 15 seconds in the past, and no capture fired in the last 4
// seconds.
//
// The watcher never opens the captured file. The app drives it from its event loop: it watches
// `fd()` for input and calls `processEvents()`.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "WendlowKit/Clock/IsoDate.h"

namespace wendlow {

class FeedbackScreenshotWatcher {
 public:
  static constexpr double oldestAgeSeconds = 15;
  static constexpr double newestAgeSeconds = -2;
  static constexpr double fireThrottleSeconds = 4;
  static constexpr double captureToolGraceSeconds = 3;

  std::function<void()> onScreenshot;
  /// Whether the app counts as active now (it has the focus). Unset: never.
  std::function<bool()> isAppActive;
  /// When the app last lost activation; none while it is active or when it never was.
  std::function<std::optional<Instant>()> deactivatedAt;
  /// The current time (tests inject a clock).
  std::function<Instant()> now = [] { return std::chrono::system_clock::now(); };

  FeedbackScreenshotWatcher() = default;
  ~FeedbackScreenshotWatcher();
  FeedbackScreenshotWatcher(const FeedbackScreenshotWatcher&) = delete;
  FeedbackScreenshotWatcher& operator=(const FeedbackScreenshotWatcher&) = delete;

  /// The desktop's screenshot folders: XDG_PICTURES_DIR (else ~/Pictures), its "Screenshots"
  /// subfolder, and `extra` when given.
  static std::vector<std::filesystem::path> screenshotFolders(const std::optional<std::filesystem::path>& extra);

  /// Starts watching the folders, and the parents of those that do not exist yet; once. False when
  /// inotify is not available.
  bool start(const std::vector<std::filesystem::path>& folders);
  bool started() const { return fd_ >= 0; }
  const std::vector<std::filesystem::path>& watched() const { return watched_; }
  int fd() const { return fd_; }
  /// Reads pending inotify events without blocking and handles the new files among them.
  void processEvents();

  /// A new file in a watched folder, by path: applies the rules and fires at most once per batch.
  void handleAdded(const std::vector<std::filesystem::path>& files);
  /// Whether a capture now counts as aimed at the app.
  bool aimedAtApp() const;
  static bool isScreenRecording(const std::filesystem::path& file);

 private:
  void fire();
  /// Watches each wanted folder that exists and is not watched yet, else its nearest existing
  /// parent; adds the files of folders that appeared to `found`.
  void watchWanted(std::vector<std::filesystem::path>* found);
  int fd_ = -1;
  std::vector<std::filesystem::path> wanted_;
  std::map<int, std::filesystem::path> folders_;  // every watch: the folders and the parents waited on
  std::vector<std::filesystem::path> watched_;    // the screenshot folders watched now
  std::optional<Instant> lastFired_;
};

}  // namespace wendlow
