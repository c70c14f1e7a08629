/*
 * Tests UpdateArchive::extract, which unpacks a zip held in memory into an existing folder,
 * checking the whole archive first so that any refusal or damage leaves the folder empty. Archives
 * come from makeZip, one of them patched byte by byte to give an entry type the writer would not
 * produce. The checks cover modes, links that must resolve inside the single top-level folder,
 * name rules and clashes, special files, caps on entries and bytes, and truncated or corrupted
 * input.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "WendlowKit/Update/UpdateArchive.h"
#include "tests/WendlowKit/Platform/ScratchFolders.h"
#include "tests/WendlowKit/Update/UpdateFixtures.h"

namespace fs = std::filesystem;

namespace wendlow {
namespace {

using testing::makeZip;
using testing::ZipEntry;

// True only for a folder that exists and holds nothing.
bool isEmptyFolder(const fs::path& p) { return fs::is_directory(p) && fs::is_empty(p); }

// All six entries unpack: setuid and setgid are dropped, links are recreated with their target
// text, reading through a link reaches its target's data, and an empty file is still created.
TEST(UpdateArchiveExtract, UnpacksFilesFoldersAndInsideLinks) {
  testing::ScratchFolders scratch;
  fs::path out = scratch.root() / "out";
  fs::create_directories(out);
  std::string zip = makeZip({{"App/", 'd', "", 0755},
                             {"App/bin/tool", 'f', "#!/bin/sh\n", 04755},
                             {"App/lib/libx.so.1", 'f', "elf", 02644},
                             {"App/lib/libx.so", 'l', "libx.so.1"},
                             {"App/share/up", 'l', "../lib"},
                             {"App/readme", 'f', "", 0644}});
  auto r = UpdateArchive::extract(zip, out);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.entries, 6u);
  struct stat st {};
  ASSERT_EQ(::stat((out / "App/bin/tool").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);  // setuid never survives
  ASSERT_EQ(::stat((out / "App/lib/libx.so.1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // nor setgid
  EXPECT_EQ(fs::read_symlink(out / "App/lib/libx.so"), "libx.so.1");
  std::ifstream in(out / "App/lib/libx.so");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "elf");
  EXPECT_TRUE(fs::exists(out / "App/readme"));
}

// Each case unpacks into its own folder; the error must contain the expected reason, and the
// folder must stay empty.
TEST(UpdateArchiveExtract, RefusesBeforeWritingAnything) {
  testing::ScratchFolders scratch;
  std::string big(300, 'z');
  struct Case {
    const char* label;
    std::vector<ZipEntry> entries;
    std::string reason;
  } cases[] = {
      {"parent escape", {{"App/ok", 'f', "x"}, {"../evil", 'f', "x"}}, "unsafe name"},
      {"inner escape", {{"App/ok", 'f', "x"}, {"App/../../evil", 'f', "x"}}, "unsafe name"},
      {"absolute", {{"/tmp/evil", 'f', "x"}}, "unsafe name"},
      {"dot part", {{"App/./x", 'f', "x"}}, "unsafe name"},
      {"newline", {{"App/a\nb", 'f', "x"}}, "unsafe name"},
      {"escape char", {{"App/\x1b[31m", 'f', "x"}}, "unsafe name"},
      {"link out", {{"App/ok", 'f', "x"}, {"App/l", 'l', "../../etc"}}, "points outside"},
      {"absolute link", {{"App/l", 'l', "/etc/passwd"}}, "points outside"},
      {"link through link", {{"App/z", 'l', "."}, {"App/y", 'l', "z/../.."}}, "points outside"},
      {"link to root then up", {{"z", 'l', "."}, {"y", 'l', "z/.."}}, "points outside"},
      {"link loop", {{"App/a", 'l', "b/x"}, {"App/b", 'l', "a/x"}}, "points outside"},
      {"link to the prefix's parent", {{"App/ok", 'f', "x"}, {"App/up", 'l', ".."}}, "points outside"},
      {"link out and back in", {{"App/ok", 'f', "x"}, {"App/s/l", 'l', "../../App/ok"}}, "points outside"},
      {"two top-level folders", {{"App/ok", 'f', "x"}, {"Other/ok", 'f', "x"}}, "one top-level folder"},
      {"a file beside the folder", {{"App/ok", 'f', "x"}, {"stray", 'f', "x"}}, "one top-level folder"},
      {"a file alone", {{"app-info", 'f', "x"}}, "one top-level folder"},
      {"duplicate", {{"App/x", 'f', "1"}, {"App/x", 'f', "2"}}, "duplicate"},
      {"file then folder", {{"App/x", 'f', "1"}, {"App/x/y", 'f', "2"}}, "file name as a folder"},
      {"link as folder", {{"App/x", 'l', "."}, {"App/x/y", 'f', "2"}}, "file name as a folder"},
      {"folder then file", {{"App/x/y", 'f', "1"}, {"App/x", 'f', "2"}}, "folder name as a file"},
  };
  for (const auto& c : cases) {
    fs::path out = scratch.root() / c.label;
    fs::create_directories(out);
    auto r = UpdateArchive::extract(makeZip(c.entries), out);
    EXPECT_FALSE(r.ok) << c.label;
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.label << ": " << r.error;
    EXPECT_TRUE(isEmptyFolder(out)) << c.label;
  }
  // Would exist if any "../evil" entry had been written one level above its case folder.
  EXPECT_FALSE(fs::exists(scratch.root() / "evil"));

  // A FIFO, device or socket entry is refused, though the zip reader gives it as a plain file (its
  // type lives only in the central directory's external attributes).
  for (unsigned type : {S_IFIFO, S_IFCHR, S_IFBLK, S_IFSOCK}) {
    std::string zipped = makeZip({{"App/", 'd', "", 0755}, {"App/p", 'f', "x", 0644}});
    // The first central record belongs to "App/", so the search continues past it to the second
    // entry.
    auto central = zipped.find("PK\x01\x02");
    central = zipped.find("PK\x01\x02", central + 4);  // the second entry's record
    ASSERT_NE(central, std::string::npos);
    unsigned mode = type | 0644;
    // Bytes 40 and 41 of a central directory record are the upper half of the external attributes
    // field at offset 38, where the Unix mode sits, low byte first.
    zipped[central + 40] = static_cast<char>(mode & 0xff);
    zipped[central + 41] = static_cast<char>(mode >> 8);
    fs::path special = scratch.root() / ("special-" + std::to_string(type));
    fs::create_directories(special);
    auto unpacked = UpdateArchive::extract(zipped, special);
    EXPECT_FALSE(unpacked.ok) << type;
    // Entries are counted from 1, so "entry 2" is the patched "App/p".
    EXPECT_NE(unpacked.error.find("entry 2 is neither a file, a folder nor a link"), std::string::npos)
        << unpacked.error;
    EXPECT_TRUE(isEmptyFolder(special));
  }

  // Caps count entries and the bytes actually unpacked.
  fs::path out = scratch.root() / "caps";
  fs::create_directories(out);
  // The first cap is exceeded by three entries against two; the second by 601 unpacked bytes
  // against 500.
  std::string zip = makeZip({{"A/a", 'f', big}, {"A/b", 'f', big}, {"A/c", 'f', "x"}});
  auto r = UpdateArchive::extract(zip, out, {2, 1 << 20});
  EXPECT_NE(r.error.find("more entries"), std::string::npos) << r.error;
  r = UpdateArchive::extract(zip, out, {100, 500});
  EXPECT_NE(r.error.find("size limit"), std::string::npos) << r.error;
  EXPECT_TRUE(isEmptyFolder(out));
}

TEST(UpdateArchiveExtract, DamagedArchivesAreErrors) {
  testing::ScratchFolders scratch;
  std::string noise;
  // Gives 5000 varied bytes, all below 251 and the same on every run.
  for (int i = 0; i < 5000; ++i) noise += static_cast<char>((i * 7919 + (i >> 3) * 104729) % 251);
  std::string zip = makeZip({{"App/a", 'f', noise}, {"App/b", 'f', noise + "b"}});
  fs::path out = scratch.root() / "out";
  fs::create_directories(out);
  // Keeps half the archive, all but its last 10 bytes, only 10 bytes, or nothing; every cut must
  // fail and write nothing.
  for (std::size_t cut : {zip.size() / 2, zip.size() - 10, std::size_t{10}, std::size_t{0}}) {
    auto r = UpdateArchive::extract(std::string_view(zip).substr(0, cut), out);
    EXPECT_FALSE(r.ok) << cut;
    EXPECT_TRUE(isEmptyFolder(out)) << cut;
  }
  std::string flipped = zip;
  // A changed data byte must make extraction fail rather than write altered content.
  flipped[300] = static_cast<char>(flipped[300] ^ 0x55);  // inside the first entry's data
  EXPECT_FALSE(UpdateArchive::extract(flipped, out).ok);
  EXPECT_FALSE(UpdateArchive::extract("not a zip at all", out).ok);
  EXPECT_TRUE(isEmptyFolder(out));
}

}  // namespace
}  // namespace wendlow
