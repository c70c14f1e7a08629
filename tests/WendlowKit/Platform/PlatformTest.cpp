#include <grp.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "FifoWatch.h"
#include "FileSizeLimit.h"
#include "ScratchFolders.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/SignOutMark.h"
#include "WendlowKit/AppSupport/VezuZevurRows.h"
#include "WendlowKit/Coding/JsonObject.h"
#include "WendlowKit/Feedback/FeedbackReport.h"
#include "WendlowKit/Glance/GlanceStore.h"
#include "WendlowKit/Glance/UpNext.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/DefaultsStore.h"
#include "WendlowKit/Platform/Folders.h"
#include "WendlowKit/Platform/LogText.h"
#include "WendlowKit/Platform/UrlOpener.h"

namespace wendlow {
namespace {

using testing::modeOf;
using testing::ScratchFolders;
namespace fs = std::filesystem;

TEST(Folders, FollowTheXdgVariablesAndArePrivate) {
  ScratchFolders home;
  auto support = Folders::applicationSupport();
  auto caches = Folders::caches();
  auto group = Folders::appGroup();
  ASSERT_TRUE(support && caches && group);
  EXPECT_EQ(*support, home.root() / "data" / "Wendlow");
  EXPECT_EQ(*caches, home.root() / "cache" / "Wendlow");
  EXPECT_EQ(*group, home.root() / "data" / "group.com.halvornstudios.wendlow");
  for (const auto& dir : {*support, *caches, *group, home.root() / "data"}) EXPECT_EQ(modeOf(dir), 0700u) << dir;
}

TEST(Folders, RelativeOrMissingXdgVariableFallsBackToHome) {
  ScratchFolders home;
  home.set("XDG_DATA_HOME", "relative/data");
  home.unset("XDG_CACHE_HOME");
  EXPECT_EQ(Folders::applicationSupport(), home.root() / ".local/share/Wendlow");
  EXPECT_EQ(Folders::caches(), home.root() / ".cache/Wendlow");
}

TEST(Folders, NoUsableFolderGivesNone) {
  ScratchFolders home;
  fs::create_directories(home.root() / "data");
  AtomicFile::write(home.root() / "data" / "Wendlow", "a file where the folder should be");
  EXPECT_FALSE(Folders::applicationSupport());
}

TEST(AtomicFile, ReplacesWholeFilesPrivately) {
  ScratchFolders home;
  fs::path file = home.root() / "new" / "folder" / "state.json";
  ASSERT_TRUE(AtomicFile::write(file, "first"));
  ASSERT_TRUE(AtomicFile::write(file, "second, longer"));
  EXPECT_EQ(AtomicFile::read(file), "second, longer");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
  std::vector<fs::path> entries(fs::directory_iterator(file.parent_path()), fs::directory_iterator());
  EXPECT_EQ(entries.size(), 1u) << "no temporary file is left behind";
  EXPECT_FALSE(AtomicFile::read(home.root() / "missing"));
  EXPECT_TRUE(AtomicFile::remove(home.root() / "missing"));
  EXPECT_TRUE(AtomicFile::remove(file));
  EXPECT_FALSE(fs::exists(file));
}

TEST(AtomicFile, AppendsToAPrivateFileAndNeverThroughALink) {
  ScratchFolders home;
  fs::path file = home.root() / "state" / "Wendlow" / "touch.log";
  ASSERT_TRUE(AtomicFile::append(file, "one\n"));
  ASSERT_TRUE(AtomicFile::append(file, "two\n"));
  EXPECT_EQ(AtomicFile::read(file), "one\ntwo\n");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(file.parent_path()), 0700u);
  EXPECT_EQ(modeOf(file.parent_path().parent_path()), 0700u);

