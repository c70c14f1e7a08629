// Reads of files the app does not own: only a regular file is read, and nothing is waited for.

#include "WendlowKit/Platform/OutsideFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "FifoWatch.h"
#include "ScratchFolders.h"
#include "WendlowKit/Clock/Clock.h"
#include "WendlowKit/Feedback/Feedback.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"
#include "WendlowKit/SignIn/SpeechHandoff.h"
#include "WendlowKit/Update/AppInfo.h"

namespace wendlow {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolders;

// A regular file, a link to one and a /proc file are read; every other case gives no value and
// leaves errno naming why. The limit is inclusive: the 2048-byte file fails with a limit of 2047
// and is read with a limit of 2048.
TEST(OutsideFile, OnlyARegularFileIsRead) {
  ScratchFolders home;
  const fs::path file = home.root() / "user-dirs.dirs", folder = home.root() / "folder";
  ASSERT_TRUE(AtomicFile::write(file, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"));
  fs::create_directories(folder);
  fs::create_symlink(file, home.root() / "link");
  ASSERT_TRUE(AtomicFile::write(home.root() / "large", std::string(2048, 'x')));

  EXPECT_EQ(OutsideFile::read(file), "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
  // By default the link is followed, so it reads the same bytes as its target; only noFollow
  // refuses it, with ELOOP below.
  EXPECT_EQ(OutsideFile::read(home.root() / "link"), OutsideFile::read(file));
  // A file of the kernel's tells no size, and is read whole all the same.
  const auto stat = OutsideFile::read("/proc/self/stat");
  ASSERT_TRUE(stat);
  EXPECT_TRUE(stat->starts_with(std::to_string(::getpid()) + " ("));

  struct Case {
    const char* name;
    fs::path path;
    OutsideFile::Options options;
    int error;
  };
  // The folder and /dev/null both give EINVAL: any path that is not a regular file is refused with
  // that code.
  for (const Case& c : {Case{"missing", home.root() / "missing", {}, ENOENT}, Case{"a folder", folder, {}, EINVAL},
                        Case{"a device", "/dev/null", {}, EINVAL},
                        Case{"larger than the limit", home.root() / "large", {.limit = 2047}, EFBIG},
                        Case{"a link, not followed", home.root() / "link", {.noFollow = true}, ELOOP}}) {
    SCOPED_TRACE(c.name);
    // errno is cleared first and copied right after the call, so the check sees the error this
    // read set rather than one left over or changed by the EXPECT macros.
    errno = 0;
    const bool read = OutsideFile::read(c.path, c.options).has_value();
    const int error = errno;
    EXPECT_FALSE(read);
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(OutsideFile::read(home.root() / "large", {.limit = 2048})->size(), 2048u);
}

// A FIFO (with no writer, so that an open for reading would wait for one) at any file of others that
// the kit reads gives what no file gives, at once.
TEST(OutsideFile, AFifoAtAFileOfOthersIsNeverWaitedFor) {
  // Each case puts a FIFO at a path that another part of the kit reads, and check calls that
  // reader. The reader must give the answer it gives when no usable file is there, such as "UTC"
  // for the zone or a non-empty device label.
  struct Case {
    const char* name;
    fs::path fifo;  // below the scratch home
    std::function<void(const fs::path& root, const fs::path& fifo)> check;
  };
  const Case cases[] = {
      {"the desktop's user-dirs.dirs", "config/user-dirs.dirs",
       [](const fs::path& root, const fs::path&) {
         EXPECT_EQ(Folders::userDir("XDG_PICTURES_DIR", "Pictures"), root / "Pictures");
       }},
      {"the zone file", "etc/timezone",
       [](const fs::path& root, const fs::path& fifo) {
         TimeZone::Sources sources;
         sources.localtimeLink = (root / "etc" / "localtime").string();
         sources.timezoneFile = fifo.string();
         EXPECT_EQ(TimeZone::resolve(sources).identifier(), "UTC");
       }},
      {"the machine's pretty name", "etc/machine-info",
       [](const fs::path&, const fs::path& fifo) { EXPECT_FALSE(SpeechHandoff::deviceLabel(fifo).empty()); }},
      {"the feedback hub's key", "opt/feedback-hub.conf",
       [](const fs::path&, const fs::path& fifo) { EXPECT_FALSE(Feedback::readHubKeyFile(fifo)); }},
      {"an installed copy's app-info", "opt/Wendlow/app-info",
       [](const fs::path&, const fs::path& fifo) { EXPECT_FALSE(AppInfo::read(fifo.parent_path())); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scratch home per case keeps one case's FIFO from standing at another case's path.
    ScratchFolders home;
    const fs::path fifo = home.root() / c.fifo;
    testing::FifoWatch watch(fifo);
    ASSERT_TRUE(watch.made());
    c.check(home.root(), fifo);
    errno = 0;
    // The FIFO is also read directly: like a folder or a device, it must be refused with EINVAL.
    const bool read = OutsideFile::read(fifo).has_value();
    const int error = errno;
    EXPECT_FALSE(read);
    EXPECT_EQ(error, EINVAL);
    EXPECT_TRUE(watch.stop()) << "the read waited for the FIFO";
  }
}

}  // namespace
}  // namespace wendlow
