#include <gtest/gtest.h>

#include <filesystem>

#include "../Platform/ScratchFolders.h"
#include "WendlowKit/AppSupport/SignOutMark.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/Folders.h"

namespace wendlow {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolders;

// A mark read back names the account by its digest only, and each file with the identity it had: a
// file written again at the same path is another file.
TEST(SignOutMark, ReadsBackWhatItWroteAndTellsAFileWrittenAgain) {
  ScratchFolders home;
  const fs::path support = *Folders::applicationSupport();
  const fs::path rows = support / "rows.tsv", missing = support / "missing.json";
  ASSERT_TRUE(AtomicFile::write(rows, "a's trips"));
  SignOutMark mark = SignOutMark::of("acct-a@example.com", {rows, missing});
  mark.settled = true;
  EXPECT_EQ(mark.account.size(), 32u);
  EXPECT_EQ(mark.account.find("acct"), std::string::npos);
  EXPECT_NE(mark.account, SignOutMark::accountKey("acct-b@example.com"));

  auto at = mark.write();
  ASSERT_EQ(at, support / SignOutMark::fileName) << "beside the files first";
  EXPECT_EQ(AtomicFile::read(*at)->find("acct-a"), std::string::npos);
  auto found = SignOutMark::readAll({rows, missing});
  ASSERT_EQ(found.size(), 1u);
  const SignOutMark& back = found[0].second;
  EXPECT_EQ(back.account, mark.account);
  EXPECT_TRUE(back.settled);
  ASSERT_EQ(back.files.size(), 2u);
  EXPECT_EQ(back.files[0].path, rows);
  EXPECT_EQ(back.files[0].identity, FileIdentity::of(rows));
  EXPECT_FALSE(back.files[1].identity);

  ASSERT_TRUE(AtomicFile::write(rows, "b's trips"));
  EXPECT_NE(back.files[0].identity, FileIdentity::of(rows));
}

// A mark leads to the removal of the account's files only: a path it names that is not one of them is
// dropped when it is read, and a mark that cannot be read is set aside and stands for all of them.
TEST(SignOutMark, NamesNothingButTheAccountsFiles) {
  ScratchFolders home;
  const fs::path support = *Folders::applicationSupport();
  const fs::path snapshot = support / "snapshot.json", elsewhere = home.root() / "notes.txt";
  SignOutMark mark = SignOutMark::of("acct-a", {snapshot, elsewhere});
  ASSERT_TRUE(mark.write());
  auto found = SignOutMark::readAll({snapshot});
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].second.files.size(), 1u);
  EXPECT_EQ(found[0].second.files[0].path, snapshot);

  for (const char* damaged : {"not json", R"({"account":"x","files":[{"path":""}]})",
                              R"({"account":"x","files":[{"path":"/a","identity":{"inode":"7"}}]})"}) {
    SCOPED_TRACE(damaged);
    const fs::path place = support / SignOutMark::fileName;
    ASSERT_TRUE(AtomicFile::write(place, damaged));
    found = SignOutMark::readAll({snapshot});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].second.account.empty());
    ASSERT_EQ(found[0].second.files.size(), 1u);
    EXPECT_FALSE(found[0].second.files[0].identity);
    EXPECT_FALSE(fs::exists(place));
    EXPECT_TRUE(fs::exists(support / (SignOutMark::fileName + ".bad")));
  }
}

// A mark is a few paths: one far larger is set aside unread (a real mark padded out to past the limit
// stands for one of gigabytes), and one naming a path over and over names it once.
TEST(SignOutMark, AHugeMarkIsSetAsideUnreadAndEachPathCountsOnce) {
  ScratchFolders home;
  const fs::path support = *Folders::applicationSupport();
  const fs::path snapshot = support / "snapshot.json", place = support / SignOutMark::fileName;
  const std::string entry = R"({"path":")" + snapshot.string() + R"("})";
  std::string repeated = R"({"account":"x","files":[)" + entry;
  while (repeated.size() + entry.size() + 3 < SignOutMark::sizeLimit) repeated += "," + entry;
  repeated += "]}";
  ASSERT_TRUE(AtomicFile::write(place, repeated));
  auto found = SignOutMark::readAll({snapshot});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].second.account, "x");
  EXPECT_EQ(found[0].second.files.size(), 1u);

  const std::string padded =
      R"({"account":"x","files":[)" + entry + "]" + std::string(SignOutMark::sizeLimit, ' ') + "}";
  ASSERT_TRUE(AtomicFile::write(place, padded));
  found = SignOutMark::readAll({snapshot});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].second.account.empty()) << "taken for damaged, not read";
  EXPECT_FALSE(fs::exists(place));
  EXPECT_EQ(fs::file_size(support / (SignOutMark::fileName + ".bad")), padded.size());
}

// Where the support folder cannot take the mark, the state folder does; where neither can, it is kept
// nowhere, and says so.
TEST(SignOutMark, GoesToTheStateFolderAndElseNowhere) {
  ScratchFolders home;
  const fs::path support = *Folders::applicationSupport();
  fs::create_directories(support / SignOutMark::fileName / "held");
  const SignOutMark mark = SignOutMark::of("acct-a", {support / "snapshot.json"});
  EXPECT_EQ(mark.write(), home.root() / "state" / "Wendlow" / SignOutMark::fileName);
  EXPECT_EQ(SignOutMark::readAll({support / "snapshot.json"}).size(), 1u) << "a folder in its place is no mark";

  ASSERT_TRUE(AtomicFile::write(home.root() / "a-file", "x"));
  home.set("XDG_STATE_HOME", (home.root() / "a-file" / "state").string());
  EXPECT_FALSE(mark.write());
}

}  // namespace
}  // namespace wendlow