  fs::path target = home.root() / "target";
  ASSERT_TRUE(AtomicFile::write(target, "kept"));
  fs::path link = home.root() / "state" / "Wendlow" / "linked.log";
  fs::create_symlink(target, link);
  EXPECT_FALSE(AtomicFile::append(link, "x"));
  EXPECT_EQ(AtomicFile::read(target), "kept");
}

// A removal reaches its file without following a link below the app's own folder: a folder there
// replaced by a link keeps the file in the link's target (with its temporaries), and no later removal
// can succeed; a link at the file itself goes, not its target. The app's own folders, and the base
// folders they are in, are taken as the system gives them: kept as a link elsewhere (on another disk,
// or by a dotfile manager), the app's files there go through the link as they were written through it.
TEST(AtomicFile, ARemovalFollowsALinkAtTheAppsOwnFolderAndNoneBelowIt) {
  struct Case {
    const char* name;
    fs::path link;  // below the scratch home: a link to a folder elsewhere
    fs::path file;  // below the scratch home, through the link
    bool through;
  };
  for (const Case& c : {
           Case{"the support folder", "data/Wendlow", "data/Wendlow/rows.tsv", true},
           Case{"the state folder", "state/Wendlow", "state/Wendlow/wl-signed-out.json", true},
           Case{"the configuration folder", "config/Wendlow", "config/Wendlow/standard.json", true},
           Case{"the caches folder", "cache/Wendlow", "cache/Wendlow/diaglog.txt", true},
           Case{"the app group's container", "data/group.com.halvornstudios.wendlow",
                "data/group.com.halvornstudios.wendlow/glance.json", true},
           Case{"a base folder", "data", "data/Wendlow/rows.tsv", true},
           Case{"a folder below the support folder", "data/Wendlow/Wendlow", "data/Wendlow/Wendlow/rows.tsv", false},
           Case{"a folder deeper down", "data/Wendlow/a/b", "data/Wendlow/a/b/rows.tsv", false},
           Case{"another program's folder in a base", "data/Other", "data/Other/rows.tsv", false},
           Case{"a folder in the home folder", "Documents", "Documents/rows.tsv", false},
       }) {
    SCOPED_TRACE(c.name);
    ScratchFolders home;
    const fs::path elsewhere = home.root() / "elsewhere";
    const fs::path there = elsewhere / c.file.lexically_relative(c.link);
    const fs::path temporary = there.parent_path() / ("." + there.filename().string() + ".Ab12Cd");
    for (const auto& file : {there, temporary}) ASSERT_TRUE(AtomicFile::write(file, "written through the link"));
    fs::create_directories((home.root() / c.link).parent_path());
    fs::create_symlink(elsewhere, home.root() / c.link);
    const fs::path file = home.root() / c.file;
    ASSERT_EQ(AtomicFile::read(file), "written through the link");

    EXPECT_EQ(AtomicFile::refusedOnTheWay(file), !c.through);
    EXPECT_EQ(AtomicFile::removeWithTemporaries(file), c.through);
    EXPECT_EQ(fs::exists(there), !c.through);
    EXPECT_EQ(fs::exists(temporary), !c.through);
    EXPECT_EQ(AtomicFile::leftBehind(file), !c.through) << "only what is still there is left";
    EXPECT_EQ(AtomicFile::removeNotFollowing(file), c.through);
    EXPECT_TRUE(fs::is_symlink(home.root() / c.link)) << "the link itself stays";
  }

  ScratchFolders home;
  const fs::path elsewhere = home.root() / "elsewhere", app = home.root() / "data" / "Wendlow";
  ASSERT_TRUE(AtomicFile::write(elsewhere / "rows.tsv", "theirs"));
  fs::create_directories(app);
  fs::create_symlink(elsewhere / "rows.tsv", app / "rows.tsv");
  EXPECT_TRUE(AtomicFile::removeWithTemporaries(app / "rows.tsv"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(app / "rows.tsv")));
  EXPECT_EQ(AtomicFile::read(elsewhere / "rows.tsv"), "theirs");

  // Files of its own go, with their temporaries; a file whose folder is not there is no error.
  for (const auto& file : {app / "snapshot.json", app / ".snapshot.json.Zz9Yy8"})
    ASSERT_TRUE(AtomicFile::write(file, "own"));
  EXPECT_TRUE(AtomicFile::removeWithTemporaries(app / "snapshot.json"));
  EXPECT_TRUE(fs::is_empty(app));
  EXPECT_TRUE(AtomicFile::removeNotFollowing(app / "missing" / "file.json"));
  EXPECT_FALSE(AtomicFile::refusedOnTheWay(app / "missing" / "file.json"));
}

// What a removal that failed leaves is only what is still there: the file, or a temporary of its
// writes beside it; nothing where neither is, or where its folder is not.
TEST(AtomicFile, WhatIsLeftBehindIsWhatIsStillThere) {
  ScratchFolders home;
  const fs::path dir = home.root() / "data" / "Wendlow";
  ASSERT_TRUE(AtomicFile::write(dir / "rows.tsv", "rows"));
  ASSERT_TRUE(AtomicFile::write(dir / ".snapshot.json.Ab12Cd", "cut short"));
  ASSERT_TRUE(AtomicFile::write(dir / ".other.json.Ab12Cd", "another file's"));
  fs::create_symlink(dir / "missing", dir / "dangling.json");
  EXPECT_TRUE(AtomicFile::leftBehind(dir / "rows.tsv"));
  EXPECT_TRUE(AtomicFile::leftBehind(dir / "snapshot.json"));
  EXPECT_TRUE(AtomicFile::leftBehind(dir / "dangling.json")) << "a link at the path is there";
  EXPECT_FALSE(AtomicFile::leftBehind(dir / "marks.json"));
  EXPECT_FALSE(AtomicFile::leftBehind(dir / "missing" / "marks.json"));
  EXPECT_FALSE(AtomicFile::leftBehind(dir / "rows.tsv" / "marks.json"));
}

// Something at a stored file's path that is no file (a FIFO) is never waited for: reads give nothing,
// an append refuses it, and settings set it aside and start a file of their own.
TEST(AtomicFile, AFifoWhereAFileShouldBeIsNeverWaitedFor) {
  ScratchFolders home;
  std::vector<std::string> reports;
  AtomicFile::setDamageReporter([&](const std::string& line) { reports.push_back(line); });
  {
    const fs::path fifo = home.root() / "snapshot.json";
    testing::FifoWatch watch(fifo);
    ASSERT_TRUE(watch.made());
    EXPECT_EQ(AtomicFile::readFile(fifo).status, AtomicFile::ReadStatus::notAFile);
    EXPECT_FALSE(AtomicFile::read(fifo));
    EXPECT_FALSE(AtomicFile::append(fifo, "line"));
    EXPECT_TRUE(watch.stop()) << "a call waited for the FIFO";
  }
  const fs::path settings = home.root() / "config" / "Wendlow" / "standard.json";
  testing::FifoWatch watch(settings);
  ASSERT_TRUE(watch.made());
  {
    DefaultsStore d(settings);
    EXPECT_FALSE(d.contains("theme"));
    d.setString("theme", "dark");
  }
  EXPECT_TRUE(watch.stop()) << "the settings waited for the FIFO";
  EXPECT_EQ(AtomicFile::read(settings), R"({"theme":"dark"})");
  EXPECT_EQ(fs::symlink_status(settings.string() + ".bad").type(), fs::file_type::fifo) << "kept aside";
  EXPECT_EQ(reports, std::vector<std::string>{"files: standard.json (settings) is not a file; moved aside to "
                                              "standard.json.bad"});
  AtomicFile::setDamageReporter({});
}

TEST(AtomicFile, AnAppendStartsTheFileOverOnceItHasReachedItsSize) {
  ScratchFolders home;
  fs::path file = home.root() / "updater.log";
  ASSERT_TRUE(AtomicFile::append(file, "12345\n", 8));
  ASSERT_TRUE(AtomicFile::append(file, "67\n", 8));  // 6 bytes: under the size, kept
  EXPECT_EQ(AtomicFile::read(file), "12345\n67\n");
  ASSERT_TRUE(AtomicFile::append(file, "next\n", 8));  // 9 bytes: over, started over
  EXPECT_EQ(AtomicFile::read(file), "next\n");
  EXPECT_EQ(modeOf(file), 0600u);
}

// A disk that fills in the middle of an append must not leave the start of a line behind, which
// would stay there as a line of its own once space comes back: the file is cut back to where the
// append began, also when the append had emptied it first.
TEST(AtomicFile, AnAppendThatDoesNotFitLeavesNothingOfItself) {
  ScratchFolders home;
  fs::path file = home.root() / "diaglog.txt";
  ASSERT_TRUE(AtomicFile::append(file, "one\n"));
  {
    testing::FileSizeLimit full(6);
    EXPECT_FALSE(AtomicFile::append(file, "two\n"));
    EXPECT_EQ(AtomicFile::read(file), "one\n");
    EXPECT_FALSE(AtomicFile::append(file, "three, longer\n", 4));  // emptied first, then full at 6 bytes
    EXPECT_EQ(AtomicFile::read(file), "");
  }
  EXPECT_TRUE(AtomicFile::append(file, "four\n"));
  EXPECT_EQ(AtomicFile::read(file), "four\n");
}

TEST(AtomicFile, FailedWriteLeavesTheOldFile) {
  ScratchFolders home;
  fs::path file = home.root() / "state.json";
  ASSERT_TRUE(AtomicFile::write(file, "kept"));
  EXPECT_FALSE(AtomicFile::write(home.root() / "state.json" / "child", "x")) << "parent is a file";
  fs::create_directories(home.root() / "dir");
  EXPECT_FALSE(AtomicFile::write(home.root() / "dir", "x")) << "target is a folder";
  EXPECT_EQ(AtomicFile::read(file), "kept");
}

TEST(AtomicFile, KilledWriterLeavesThePreviousFileIntact) {
  ScratchFolders home;
  fs::path file = home.root() / "big.json";
  ASSERT_TRUE(AtomicFile::write(file, "previous"));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    AtomicFile::setProgressHookForTesting([](std::size_t written) {
      if (written >= 64 * 1024) ::kill(::getpid(), SIGKILL);
    });
    AtomicFile::write(file, std::string(1 << 20, 'x'));
    ::_exit(0);  // not reached: the hook kills the process half-way
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(AtomicFile::read(file), "previous");

  // The killed write left its temporary (half a megabyte of someone's data); it goes with the
  // target's temporaries, as at sign-out.
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(home.root()))
    if (e.path().filename().string().starts_with(".big.json.")) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(AtomicFile::removeTemporaries(file), 1u);
  EXPECT_FALSE(fs::exists(left[0]));
  EXPECT_EQ(AtomicFile::read(file), "previous");
}

