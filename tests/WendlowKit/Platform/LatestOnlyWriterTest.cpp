/*
 * Tests that LatestOnlyWriter keeps only the newest pending save for a file while one save's
 * encoding is still running. It also checks that clear drops both the queued save and the result
 * of the running one, and that an encoding giving no value leaves the file as it was. The fixture
 * holds one writer on one scratch file. blockingSave parks an encoding until the test sets
 * release, so the saves and clears that follow arrive while a write is under way. Each test sets
 * release before flush, so the parked encoding can finish.
 */
#include <gtest/gtest.h>

#include <future>

#include "../Platform/ScratchFolders.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/LatestOnlyWriter.h"

namespace wendlow {
namespace {

class LatestOnlyWriterTest : public ::testing::Test {
 protected:
  testing::ScratchFolders home;
  std::filesystem::path file = home.root() / "snapshot.json";
  LatestOnlyWriter writer{"test.writer"};
  // The encoding waits on the shared future, and the test keeps the promise; setting it once lets
  // the parked encoding return.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // A promise can be set only once, so blockingSave may be called at most once per test; each test
  // gets a fresh fixture.
  std::promise<void> started;

  // A save whose encoding waits until the test releases it, holding the writer's queue.
  void blockingSave(std::string content) {
    writer.save(file, [this, content] {
      started.set_value();
      released.wait();
      return std::optional<std::string>(content);
    });
    // Waiting here makes sure the encoding has already begun before the test queues anything else,
    // so the later saves land behind a running write.
    started.get_future().wait();
  }
  static LatestOnlyWriter::Encode text(std::string s) {
    return [s] { return std::optional<std::string>(s); };
  }
};

TEST_F(LatestOnlyWriterTest, ABurstOfSavesWritesOnlyTheNewest) {
  blockingSave("first");
  for (int i = 0; i < 10; ++i) writer.save(file, text("save " + std::to_string(i)));
  release.set_value();
  writer.flush();
  EXPECT_EQ(AtomicFile::read(file), "save 9");
  EXPECT_EQ(writer.writes(), 2u) << "the running write, then the newest of the ten";
}

TEST_F(LatestOnlyWriterTest, ClearDropsQueuedSavesAndOutlivesARunningWrite) {
  blockingSave("old account");
  writer.save(file, text("old account, later"));
  writer.clear(file);
  release.set_value();
  writer.flush();
  EXPECT_FALSE(std::filesystem::exists(file)) << "neither the running nor the queued save survives the clear";
  writer.save(file, text("new account"));
  writer.flush();
  EXPECT_EQ(AtomicFile::read(file), "new account");
}

TEST_F(LatestOnlyWriterTest, EncodingThatGivesNothingWritesNothing) {
  ASSERT_TRUE(AtomicFile::write(file, "kept"));
  writer.save(file, [] { return std::optional<std::string>(); });
  writer.flush();
  EXPECT_EQ(AtomicFile::read(file), "kept");
}

}  // namespace
}  // namespace wendlow
