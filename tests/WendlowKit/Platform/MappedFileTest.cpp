/*
 * Checks MappedFile::open against files written with AtomicFile: a whole file with a NUL byte
 * inside it, a link to that file, and an empty file each give their bytes, while a missing path
 * and a folder give no value. A second test shows that a mapping keeps the bytes it was opened on
 * after AtomicFile replaces the file at that path. It also shows that moving a MappedFile carries
 * those bytes to the new owner and leaves the moved-from one empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScratchFolders.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/MappedFile.h"

namespace wendlow {
namespace {

using testing::ScratchFolders;
namespace fs = std::filesystem;

TEST(MappedFile, GivesTheWholeFileOrNone) {
  ScratchFolders home;
  fs::path root = home.root();
  std::string big(300 * 1024, 'x');
  big[123457] = '\0';  // bytes, not text
  ASSERT_TRUE(AtomicFile::write(root / "big", big));
  ASSERT_TRUE(AtomicFile::write(root / "empty", ""));
  fs::create_directories(root / "folder");
  fs::create_symlink(root / "big", root / "link");

  struct Case {
    const char* name;
    std::optional<std::string> bytes;
  } cases[] = {{"big", big}, {"link", big}, {"empty", ""}, {"missing", std::nullopt}, {"folder", std::nullopt}};
  for (const auto& c : cases) {
    auto file = MappedFile::open(root / c.name);
    ASSERT_EQ(file.has_value(), c.bytes.has_value()) << c.name;
    if (file) {
      EXPECT_TRUE(file->bytes() == *c.bytes) << c.name;
    }
  }
}

TEST(MappedFile, KeepsItsBytesWhenTheFileIsReplacedAndMovesWithItsOwner) {
  ScratchFolders home;
  fs::path path = home.root() / "snapshot.json";
  ASSERT_TRUE(AtomicFile::write(path, "old bytes"));
  auto file = MappedFile::open(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(AtomicFile::write(path, "new bytes, longer"));
  EXPECT_EQ(file->bytes(), "old bytes");

  MappedFile moved = std::move(*file);
  EXPECT_EQ(moved.bytes(), "old bytes");
  EXPECT_TRUE(file->bytes().empty());
  moved = *MappedFile::open(path);
  EXPECT_EQ(moved.bytes(), "new bytes, longer");
}

}  // namespace
}  // namespace wendlow