// A file of `bytes` at `path` (its folder made), last changed `age` ago; written without AtomicFile,
// so that no sweep runs.
void plant(const fs::path& path, std::chrono::minutes age, const std::string& bytes = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << bytes;
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

constexpr std::chrono::minutes stale{11};  // older than AtomicFile::staleAfter

// The first read or write in one of the app's folders removes the temporaries that writes of the app's
// files which never finished left there, once they are older than a write can take; nothing else of the
// folder is touched, and nothing in a folder that is not the app's (a name of that shape may be another
// program's file there).
TEST(AtomicFile, StaleTemporariesGoWhenTheFolderIsNextUsed) {
  ScratchFolders home;
  const fs::path dir = home.root() / "data" / "Wendlow";
  struct Case {
    const char* name;
    bool stale;  // older than staleAfter
    bool removed;
  } cases[] = {
      {".wl-launch-snapshot.v1.json.Ab12Cd", true, true},
      {".wl-signed-out.json.x9Y8z7", true, true},
      {".wl-launch-snapshot.v1.json.Zz99Yy", false, false},  // a write running now, maybe in another process
      {".standard.json.Ab12Cd", true, false},                // the settings are not written here
      {".wl-launch-snapshot.v1.json.bad", true, false},
      {"wl-launch-snapshot.v1.json.Ab12Cd", true, false},
      {".wl-launch-snapshot.v1.json.Ab12C-", true, false},
      {"..Ab12Cd", true, false},
      {"notes.txt", true, false},
  };
  for (const Case& c : cases) plant(dir / c.name, c.stale ? stale : std::chrono::minutes(0));
  fs::create_directories(dir / ".wl-signed-out.json.Fo1der");
  fs::last_write_time(dir / ".wl-signed-out.json.Fo1der", fs::file_time_type::clock::now() - stale);
  fs::create_directories(home.root() / "elsewhere");
  fs::create_symlink(home.root() / "elsewhere", dir / ".wl-signed-out.json.L1nk00");

  EXPECT_FALSE(AtomicFile::read(dir / "wl-launch-snapshot.v1.json"));
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(dir / ".wl-signed-out.json.Fo1der"));
  EXPECT_TRUE(fs::is_symlink(dir / ".wl-signed-out.json.L1nk00"));
  EXPECT_TRUE(fs::exists(home.root() / "elsewhere"));

  // Once a process: a temporary that turns stale later is left to the next start.
  fs::last_write_time(dir / ".wl-launch-snapshot.v1.json.Zz99Yy", fs::file_time_type::clock::now() - stale);
  ASSERT_TRUE(AtomicFile::write(dir / "wl-launch-snapshot.v1.json", "{}"));
  EXPECT_TRUE(fs::exists(dir / ".wl-launch-snapshot.v1.json.Zz99Yy"));
  EXPECT_EQ(AtomicFile::removeStaleTemporariesInOwnFolders(), 1u);

  // A file of a name of its own (a cached document, a settings suite) is written below one of the app's
  // folders: its first write takes its own stale temporaries, and no other name's.
  const fs::path document = home.root() / "cache" / "Wendlow" / "TripDocuments" / "a" / "t" / "d" / "Pass 1.pdf";
  plant(document.parent_path() / ".Pass 1.pdf.Ab12Cd", stale);
  plant(document.parent_path() / ".Pass 2.pdf.Ab12Cd", stale);
  ASSERT_TRUE(AtomicFile::write(document, "%PDF"));
  EXPECT_FALSE(fs::exists(document.parent_path() / ".Pass 1.pdf.Ab12Cd"));
  EXPECT_TRUE(fs::exists(document.parent_path() / ".Pass 2.pdf.Ab12Cd"));

  // Outside the app's folders (a file the person chose, the desktop's autostart folder): nothing goes.
  for (const fs::path& other :
       {home.root() / "Downloads", home.root() / "config" / "autostart", home.root() / "data" / "WendlowOther"}) {
    SCOPED_TRACE(other);
    plant(other / ".bashrc.backup", stale, "theirs");
    plant(other / ".export.json.Ab12Cd", stale, "theirs");
    ASSERT_TRUE(AtomicFile::write(other / "export.json", "{}"));
    EXPECT_TRUE(AtomicFile::read(other / "export.json"));
    EXPECT_TRUE(fs::exists(other / ".bashrc.backup"));
    EXPECT_TRUE(fs::exists(other / ".export.json.Ab12Cd"));
  }
}

// A launch sweeps each of the app's folders that is there, whether or not it reads or writes there, of the
// temporaries of the files the app writes there.
TEST(AtomicFile, StaleTemporariesInEachOfTheAppsFoldersGoAtOnce) {
  ScratchFolders home;
  const fs::path root = home.root();
  const std::vector<fs::path> stale = {
      root / "data/Wendlow/.wl-launch-snapshot.v1.json.Ab12Cd",
      root / "data/Wendlow/.wl-signed-out.json.Ab12Cd",
      root / "data/Wendlow/.vezuzevur-rows.tsv.Ab12Cd",
      root / "data/Wendlow/Wendlow/.vezuzevur-rows.tsv.Ab12Cd",
      root / "data/Wendlow/FeedbackHub/.records.json.Ab12Cd",
      root / "data/Wendlow/FeedbackOutbox/.0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B.json.Ab12Cd",
      root / "cache/Wendlow/.diaglog.txt.Ab12Cd",
      root / "cache/Wendlow/.glance.json.Ab12Cd",
      root / "cache/Wendlow/.upnext.json.Ab12Cd",
      root / "config/Wendlow/.standard.json.Ab12Cd",
      root / "state/Wendlow/.wl-signed-out.json.Ab12Cd",
      root / "state/Wendlow/.launches.log.Ab12Cd",
      root / "data/group.com.halvornstudios.wendlow/.glance.json.Ab12Cd",
      root / "data/group.com.halvornstudios.wendlow/.upnext.json.Ab12Cd",
  };
  std::vector<fs::path> fresh;
  for (const auto& file : stale) {
    plant(file, std::chrono::minutes(11));
    fresh.push_back(file.parent_path() /
                    (file.filename().string().substr(0, file.filename().string().size() - 6) + "Zz99Yy"));
    plant(fresh.back(), std::chrono::minutes(0));
  }
  EXPECT_EQ(AtomicFile::removeStaleTemporariesInOwnFolders(), stale.size());
  for (const auto& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : fresh) EXPECT_TRUE(fs::exists(file)) << file << " may be a write running now";
  for (const auto& folder : Folders::own())
    EXPECT_TRUE(std::any_of(stale.begin(), stale.end(), [&](const fs::path& f) { return f.parent_path() == folder; }))
        << folder;
}

