#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

#include "Wendlow/System/TouchReady.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {
namespace {

TEST(LongPress, EightPointsOfSlopAndOneVerdict) {
  LongPress f;
  f.press({100, 100});
  EXPECT_TRUE(f.move({105.6, 105.6}));  // 7.9 points: still a press
  EXPECT_TRUE(f.timerFired());
  EXPECT_TRUE(f.fired);
  EXPECT_FALSE(f.timerFired());  // fires once

  LongPress drag;
  drag.press({0, 0});
  EXPECT_TRUE(drag.move({8, 0}));
  EXPECT_FALSE(drag.move({8.1, 0}));  // more than 8 points: a drag
  EXPECT_FALSE(drag.move({0, 0}));    // coming back does not make it a press again
  EXPECT_FALSE(drag.timerFired());
}

TEST(TouchLog, ThrottlesScrollAndDragAndStartsOverAboveTheCap) {
  QTemporaryDir dir;
  std::string path = dir.path().toStdString() + "/Wendlow/touch.log";
  auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
  {
    TouchLog log(path, [&] { return t; });
    log.log("touch.scroll view=List");
    log.log("touch.scroll view=List");  // dropped: under a second
    log.log("touch.drag view=Button");  // its own kind
    log.log("touch.tap view=Button");
    log.log("touch.tap view=Button");  // other kinds are never dropped
    t += std::chrono::milliseconds(1000);
    log.log("touch.scroll view=List");
    log.flush();
  }
  EXPECT_EQ(AtomicFile::read(path),
            "2027-01-15T08:00:00Z touch.scroll view=List\n"
            "2027-01-15T08:00:00Z touch.drag view=Button\n"
            "2027-01-15T08:00:00Z touch.tap view=Button\n"
            "2027-01-15T08:00:00Z touch.tap view=Button\n"
            "2027-01-15T08:00:01Z touch.scroll view=List\n");
  for (std::size_t size : {std::size_t(512000), std::size_t(512001)}) {
    AtomicFile::write(path, std::string(size, 'x'));
    TouchLog log(path, [&] { return t; });
    log.log("touch.tap view=X");
    log.flush();
    EXPECT_EQ(std::filesystem::file_size(path), size == 512000 ? 512000u + 38u : 38u) << size;
  }
  EXPECT_EQ(TouchLog::cleanName("Wend low!/../Ünï_-x"), "WendlowÜnï_-x");
}

}  // namespace
}  // namespace wendlow
