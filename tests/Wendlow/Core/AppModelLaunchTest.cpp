// Launch with a snapshot in place: what waits for the first frame, and what the saved file keeps
// while the cached trip details are still only in the file.

#include <filesystem>
#include <functional>
#include <optional>

#include "../../WendlowKit/Platform/FifoWatch.h"
#include "AppModelFixture.h"
#include "Wendlow/Core/Network.h"
#include "Wendlow/Core/TripListModels.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"

namespace wendlow {
namespace {

using namespace std::chrono;
using testing::AppModelTest;
using testing::session;

class LaunchTest : public AppModelTest {
 protected:
  static Trip detail(const std::string& id, const std::string& name) {
    Trip t;
    t.uuid = id;
    t.name = name;
    return t;
  }
  static TripSummary summary(const std::string& id) {
    TripSummary t;
    t.uuid = id;
    t.name = "Trip " + id;
    t.start = "2026-04-01";
    t.end = "2026-04-02";
    return t;
  }

  // acct-1's snapshot with upcoming trips a, b, c and the cached details of all three.
  void saveSnapshotOfThreeTrips() {
    LaunchSnapshot s;
    s.account = "acct-1";
    s.savedAt = clock.now();
    s.trips = TripsResponse{};
    s.trips->trips = {summary("a"), summary("b"), summary("c")};
    s.details.emplace();
    s.detailsSavedAt.emplace();
    for (const char* id : {"a", "b", "c"}) {
      (*s.details)[id] = detail(id, std::string("cached ") + id);
      (*s.detailsSavedAt)[id] = clock.now() - seconds(30);
    }
    LaunchSnapshot::save(s);
    LaunchCache::flush();
  }

  static std::map<std::string, std::string> namesOnDisk() {
    auto stored = LaunchSnapshot::load("acct-1");
    std::map<std::string, std::string> names;
    if (stored && stored->details)
      for (const auto& [id, trip] : *stored->details) names[id] = trip.name;
    return names;
  }