// The app's folder may be a link into the person's home folder or another program's folder
// (`ln -s ~ ~/.local/share/Wendlow`): there many names have a temporary's shape, and only the
// temporaries of the app's own files go, at launch and at the first read or write there.
TEST(AtomicFile, AFolderLinkedIntoAHomeLosesOnlyTheTemporariesOfTheAppsFiles) {
  ScratchFolders scratch;
  const fs::path person = scratch.root() / "person";
  const fs::path program = scratch.root() / "program";
  fs::create_directories(person);
  fs::create_directories(program);
  fs::create_directories(scratch.root() / "data");
  fs::create_directories(scratch.root() / "cache");
  fs::create_symlink(person, scratch.root() / "data" / "Wendlow");
  fs::create_symlink(program, scratch.root() / "cache" / "Wendlow");
  const std::vector<fs::path> theirs = {
      person / ".bashrc.backup",
      person / ".profile.Ab12Cd",
      person / ".gitconfig.orig01",
      person / ".viminfo.tmp123",
      person / ".standard.json.Ab12Cd",  // the app's settings, but they are not written here
      person / ".diaglog.txt.Ab12Cd",
      person / "..Ab12Cd",
      person / ".wl-launch-snapshot.v1.json.Ab12C-",
      person / ".wl-launch-snapshot.v1.json.bak",
      person / "FeedbackOutbox" / ".notes.json.Ab12Cd",
      person / "FeedbackOutbox" / ".0f8e2c4a-1b3d-4e5f-8a9b-0c1d2e3f4a5b.json.Ab12Cd",  // no UUID as the app writes one
      person / "FeedbackOutbox" / ".0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B.txt.Ab12Cd",
      person / "FeedbackHub" / ".notes.json.Ab12Cd",
      person / "Documents" / ".report.odt.Ab12Cd",
      program / ".cache.db.Ab12Cd",
      program / ".glance.json.Ab12",
      program / ".wl-signed-out.json.Ab12Cd",  // the sign-out mark is not written in the caches
  };
  const std::vector<fs::path> ours = {
      person / ".wl-launch-snapshot.v1.json.Ab12Cd",
      person / ".wl-signed-out.json.x9Y8z7",
      person / ".vezuzevur-rows.tsv.QrSt56",
      person / "FeedbackHub" / ".records.json.Ab12Cd",
      person / "FeedbackOutbox" / ".0F8E2C4A-1B3D-4E5F-8A9B-0C1D2E3F4A5B.json.Ab12Cd",
      program / ".diaglog.txt.Ab12Cd",
      program / ".glance.json.Ab12Cd",
  };
  for (const auto& file : theirs) plant(file, stale, "theirs");
  for (const auto& file : ours) plant(file, stale);
  auto check = [&](const char* when) {
    for (const auto& file : theirs) EXPECT_EQ(AtomicFile::read(file), "theirs") << file << " " << when;
  };

  // The first use of the folders, a read in one and a write in the other, sweeps each of them (not the
  // folders in them).
  EXPECT_FALSE(AtomicFile::read(scratch.root() / "data" / "Wendlow" / "wl-launch-snapshot.v1.json"));
  ASSERT_TRUE(AtomicFile::write(scratch.root() / "cache" / "Wendlow" / "diaglog.txt", "line\n"));
  check("after a read and a write there");
  std::size_t inFolders = 0;
  for (const auto& file : ours) {
    const bool top = file.parent_path() == person || file.parent_path() == program;
    EXPECT_EQ(fs::exists(file), !top) << file;
    inFolders += top ? 0 : 1;
  }

  // The launch's sweep of every folder.
  EXPECT_EQ(AtomicFile::removeStaleTemporariesInOwnFolders(), inFolders);
  check("after the launch's sweep");
  for (const auto& file : ours) EXPECT_FALSE(fs::exists(file)) << file;
}

// The sweep knows the file of each writer in the app's folders by its name and place.
TEST(AtomicFile, TheSweepKnowsEachFileTheAppWritesInItsFolders) {
  ScratchFolders home;
  std::vector<fs::path> files;
  if (auto snapshot = LaunchCache::url()) files.push_back(*snapshot);
  for (const auto& place : SignOutMark::places()) files.push_back(place);
  for (const auto& place : SignOutMark::places(SignOutMark::thisRunFileName)) files.push_back(place);
  if (auto rows = VezuZevurRows::url()) files.push_back(*rows);
  if (auto old = VezuZevurRows::oldURL()) files.push_back(*old);
  if (auto report = FeedbackReport::writeToOutbox("{}", std::chrono::system_clock::now())) files.push_back(*report);
  if (auto settings = DefaultsStore::standard().file()) files.push_back(*settings);
  for (const std::optional<std::string>& group :
       {std::optional<std::string>(), std::optional(std::string(UpNextStore::appGroup))}) {
    if (auto glance = GlanceStore{group}.url()) files.push_back(*glance);
    files.push_back(UpNextStore(group).fileURL());
  }
  EXPECT_EQ(files.size(), 13u);
  for (const auto& file : files) EXPECT_TRUE(AtomicFile::isOwnFile(file)) << file;
  for (const fs::path& other :
       {home.root() / "data/Wendlow/notes.json", home.root() / "config/Wendlow/wl-launch-snapshot.v1.json",
        home.root() / "data/Wendlow/FeedbackOutbox/report.json", home.root() / "Downloads/standard.json"})
    EXPECT_FALSE(AtomicFile::isOwnFile(other)) << other;
}

