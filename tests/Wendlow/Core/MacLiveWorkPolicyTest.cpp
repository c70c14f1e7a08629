/*
 * Tests how the live-work policy decides whether uploads in progress should hold back an update.
 * describe turns upload ages in seconds into wording, or into none when no upload counts.
 * beginUpload and endUpload track uploads by token against the fixture's uptime clock, and each
 * hold writes a log line. The tests also cover token uniqueness across threads and a self-check
 * that reports its wiring through VQUpdate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <thread>

#include "Wendlow/Core/MacLiveWorkPolicy.h"
#include "WendlowKit/Update/VQUpdate.h"

namespace wendlow {
namespace {

class LiveWorkTest : public ::testing::Test {
 protected:
  // Seconds of uptime; tests add to it to age the uploads begun earlier.
  double uptime = 10000;
  std::vector<std::string> logged;
  void SetUp() override {
    // The hooks capture this fixture, so TearDown clears them with empty functions before the
    // fixture is destroyed.
    MacLiveWorkPolicy::setUptimeForTesting([this] { return uptime; });
    MacLiveWorkPolicy::setSystemLogForTesting([this](const std::string& l) { logged.push_back(l); });
  }
  void TearDown() override {
    MacLiveWorkPolicy::setUptimeForTesting({});
    MacLiveWorkPolicy::setSystemLogForTesting({});
  }
};

// Only ages from 0 to 1800 inclusive count: in {99999, 5} only 5 counts, so the wording is
// singular, while 1800.001, negative and NaN ages count as nothing.
TEST_F(LiveWorkTest, HoldRule) {
  struct Case {
    std::vector<double> ages;
    std::optional<std::string> wording;
  } cases[] = {
      {{}, std::nullopt},
      {{3}, "a document upload is in progress"},
      {{1, 20}, "2 document uploads are in progress"},
      {{99999, 5}, "a document upload is in progress"},
      {{0}, "a document upload is in progress"},
      {{1800}, "a document upload is in progress"},
      {{1800.001}, std::nullopt},
      {{-2}, std::nullopt},
      {{std::nan("")}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MacLiveWorkPolicy::describe(c.ages), c.wording) << c.ages.size();
}

TEST_F(LiveWorkTest, UploadsHoldUntilTheyEndOrLeaveTheWindow) {
  EXPECT_FALSE(MacLiveWorkPolicy::shouldHold());
  EXPECT_TRUE(logged.empty()) << "no hold, no log line";
  auto a = MacLiveWorkPolicy::beginUpload();
  auto b = MacLiveWorkPolicy::beginUpload();
  EXPECT_GT(b, a);
  uptime += 3;
  EXPECT_EQ(MacLiveWorkPolicy::holdReason(), "2 document uploads are in progress");
  EXPECT_EQ(logged.back(), "[VQUpdate] live work: 2 document uploads are in progress");
  // Ending the same token twice or an unknown token changes nothing beyond removing a; one upload
  // is still counted.
  MacLiveWorkPolicy::endUpload(a);
  MacLiveWorkPolicy::endUpload(a);
  MacLiveWorkPolicy::endUpload(987654);
  EXPECT_EQ(MacLiveWorkPolicy::holdReason(), "a document upload is in progress");
  // b is now 1803 seconds old, past the 1800-second window, so nothing holds even though it was
  // never ended.
  uptime += 1800;  // b is now 1803 s old: leaked, no longer live
  EXPECT_FALSE(MacLiveWorkPolicy::shouldHold());
  MacLiveWorkPolicy::endUpload(b);
}

TEST_F(LiveWorkTest, TokensAreUniqueAcrossThreads) {
  std::vector<std::int64_t> tokens(400);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // 4 threads each take 100 tokens into their own slots, so the set must hold 400 distinct
      // values.
      for (int i = 0; i < 100; ++i) tokens[static_cast<std::size_t>(t * 100 + i)] = MacLiveWorkPolicy::beginUpload();
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(std::set<std::int64_t>(tokens.begin(), tokens.end()).size(), 400u);
  for (auto tok : tokens) MacLiveWorkPolicy::endUpload(tok);
  EXPECT_FALSE(MacLiveWorkPolicy::shouldHold());
}

TEST_F(LiveWorkTest, SelfCheckPassesAndWiresTheUpdaterHook) {
  std::ostringstream out;
  // The self-check returns 0 and prints exactly this line, then leaves no upload in progress.
  EXPECT_EQ(MacLiveWorkPolicy::selfTest(out), 0);
  EXPECT_EQ(out.str(),
            "live-work selftest OK (3 hold decoys, 3 install controls, wiring through VQUpdate.mustNotInstallNow incl. "
            "a thrown upload)\n");
  EXPECT_TRUE(VQUpdate::liveWorkHookDeclared());
  EXPECT_FALSE(MacLiveWorkPolicy::shouldHold()) << "the self-check leaves no upload behind";
}

}  // namespace
}  // namespace wendlow