  // Waits until no background job of the network pool runs, then delivers what they posted.
  static void settle() {
    ASSERT_TRUE(testing::spinUntil([] { return networkPool().activeThreadCount() == 0; }));
    QCoreApplication::processEvents();
  }
};

// A save made before the cached details are read back (a refresh, a prefetch, right before quitting)
// must keep the file's details: otherwise the next launch starts with none of them.
TEST_F(LaunchTest, ASaveBeforeTheDetailsAreBackKeepsTheFilesDetails) {
  saveSnapshotOfThreeTrips();
  vault->stored = session("tok");
  {
    auto model = makeModel();
    ASSERT_TRUE(model->cachedDetailsPending());
    ASSERT_TRUE(model->tripDetails().empty());
    model->setTripDetails({{"a", detail("a", "fetched a")}});
    model->setTripDetailSavedAt({{"a", clock.now()}});
    model->saveSnapshot();
    model->saveSnapshot();  // a second save keeps them too
    LaunchCache::flush();
    EXPECT_EQ(namesOnDisk(),
              (std::map<std::string, std::string>{{"a", "fetched a"}, {"b", "cached b"}, {"c", "cached c"}}))
        << "the fetched detail wins, the others stay";
  }  // the app quits before the details were read back

  auto stored = LaunchSnapshot::load("acct-1");
  ASSERT_TRUE(stored && stored->detailsSavedAt);
  EXPECT_EQ(stored->detailsSavedAt->at("a"), clock.now());
  EXPECT_EQ(stored->detailsSavedAt->at("b"), clock.now() - seconds(30)) << "a kept detail keeps its age";

  // The next launch gets all three back.
  auto next = makeModel();
  QSignalSpy restored(next.get(), &AppModel::cachedDetailsRestored);
  next->afterFirstFrame();
  ASSERT_TRUE(testing::spinUntil([&] { return restored.count() == 1; }));
  EXPECT_EQ(next->tripDetails().size(), 3u);
  EXPECT_EQ(next->tripDetails().at("a").name, "fetched a");

  // Once the details are back, a save writes the model's own set: a detail dropped since stays dropped.
  auto details = next->tripDetails();
  details.erase("c");
  next->setTripDetails(details);
  next->saveSnapshot();
  LaunchCache::flush();
  EXPECT_EQ(namesOnDisk(), (std::map<std::string, std::string>{{"a", "fetched a"}, {"b", "cached b"}}));
}

TEST_F(LaunchTest, CachedDetailsArrivingAfterASignOutAreDropped) {
  saveSnapshotOfThreeTrips();
  vault->stored = session("tok");
  auto model = makeModel();
  QSignalSpy restored(model.get(), &AppModel::cachedDetailsRestored);
  model->afterFirstFrame();  // the details are being read off the GUI thread
  model->signOut();
  model->adopt(session("tok2", "kim@example.com", "acct-2"), false);
  settle();
  testing::spinUntil([&] { return !model->isRefreshing(); });
  settle();
  EXPECT_EQ(restored.count(), 0);
  EXPECT_TRUE(model->tripDetails().empty()) << "acct-1's details never reach acct-2";

  model->saveSnapshot();
  LaunchCache::flush();
  auto stored = LaunchSnapshot::load("acct-2");
  ASSERT_TRUE(stored);
  EXPECT_TRUE(!stored->details || stored->details->empty()) << "nor acct-2's file";
  EXPECT_FALSE(LaunchSnapshot::load("acct-1"));
}

// The file is read again after the first frame: by then it may hold another account's snapshot
// (the other account signed in and out meanwhile, in another copy of the app). Its details stay out.
TEST_F(LaunchTest, CachedDetailsOfAnotherAccountsFileAreNotRestored) {
  saveSnapshotOfThreeTrips();
  vault->stored = session("tok");
  auto model = makeModel();
  ASSERT_TRUE(model->cachedDetailsPending());
  LaunchSnapshot other;
  other.account = "acct-2";
  other.savedAt = clock.now();
  other.details.emplace();
  (*other.details)["x"] = detail("x", "acct-2's trip");
  LaunchSnapshot::save(other);
  LaunchCache::flush();

  QSignalSpy restored(model.get(), &AppModel::cachedDetailsRestored);
  model->afterFirstFrame();
  ASSERT_TRUE(testing::spinUntil([&] { return restored.count() == 1; }));
  EXPECT_TRUE(model->tripDetails().empty());
}

// Something in the snapshot's place that cannot be read is no snapshot: the launch goes on at once,
// signed in, and the log says why in one line. A FIFO is never waited for; a file whose reads answer
// EIO (here a link to the process's own memory, read at its unmapped address 0) is an error, not a hang.
TEST_F(LaunchTest, ASnapshotThatCannotBeReadIsNoneAndTheLogSaysWhy) {
  namespace fs = std::filesystem;
  const fs::path file = *LaunchCache::url();
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string line;
  } cases[] = {
      {"an I/O error", [&] { fs::create_symlink("/proc/self/mem", file); },
       "launch: the snapshot could not be read (Input/output error); first frame will be the skeleton"},
      {"a folder", [&] { fs::create_directories(file); },
       "launch: the snapshot could not be read (Is a directory); first frame will be the skeleton"},
      {"a FIFO", [] {}, "launch: the snapshot could not be read (not a file); first frame will be the skeleton"},
  };
  vault->stored = session("tok");
  for (const auto& c : cases) {
    log.clear();
    fs::remove_all(file);
    c.make();
    std::optional<testing::FifoWatch> watch;
    if (std::string(c.what) == "a FIFO") {
      ASSERT_TRUE(watch.emplace(file).made());
    }
    auto m = makeModel();
    m->afterFirstFrame();
    if (watch) {
      EXPECT_TRUE(watch->stop()) << "the launch waited for the FIFO";
    }
    EXPECT_TRUE(logged(c.line)) << c.what;
    EXPECT_TRUE(m->session()) << c.what;
    EXPECT_TRUE(m->trips().empty()) << c.what;
    testing::spinUntil([&] { return !m->isRefreshing(); });
  }
}

TEST_F(LaunchTest, TheListModelsAreFilledWhenFirstAskedFor) {
  saveSnapshotOfThreeTrips();
  vault->stored = session("tok");
  auto model = makeModel();
  ASSERT_EQ(model->trips().size(), 3u);
  TripListModel& list = model->tripsModel();
  ASSERT_EQ(list.rowCount(), 3);
  EXPECT_EQ(list.index(1).data(IdRole).toString(), "b");
  model->setTrips({summary("c")});
  EXPECT_EQ(list.rowCount(), 1) << "and follow the field from then on";
}

}  // namespace
}  // namespace wendlow