TEST(DefaultsStore, ValuesPersistByKindAcrossInstances) {
  ScratchFolders home;
  DefaultsStore& d = DefaultsStore::standard();
  d.setString("themeSetting", "midnight");
  d.setBool("VQUpdateAutoCheck", true);
  d.setInteger("usage.count.app_opened", 41);
  d.setData("wl.destinations.v1", std::string("[{\"id\":\"x\"}]\0\xff", 15));
  d.setString("gone", "soon");
  d.remove("gone");

  DefaultsStore::resetSharedForTesting();
  DefaultsStore& again = DefaultsStore::standard();
  EXPECT_EQ(again.string("themeSetting"), "midnight");
  EXPECT_EQ(again.boolean("VQUpdateAutoCheck"), true);
  EXPECT_EQ(again.integer("usage.count.app_opened"), 41);
  EXPECT_EQ(again.data("wl.destinations.v1"), std::string("[{\"id\":\"x\"}]\0\xff", 15));
  EXPECT_FALSE(again.contains("gone"));
  // Kinds do not mix: text is no data, data is no text, a number is no flag.
  EXPECT_FALSE(again.data("themeSetting"));
  EXPECT_FALSE(again.string("wl.destinations.v1"));
  EXPECT_FALSE(again.boolean("usage.count.app_opened"));
  ASSERT_TRUE(again.file());
  EXPECT_EQ(*again.file(), home.root() / "config" / "Wendlow" / "standard.json");
  EXPECT_EQ(modeOf(*again.file()), 0600u);
}

// A file that was read and cannot be parsed is never taken for empty and overwritten: it is moved
// aside to "<name>.bad" and reported, and the store starts afresh beside it.
// The shared suites write behind the caller: the value is there at once, the file follows, and whoever
// reads the file through a store sees every change made before.
TEST(DefaultsStore, ASharedSuiteWritesBehindAndNothingIsMissedByALaterReader) {
  ScratchFolders home;
  DefaultsStore& d = DefaultsStore::standard();
  for (int i = 1; i <= 200; ++i) d.setInteger("usage.count.trip_opened", i);
  EXPECT_EQ(d.integer("usage.count.trip_opened"), 200);
  DefaultsStore reader(*d.file());
  EXPECT_EQ(reader.integer("usage.count.trip_opened"), 200) << "a store reading the file waits for the writes";
  d.setString("themeSetting", "midnight");
  DefaultsStore::flushWrites();
  EXPECT_EQ(AtomicFile::read(*d.file()), R"({"usage.count.trip_opened":200,"themeSetting":"midnight"})");
}

TEST(DefaultsStore, ADamagedFileIsMovedAsideAndReported) {
  ScratchFolders home;
  std::vector<std::string> reports;
  AtomicFile::setDamageReporter([&](const std::string& line) { reports.push_back(line); });
  fs::path file = home.root() / "config" / "Wendlow" / "standard.json";
  fs::path bad = file.string() + ".bad";
  struct Case {
    const char* why;
    std::string bytes;
  } cases[] = {{"damaged", R"({"theme":"dark",)"}, {"not an object", "[1]"}, {"not UTF-8", "{\"theme\":\"\xff\"}"}};
  for (const auto& c : cases) {
    fs::remove_all(file);
    fs::remove_all(bad);
    ASSERT_TRUE(AtomicFile::write(file, c.bytes));
    reports.clear();
    DefaultsStore d(file);
    EXPECT_FALSE(d.contains("theme")) << c.why;
    d.setString("one-more-key", "v");
    EXPECT_EQ(AtomicFile::read(file), R"({"one-more-key":"v"})") << c.why;
    EXPECT_EQ(AtomicFile::read(bad), c.bytes) << c.why << ": the damaged file is kept aside";
    ASSERT_EQ(reports.size(), 1u) << c.why;
    EXPECT_NE(reports[0].find("standard.json"), std::string::npos) << reports[0];
  }
  AtomicFile::setDamageReporter({});
}

// A read that fails (here: a folder where the file should be, which opens but cannot be read, as
// with EIO; EMFILE and ENOMEM fail the same way) is no damage: the store runs on the defaults in
// memory, keeps what is set in memory, and never writes over the file in that process.
TEST(DefaultsStore, AFileThatCannotBeReadNowIsLeftAlone) {
  ScratchFolders home;
  std::vector<std::string> reports;
  AtomicFile::setDamageReporter([&](const std::string& line) { reports.push_back(line); });
  fs::path file = home.root() / "config" / "Wendlow" / "standard.json";
  fs::create_directories(file / "kept");
  {
    DefaultsStore d(file);
    EXPECT_FALSE(d.contains("theme"));
    d.setString("one-more-key", "v");
    EXPECT_EQ(d.string("one-more-key"), "v") << "kept in memory";
  }
  EXPECT_TRUE(fs::is_directory(file / "kept")) << "left where it is";
  EXPECT_FALSE(fs::exists(file.string() + ".bad"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("standard.json (settings) could not be read now"), std::string::npos) << reports[0];
  AtomicFile::setDamageReporter({});
}

// Numbers are read by the coding layer's rules: an integral number written with a fraction is an
// integer, and nesting far deeper than any settings file has is still read.
TEST(DefaultsStore, ReadsNumbersAndNestingAsTheCodingLayerDoes) {
  ScratchFolders home;
  fs::path file = home.root() / "config" / "Wendlow" / "standard.json";
  std::string deep = std::string(40, '[') + std::string(40, ']');
  ASSERT_TRUE(AtomicFile::write(file, R"({"count":1000.0,"half":2.5,"deep":)" + deep + "}"));
  DefaultsStore d(file);
  EXPECT_EQ(d.integer("count"), 1000);
  EXPECT_FALSE(d.integer("half"));
  EXPECT_EQ(d.number("half"), 2.5);
  EXPECT_TRUE(d.contains("deep"));
  EXPECT_FALSE(fs::exists(file.string() + ".bad"));
}

TEST(DefaultsStore, ConcurrentWritersLoseNothing) {
  ScratchFolders home;
  DefaultsStore& d = DefaultsStore::standard();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&d, t] {
      for (int i = 0; i < 25; ++i) d.setInteger("k" + std::to_string(t) + "." + std::to_string(i), i);
    });
  for (auto& th : threads) th.join();
  DefaultsStore::resetSharedForTesting();
  DefaultsStore& again = DefaultsStore::standard();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i) EXPECT_EQ(again.integer("k" + std::to_string(t) + "." + std::to_string(i)), i);
}

