#include <gtest/gtest.h>
#include <poll.h>

#include <fstream>

#include "../Platform/ScratchFolders.h"
#include "WendlowKit/Feedback/FeedbackScreenshotWatcher.h"

namespace wendlow {
namespace {

using namespace std::chrono_literals;

// A real folder under inotify; the clock is injected, the file times are set to match it.
class ScreenshotWatcherTest : public ::testing::Test {
 protected:
  testing::ScratchFolders home;
  std::filesystem::path shots = home.root() / "Pictures" / "Screenshots";
  std::filesystem::path elsewhere = home.root() / "Elsewhere";
  Instant clock = std::chrono::system_clock::now();
  bool active = true;
  int fired = 0;
  FeedbackScreenshotWatcher watcher;

  void SetUp() override {
    std::filesystem::create_directories(shots);
    std::filesystem::create_directories(elsewhere);
    watcher.now = [this] { return clock; };
    watcher.isAppActive = [this] { return active; };
    watcher.onScreenshot = [this] { ++fired; };
    ASSERT_TRUE(watcher.start(FeedbackScreenshotWatcher::screenshotFolders(std::nullopt)));
    ASSERT_EQ(watcher.watched().size(), 2u) << "Pictures and its Screenshots folder";
  }

  /// Writes a file whose time is `age` before the injected now, then lets the watcher read its events.
  void capture(const std::filesystem::path& folder, const std::string& name, std::chrono::milliseconds age,
               int waitMs = 2000) {
    std::ofstream(folder / name) << "png";
    auto fileNow = std::filesystem::file_time_type::clock::now();
    auto offset = std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
        std::chrono::system_clock::now() - clock + age);
    std::filesystem::last_write_time(folder / name, fileNow - offset);
    pollfd p{watcher.fd(), POLLIN, 0};
    ::poll(&p, 1, waitMs);  // the event is there at once; the time-out only guards a broken watch
    watcher.processEvents();
  }
};

TEST_F(ScreenshotWatcherTest, TheAgeWindowDecides) {
  struct Case {
    std::chrono::milliseconds age;
    int fires;
  };
  std::vector<Case> cases = {{1s, 1}, {15s - 200ms, 1}, {16s, 0}, {-1s, 1}, {-3s, 0}};
  int i = 0;
  for (auto c : cases) {
    fired = 0;
    clock += 10s;  // clear of the throttle
    capture(shots, "shot" + std::to_string(i++) + ".png", c.age);
    EXPECT_EQ(fired, c.fires) << "age " << c.age.count() << " ms";
  }
}

TEST_F(ScreenshotWatcherTest, ThrottledToOneOfferPerFourSeconds) {
  capture(shots, "a.png", 0s);
  clock += 3s;
  capture(shots, "b.png", 0s);
  EXPECT_EQ(fired, 1);
  clock += 2s;  // 5 seconds after the first
  capture(shots, "c.png", 0s);
  EXPECT_EQ(fired, 2);
}

TEST_F(ScreenshotWatcherTest, OnlyPicturesOfTheActiveAppInWatchedFolders) {
  capture(shots, "recording.webm", 0s);
  EXPECT_EQ(fired, 0) << "a screen recording";
  capture(elsewhere, "other.png", 0s, 100);  // no event is expected
  EXPECT_EQ(fired, 0) << "another folder";
  capture(shots, ".tmp-shot.png", 0s);
  EXPECT_EQ(fired, 0) << "a capture tool's temporary file";
  active = false;
  capture(shots, "inactive.png", 0s);
  EXPECT_EQ(fired, 0) << "the app was not active";
  active = true;
  capture(home.root() / "Pictures", "pictures.png", 0s);
  EXPECT_EQ(fired, 1);
}

// A capture tool takes the activation before the picture lands: within 3 s that still counts.
TEST_F(ScreenshotWatcherTest, ACaptureJustAfterTheAppLostActivationCounts) {
  struct Case {
    const char* why;
    std::optional<std::chrono::milliseconds> lostAgo;
    int fires;
  } cases[] = {
      {"lost 2 s before", 2s, 1},
      {"lost 3 s before", 3s, 1},
      {"lost 3.5 s before", 3500ms, 0},
      {"inactive since before the watch knew", std::nullopt, 0},
  };
  active = false;
  std::optional<Instant> lost;
  watcher.deactivatedAt = [&] { return lost; };
  int i = 0;
  for (const auto& c : cases) {
    fired = 0;
    clock += 10s;  // clear of the throttle
    lost = c.lostAgo ? std::optional<Instant>(clock - *c.lostAgo) : std::nullopt;
    capture(shots, "tool" + std::to_string(i++) + ".png", 0s);
    EXPECT_EQ(fired, c.fires) << c.why;
  }
}

// A new account has no screenshot folder until the first capture creates it.
TEST(ScreenshotWatcherFolders, FoldersCreatedAfterTheStartAreWatched) {
  testing::ScratchFolders home;
  const auto pictures = home.root() / "Pictures";
  const auto shots = pictures / "Screenshots";
  FeedbackScreenshotWatcher watcher;
  Instant clock = std::chrono::system_clock::now();
  int fired = 0;
  watcher.now = [&] { return clock; };
  watcher.isAppActive = [] { return true; };
  watcher.onScreenshot = [&] { ++fired; };
  ASSERT_TRUE(watcher.start({pictures, shots}));
  EXPECT_TRUE(watcher.watched().empty());
  auto settle = [&] {
    pollfd p{watcher.fd(), POLLIN, 0};
    ::poll(&p, 1, 2000);  // the event is there at once; the time-out only guards a broken watch
    watcher.processEvents();
  };

  // The folders and the first picture all land before the watcher reads its events.
  std::filesystem::create_directories(shots);
  std::ofstream(shots / "Screenshot from 2026-03-05.png") << "png";
  settle();
  EXPECT_EQ(watcher.watched(), (std::vector<std::filesystem::path>{pictures, shots}));
  EXPECT_EQ(fired, 1) << "the picture written before the folder was watched";
  clock += 10s;  // clear of the throttle, the picture's time still within 15 s
  std::ofstream(shots / "second.png") << "png";
  settle();
  EXPECT_EQ(fired, 2) << "a later picture in the new folder";

  // Removed and made again, one level at a time: watched again.
  std::filesystem::remove_all(shots);
  settle();
  EXPECT_EQ(watcher.watched(), (std::vector<std::filesystem::path>{pictures}));
  std::filesystem::create_directory(shots);
  settle();
  EXPECT_EQ(watcher.watched(), (std::vector<std::filesystem::path>{pictures, shots}));
  clock = std::chrono::system_clock::now() + 20s;  // clear of the throttle
  std::ofstream(shots / "third.png") << "png";
  std::filesystem::last_write_time(shots / "third.png", std::filesystem::file_time_type::clock::now() + 20s);
  settle();
  EXPECT_EQ(fired, 3);
}

TEST(ScreenshotFolders, UserDirsAndTheNamedFolder) {
  testing::ScratchFolders home;
  std::filesystem::create_directories(home.root() / "config");
  std::ofstream(home.root() / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  auto folders = FeedbackScreenshotWatcher::screenshotFolders(std::filesystem::path("/srv/shots/"));
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0], home.root() / "Bilder");
  EXPECT_EQ(folders[1], home.root() / "Bilder" / "Screenshots");
  EXPECT_EQ(folders[2], std::filesystem::path("/srv/shots/"));
  EXPECT_EQ(FeedbackScreenshotWatcher::screenshotFolders(std::filesystem::path("relative")).size(), 2u);
}

}  // namespace
}  // namespace wendlow
