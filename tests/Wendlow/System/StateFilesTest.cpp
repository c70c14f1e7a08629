#include <gtest/gtest.h>

#include "../../WendlowKit/Platform/ScratchFolders.h"
#include "Wendlow/System/TouchReady.h"

namespace wendlow {
namespace {

using testing::modeOf;

// The state folder and the touch log are as private as the app's other folders and files.
TEST(TouchLog, ItsFolderAndFileArePrivate) {
  testing::ScratchFolders home;
  std::filesystem::path state = home.root() / "state";
  std::string path = (state / "Wendlow" / "touch.log").string();
  {
    TouchLog log(path);
    log.log("touch.tap view=X");
    log.flush();
  }
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(state / "Wendlow"), 0700u);
  EXPECT_EQ(modeOf(state), 0700u);
}

}  // namespace
}  // namespace wendlow