// Two processes with one settings file (the app and a command-line run of it), here two stores:
// each writes the keys it changed into the file as it finds it, so neither loses the other's.
TEST(DefaultsStore, TwoStoresOfOneFileKeepEachOthersKeys) {
  ScratchFolders home;
  fs::path file = home.root() / "config" / "Wendlow" / "standard.json";
  ASSERT_TRUE(AtomicFile::write(file, R"({"themeSetting":"dark","launchAtLogin":false})"));
  DefaultsStore app(file), command(file);
  EXPECT_EQ(app.string("themeSetting"), "dark");
  EXPECT_EQ(command.boolean("launchAtLogin"), false);
  app.setString("themeSetting", "light");
  command.setBool("launchAtLogin", true);
  command.remove("themeSetting");  // read by this store before the app changed it
  app.setInteger("usage.count.app_opened", 2);
  DefaultsStore reader(file);
  EXPECT_FALSE(reader.contains("themeSetting"));
  EXPECT_EQ(reader.boolean("launchAtLogin"), true);
  EXPECT_EQ(reader.integer("usage.count.app_opened"), 2);
  EXPECT_EQ(app.boolean("launchAtLogin"), true) << "a store that wrote holds what it found in the file";
  EXPECT_EQ(modeOf(file.string() + ".lock"), 0600u);
}

// Stores writing one file at once from their own threads, as two processes would: every key of
// both is in the file at the end, and the file always reads as settings.
TEST(DefaultsStore, StoresWritingOneFileAtOnceLoseNothing) {
  ScratchFolders home;
  fs::path file = home.root() / "config" / "Wendlow" / "standard.json";
  std::atomic<bool> done = false;
  std::atomic<int> unreadable = 0;
  std::thread reader([&] {
    while (!done)
      if (auto text = AtomicFile::read(file); text && !parseJsonObject(*text)) ++unreadable;
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 2; ++t)
    writers.emplace_back([&file, t] {
      DefaultsStore store(file, /*writeBehind=*/t == 0);
      for (int i = 0; i < 60; ++i) store.setInteger("p" + std::to_string(t) + "." + std::to_string(i), i);
    });
  for (auto& w : writers) w.join();
  DefaultsStore::flushWrites();
  done = true;
  reader.join();
  EXPECT_EQ(unreadable, 0);
  DefaultsStore after(file);
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 60; ++i)
      EXPECT_EQ(after.integer("p" + std::to_string(t) + "." + std::to_string(i)), i) << t << "." << i;
}

// A lock file that is not a regular file is never used and never followed: a symbolic link (to a
// file elsewhere, or to nothing), a folder or a FIFO in its place is taken for a lock held by another
// writer, so the write waits as long as for one, then goes ahead, and says so in the log.
TEST(DefaultsStore, ALockThatIsNotAFileIsTakenForAHeldOne) {
  ScratchFolders home;
  const fs::path file = home.root() / "config" / "Wendlow" / "standard.json";
  const fs::path lock = file.string() + ".lock";
  const fs::path elsewhere = home.root() / "elsewhere";
  std::vector<std::string> reports;
  AtomicFile::setDamageReporter([&](const std::string& line) { reports.push_back(line); });
  const auto wait = DefaultsStore::lockWait;
  DefaultsStore::lockWait = std::chrono::milliseconds(300);
  struct Case {
    const char* kind;
    std::function<void()> make;
  } cases[] = {
      {"a symbolic link", [&] { fs::create_symlink(elsewhere, lock); }},
      {"a symbolic link",
       [&] {
         std::ofstream(elsewhere) << "someone else's";
         fs::create_symlink(elsewhere, lock);
       }},
      {"a folder", [&] { fs::create_directories(lock / "inside"); }},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    fs::create_directories(file.parent_path());
    c.make();
    const bool hadTarget = fs::exists(elsewhere);
    reports.clear();
    DefaultsStore store(file);
    const auto began = std::chrono::steady_clock::now();
    store.setInteger("n", ++n);
    EXPECT_GE(std::chrono::steady_clock::now() - began, DefaultsStore::lockWait) << c.kind << ": not waited for";
    EXPECT_EQ(DefaultsStore(file).integer("n"), n) << c.kind << ": the write went ahead";
    EXPECT_EQ(fs::exists(elsewhere), hadTarget) << c.kind << ": the link was followed";
    if (hadTarget) {
      EXPECT_EQ(AtomicFile::read(elsewhere), "someone else's");
    }
    ASSERT_EQ(reports.size(), 1u) << c.kind;
    EXPECT_EQ(reports[0], std::string("settings: standard.json.lock is ") + c.kind +
                              ", not a lock file; the write went ahead without the lock after waiting for it");
    fs::remove_all(lock);
    fs::remove(elsewhere);
  }
  DefaultsStore::lockWait = wait;
  AtomicFile::setDamageReporter({});
}

// A settings folder where no file can be made is not waited for: the write does not wait for a lock
// no one can hold there, the log says why, and the change stays in memory. Root writes whatever the
// permission bits say, so the folder that holds for root too is one of sysfs, where no file can be
// made (EACCES, or EROFS where sysfs is mounted read-only); folders without write permission follow.
TEST(DefaultsStore, AFolderThatCannotBeWrittenIsNotWaitedFor) {
  ScratchFolders home;
  const fs::path folder = "/sys/kernel";
  if (struct statfs info{}; ::statfs(folder.c_str(), &info) != 0 || info.f_type != SYSFS_MAGIC)
    GTEST_SKIP() << "sysfs is not mounted";
  std::vector<std::string> reports;
  AtomicFile::setDamageReporter([&](const std::string& line) { reports.push_back(line); });
  const auto wait = DefaultsStore::lockWait;
  DefaultsStore::lockWait = std::chrono::seconds(2);
  const int waits = DefaultsStore::lockWaitsForTesting();
  DefaultsStore store(folder / "standard.json");
  store.setInteger("n", 7);
  EXPECT_EQ(DefaultsStore::lockWaitsForTesting(), waits) << "waited for the lock";
  EXPECT_EQ(store.integer("n"), 7) << "the change stays in memory";
  EXPECT_FALSE(fs::exists(folder / "standard.json"));
  EXPECT_EQ(reports.size(), 1u);
  for (const std::string& line : reports)
    EXPECT_TRUE(
        line.starts_with("settings: changes to standard.json stay in memory, as its folder cannot be written ("))
        << line;
  DefaultsStore::lockWait = wait;
  AtomicFile::setDamageReporter({});
}

// Runs `body` in a child process whose user the permission bits bind: root (as in CI) becomes user
// 65534 there, another user stays who it is. What the child found comes back as text; none when
// root may not change its user here.
std::optional<std::string> inChildBoundByPermissions(const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(out[0]);
    ::alarm(120);  // a child that hangs fails the test instead
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const std::string found = body();
    for (std::size_t done = 0; done < found.size();) {
      const ssize_t n = ::write(out[1], found.data() + done, found.size() - done);
      if (n <= 0) ::_exit(4);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string found;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) found.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) found += "the child failed";
  return found;
}

// A settings folder its user may not write (0500), whatever its lock file is: one they may not open
// either (0400, as the settings file), one they may, or none. No write waits for the lock, nothing in
// the folder changes, every change stays in memory, and the log says why once, not once per write.
TEST(DefaultsStore, AFolderItsUserMayNotWriteIsNotWaitedForWhateverItsLock) {
  ScratchFolders home;
  const bool root = ::geteuid() == 0;
  const uid_t user = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  fs::permissions(home.root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  struct Case {
    const char* name;
    std::optional<fs::perms> lock;
  } cases[] = {{"lock 0400", fs::perms::owner_read},
               {"lock 0600", fs::perms::owner_read | fs::perms::owner_write},
               {"no lock", std::nullopt}};
  std::vector<fs::path> folders;
  for (const Case& c : cases) {
    const fs::path folder = home.root() / c.name;
    const fs::path file = folder / "standard.json";
    ASSERT_TRUE(AtomicFile::write(file, R"({"n":1})"));
    fs::permissions(file, fs::perms::owner_read);
    if (c.lock) {
      std::ofstream(file.string() + ".lock").flush();
      fs::permissions(file.string() + ".lock", *c.lock);
    }
    for (const auto& e : fs::directory_iterator(folder)) ASSERT_EQ(::chown(e.path().c_str(), user, group), 0);
    ASSERT_EQ(::chown(folder.c_str(), user, group), 0);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    folders.push_back(folder);
  }
  const auto wait = DefaultsStore::lockWait;
  DefaultsStore::lockWait = std::chrono::seconds(2);
  // Read here: a first read waits for the writer thread, which the child does not have.
  std::vector<std::unique_ptr<DefaultsStore>> stores;
  for (const fs::path& folder : folders) {
    stores.push_back(std::make_unique<DefaultsStore>(folder / "standard.json"));
    EXPECT_EQ(stores.back()->integer("n"), 1);
  }
  const auto found = inChildBoundByPermissions([&] {
    std::string text;
    AtomicFile::setDamageReporter([&](const std::string& line) { text += "log: " + line + "\n"; });
    const int waits = DefaultsStore::lockWaitsForTesting();
    for (std::size_t i = 0; i < stores.size(); ++i) {
      DefaultsStore& store = *stores[i];
      store.setInteger("n", 2);
      store.setInteger("n", 3);
      text += std::string(cases[i].name) + ": waited " + std::to_string(DefaultsStore::lockWaitsForTesting() - waits) +
              ", n " + std::to_string(store.integer("n").value_or(0)) + ", file " +
              AtomicFile::read(*store.file()).value_or("unreadable") + ", " +
              std::to_string(std::distance(fs::directory_iterator(folders[i]), {})) + " entries\n";
    }
    return text;
  });
  DefaultsStore::lockWait = wait;
  for (const fs::path& folder : folders) fs::permissions(folder, fs::perms::owner_all);
  if (!found) GTEST_SKIP() << "root may not become user 65534 here";
  EXPECT_EQ(*found,
            "log: settings: changes to standard.json stay in memory, as its folder cannot be written (Permission "
            "denied)\n"
            "lock 0400: waited 0, n 3, file {\"n\":1}, 2 entries\n"
            "lock 0600: waited 0, n 3, file {\"n\":1}, 2 entries\n"
            "no lock: waited 0, n 3, file {\"n\":1}, 1 entries\n");
}

// A change that cannot be written stays in memory and goes out with the next write that can; the
// log names each cause once: here a full disk, then a file that cannot be read to merge into.
TEST(DefaultsStore, AWriteThatFailsIsLoggedOncePerCause) {
  ScratchFolders home;
  std::vector<std::string> reports;
  AtomicFile::setDamageReporter([&](const std::string& line) { reports.push_back(line); });
  const fs::path file = home.root() / "config" / "Wendlow" / "standard.json";
  ASSERT_TRUE(AtomicFile::write(file, R"({"themeSetting":"dark"})"));
  DefaultsStore store(file);
  {
    testing::FileSizeLimit full(8);
    store.setString("themeSetting", "midnight");
    store.setInteger("usage.count.app_opened", 1);
    store.setInteger("usage.count.app_opened", 2);
  }
  EXPECT_EQ(AtomicFile::read(file), R"({"themeSetting":"dark"})");
  fs::rename(file, home.root() / "aside.json");
  fs::create_directories(file / "kept");  // opens, and cannot be read
  store.setInteger("usage.count.trip_opened", 1);
  store.setInteger("usage.count.trip_opened", 2);
  EXPECT_TRUE(fs::is_directory(file / "kept"));
  EXPECT_EQ(store.string("themeSetting"), "midnight");
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "settings: changes to standard.json stay in memory, as the file could not be written (File "
                         "too large)",
                         "settings: changes to standard.json stay in memory, as the file could not be read now",
                     }));
  fs::remove_all(file);
  fs::rename(home.root() / "aside.json", file);
  store.setInteger("usage.count.trip_opened", 3);
  DefaultsStore reader(file);
  EXPECT_EQ(reader.string("themeSetting"), "midnight");
  EXPECT_EQ(reader.integer("usage.count.app_opened"), 2);
  EXPECT_EQ(reader.integer("usage.count.trip_opened"), 3);
  EXPECT_EQ(reports.size(), 2u);
  AtomicFile::setDamageReporter({});
}

// A configuration folder that cannot be made (its parent is a file: refused even to the superuser)
// leaves the shared settings in memory; the log says so once, not with every change.
TEST(DefaultsStore, ASuiteWithoutAConfigurationFolderSaysSoOnce) {
  ScratchFolders home;
  ASSERT_TRUE(AtomicFile::write(home.root() / "not-a-folder", "x"));
  home.set("XDG_CONFIG_HOME", (home.root() / "not-a-folder" / "config").string());
  DefaultsStore::resetSharedForTesting();
  std::vector<std::string> reports;
  AtomicFile::setDamageReporter([&](const std::string& line) { reports.push_back(line); });
  DefaultsStore& store = DefaultsStore::standard();
  store.setString("themeSetting", "midnight");
  store.setInteger("usage.count.app_opened", 1);
  DefaultsStore::suite("other")->setBool("seen", true);
  EXPECT_EQ(store.string("themeSetting"), "midnight");
  EXPECT_EQ(reports,
            (std::vector<std::string>{"settings: changes stay in memory, as the configuration folder cannot be made"}));
  AtomicFile::setDamageReporter({});
  DefaultsStore::resetSharedForTesting();
}

TEST(DefaultsStore, SuiteNamesMustBePlainFileNames) {
  ScratchFolders home;
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{"standard", true}, {"shot.run-2_b", true}, {"", false},    {".", false},
               {"..", false},      {"../escape", false},   {"a/b", false}, {"a b", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultsStore::isValidSuiteName(c.name), c.valid) << c.name;
    EXPECT_EQ(DefaultsStore::suite(c.name) != nullptr, c.valid) << c.name;
  }
  EXPECT_EQ(DefaultsStore::suite("shot.run-2_b"), DefaultsStore::suite("shot.run-2_b")) << "one store per suite";
}

// Everything that could break a log line or show as one is written as \xHH per byte: the C0
// controls and DEL, the C1 controls and the line and paragraph separators; the format characters,
// which would turn or hide text, as \u{…}; the backslash itself as \\, so that no text in a line
// reads as an escape. Other text stays, and so does a byte that is not UTF-8.
TEST(LogText, ControlsLineBreaksAndFormatCharactersAreEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain \xC3\xA9t\xC3\xA9 \xE2\x80\x94 dash", "plain \xC3\xA9t\xC3\xA9 \xE2\x80\x94 dash"},
      {"a\nb\rc\x1b[2Jd\x7f", "a\\x0ab\\x0dc\\x1b[2Jd\\x7f"},
      {"next\xC2\x85line", "next\\xc2\\x85line"},
      {"c1 \xC2\x80 \xC2\x9B \xC2\x9F", "c1 \\xc2\\x80 \\xc2\\x9b \\xc2\\x9f"},
      {"nbsp\xC2\xA0stays", "nbsp\xC2\xA0stays"},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", "line\\xe2\\x80\\xa8para\\xe2\\x80\\xa9"},
      {"cut \xC2", "cut \xC2"},
      {"cut \xE2\x80", "cut \xE2\x80"},
      {"bad \xE2\x80\xAE\xff", "bad \\u{202e}\xff"},
      // A literal escape in the text is not one in the line.
      {"C:\\x0a\\ \\u{202e} \\\\", "C:\\\\x0a\\\\ \\\\u{202e} \\\\\\\\"},
      // Direction controls, zero-width characters, the byte order mark, the soft hyphen, a tag.
      {"evil\xE2\x80\xAEtxt.exe \xE2\x81\xA6x\xE2\x81\xA9", "evil\\u{202e}txt.exe \\u{2066}x\\u{2069}"},
      {"a\xE2\x80\x8B\xE2\x80\x8F"
       "b\xEF\xBB\xBF\xC2\xAD",
       "a\\u{200b}\\u{200f}b\\u{feff}\\u{00ad}"},
      {"flag\xF3\xA0\x81\x81", "flag\\u{e0041}"},
      {"arabic \xD8\x80 \xD8\x81", "arabic \\u{0600} \\u{0601}"},
      // Letters and marks that are not format characters stay.
      {"\xE0\xA4\x95\xE0\xA4\x83 \xD7\x90 jo\xCC\x88rg", "\xE0\xA4\x95\xE0\xA4\x83 \xD7\x90 jo\xCC\x88rg"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeLogControls(c.in), c.out) << c.in;
    EXPECT_EQ(escapeKeptLogLine(c.out), c.out) << "a line the log wrote is kept as it is: " << c.out;
  }
}

// A line read back from a damaged log: its own escapes stay, whatever is raw is escaped (a backslash
// that opens no escape among it), and keeping it again changes nothing.
TEST(LogText, KeptLinesKeepTheirEscapesAndEscapeWhatIsRaw) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"ok \\x0a \\\\ \\u{202e} \\u{e0041}", "ok \\x0a \\\\ \\u{202e} \\u{e0041}"},
      {std::string("raw \x1b\r\a\xC2\x9B\xE2\x80\xAE ") + '\0' + " end",
       "raw \\x1b\\x0d\\x07\\xc2\\x9b\\u{202e} \\x00 end"},
      {"lone \\ \\q \\x4 \\xZZ \\u{} \\u{1234567} \\u{12",
       "lone \\\\ \\\\q \\\\x4 \\\\xZZ \\\\u{} \\\\u{1234567} \\\\u{12"},
      {"end \\", "end \\\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeKeptLogLine(c.in), c.out) << c.in;
    EXPECT_EQ(escapeKeptLogLine(c.out), c.out) << c.out;
  }
}

// An escaped line is cut only between whole escapes and whole characters.
TEST(LogText, CutsFallBetweenEscapesAndCharacters) {
  const std::string line = escapeLogControls("ab\\c\x01\xC3\xA9\xE2\x80\xAEz");  // ab\\c\x01é\u{202e}z
  ASSERT_EQ(line, "ab\\\\c\\x01\xC3\xA9\\u{202e}z");
  struct Case {
    std::size_t limit, cut;
  } cases[] = {{0, 0}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {8, 5}, {9, 9}, {10, 9}, {11, 11}, {18, 11}, {19, 19}, {99, 20}};
  for (const Case& c : cases) EXPECT_EQ(logTextCut(line, c.limit), c.cut) << c.limit;
}

TEST(UrlOpener, OnlyAllowListedSchemesReachTheLauncher) {
  std::vector<std::string> opened;
  UrlOpener::setLauncherForTesting([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  struct Case {
    const char* url;
    bool webcalAllowed;
    bool opens;
  } cases[] = {
      {"https://wendlow.example/app", false, true},
      {"HTTPS://wendlow.example/app", false, true},
      {"http://wendlow.example/app", false, false},
      {"webcal://wendlow.example/feed.ics", false, false},
      {"webcal://wendlow.example/feed.ics", true, true},
      {"file:///etc/passwd", true, false},
      {"javascript:alert(1)", true, false},
      {"--help", false, false},
      {"-https://x", false, false},
      {"https://x.example/a b", false, false},
      {"https://x.example/\n", false, false},
      {"https:", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    opened.clear();
    bool ok = c.webcalAllowed ? UrlOpener::open(c.url, {"webcal"}) : UrlOpener::open(c.url);
    EXPECT_EQ(ok, c.opens) << c.url;
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.url;
    if (c.opens && !opened.empty()) {
      EXPECT_EQ(opened[0], c.url) << "the address goes on unchanged";
    }
  }
  UrlOpener::setLauncherForTesting({});
}

// On a machine without xdg-utils the opener cannot start: it says so instead of claiming success.
TEST(UrlOpener, AMissingOpenerIsNoticed) {
  ScratchFolders home;
  fs::path bin = home.root() / "bin";
  fs::create_directories(bin);
  home.set("PATH", bin.string());
  EXPECT_FALSE(UrlOpener::launcherAvailable());
  EXPECT_FALSE(UrlOpener::open("https://wendlow.example/app")) << "nothing could be started";
  AtomicFile::write(bin / "xdg-open", "#!/bin/sh\nexit 0\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  EXPECT_TRUE(UrlOpener::launcherAvailable());
}

}  // namespace
}  // namespace wendlow
