/*
 * Checks the launch snapshot: it is saved through LaunchCache to a compact JSON file under a
 * scratch home, loaded back only for a matching account, and decoded in two passes, lists first
 * and the cached trip details separately, from the same bytes. Unreadable, out-of-range or foreign
 * files must load as nothing. A child process killed during a write must leave the earlier file
 * whole. Each test sets up ScratchFolders, so the cache path lands inside its own scratch root.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "../Platform/ScratchFolders.h"
#include "WendlowKit/AppSupport/LaunchCache.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/Platform/AtomicFile.h"
#include "WendlowKit/Platform/LatestOnlyWriter.h"

namespace wendlow {
namespace {

using namespace std::chrono;

TripSummary summary(std::string id, std::string start, std::string end) {
  TripSummary t;
  t.uuid = std::move(id);
  t.name = "Trip " + t.uuid;
  t.start = std::move(start);
  t.end = std::move(end);
  return t;
}

// The saved time has 750 ms and the detail time has 500 ms, so the round trip can show that
// fractions are dropped.
LaunchSnapshot sample() {
  LaunchSnapshot s;
  s.account = "acct-1";
  s.savedAt = sys_days{2025y / 3 / 2} + 14h + 5min + 9s + 750ms;
  TripsResponse trips;
  trips.trips = {summary("a", "2025-03-10", "2025-03-12"), summary("b", "2025-04-01", "2025-04-03")};
  s.trips = trips;
  Me me;
  me.account = "acct-1";
  me.email = "pat@example.com";
  s.me = me;
  s.todoBadge = 4;
  Trip trip;
  trip.uuid = "a";
  trip.name = "Lisbon";
  s.details = std::map<std::string, Trip>{{"a", trip}};
  s.detailsSavedAt = std::map<std::string, Instant>{{"a", sys_days{2025y / 3 / 1} + 1h + 500ms}};
  return s;
}

TEST(LaunchSnapshot, RoundTripDropsFractionsAndKeepsEmptyMaps) {
  testing::ScratchFolders home;
  LaunchSnapshot::save(sample());
  // flush runs before the file is read, so the queued write has landed.
  LaunchCache::flush();
  auto file = LaunchCache::url();
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, home.root() / "data" / "Wendlow" / "wl-launch-snapshot.v1.json");
  // The file is readable and writable by its owner alone.
  EXPECT_EQ(testing::modeOf(*file), 0600u);
  auto read = LaunchCache::read();
  ASSERT_EQ(read.status, AtomicFile::ReadStatus::ok);
  const std::string& bytes = read.bytes;
  EXPECT_EQ(bytes.find('\n'), std::string::npos) << "compact";
  EXPECT_NE(bytes.find(R"("savedAt":"2025-03-02T14:05:09Z")"), std::string::npos);
  EXPECT_EQ(bytes.find("null"), std::string::npos) << "absent values are left out";

  auto back = LaunchSnapshot::load("acct-1");
  ASSERT_TRUE(back);
  // The fraction is gone from savedAt after saving and loading.
  EXPECT_EQ(back->savedAt, sys_days{2025y / 3 / 2} + 14h + 5min + 9s);
  ASSERT_TRUE(back->trips);
  EXPECT_EQ(back->trips->trips, sample().trips->trips);
  EXPECT_EQ(back->me->email, "pat@example.com");
  EXPECT_EQ(back->todoBadge, 4);
  EXPECT_EQ(back->details->at("a").name, "Lisbon");
  EXPECT_EQ(back->detailsSavedAt->at("a"), sys_days{2025y / 3 / 1} + 1h);
  // A workspace that was never set stays absent after the round trip.
  EXPECT_FALSE(back->workspace);

  LaunchSnapshot bare;
  bare.account = "x";
  // Empty maps set with emplace must decode as present and empty, not as absent.
  bare.details.emplace();
  bare.detailsSavedAt.emplace();
  auto again = LaunchSnapshot::decode(encodeJson(bare));
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->details && again->details->empty());
  EXPECT_TRUE(again->detailsSavedAt && again->detailsSavedAt->empty());
}

// The first frame reads everything but the cached details; the details follow from the same bytes.
TEST(LaunchSnapshot, ListsFirstThenDetails) {
  std::string bytes = encodeJson(sample());
  auto whole = LaunchSnapshot::decode(bytes);
  ASSERT_TRUE(whole);
  // 99 is a sentinel, so a count of 1 proves the function wrote it.
  std::size_t counted = 99;
  auto lists = LaunchSnapshot::decodeWithoutDetails(bytes, &counted);
  ASSERT_TRUE(lists);
  ASSERT_TRUE(whole->details);
  EXPECT_EQ(counted, whole->details->size()) << "the details are counted, not built";
  EXPECT_FALSE(lists->details);
  EXPECT_FALSE(lists->detailsSavedAt);
  LaunchSnapshot withoutDetails = *whole;
  withoutDetails.details.reset();
  withoutDetails.detailsSavedAt.reset();
  // Apart from the two detail fields, the lists-only decode matches the full decode when encoded.
  EXPECT_EQ(encodeJson(*lists), encodeJson(withoutDetails)) << "everything else reads as in one piece";
  auto details = LaunchSnapshot::decodeDetails(bytes);
  ASSERT_TRUE(details);
  ASSERT_TRUE(details->details);
  EXPECT_EQ(details->account, whole->account) << "the details say whose they are";
  EXPECT_EQ(details->details->at("a").name, "Lisbon");
  EXPECT_EQ(details->detailsSavedAt, whole->detailsSavedAt);

  struct Broken {
    const char* name;
    std::string text;
    bool lists, details;
  } cases[] = {
      {"malformed inside the details",
       R"({"account":"a","savedAt":"2025-03-02T14:05:09Z","todoBadge":1,"details":{"x":[}})", false, false},
      {"a detail that does not decode",
       R"({"account":"a","savedAt":"2025-03-02T14:05:09Z","todoBadge":1,"details":{"x":5}})", true, false},
      {"a list that does not decode",
       R"({"account":"a","savedAt":"2025-03-02T14:05:09Z","todoBadge":"1","details":{}})", false, true},
      {"skipped scalars and nesting",
       R"({"details":null,"account":"a","x":[{"details":1}],"savedAt":"2025-03-02T14:05:09Z","todoBadge":1})", true,
       true},
      {"details without an account", R"({"savedAt":"2025-03-02T14:05:09Z","todoBadge":1,"details":{}})", false, false},
      {"not an object", "[1,2]", false, false},
      {"empty", "", false, false},
  };
  std::size_t none = 99, two = 99;
  ASSERT_TRUE(
      LaunchSnapshot::decodeWithoutDetails(R"({"account":"a","savedAt":"2025-03-02T14:05:09Z","todoBadge":1})", &none));
  ASSERT_TRUE(LaunchSnapshot::decodeWithoutDetails(
      R"({"account":"a","savedAt":"2025-03-02T14:05:09Z","todoBadge":1,"details":{"x":5,"y":{"z":[1]}}})", &two));
  EXPECT_EQ(none, 0u);
  EXPECT_EQ(two, 2u);
  for (const auto& c : cases) {
    EXPECT_EQ(LaunchSnapshot::decodeWithoutDetails(c.text).has_value(), c.lists) << c.name;
    EXPECT_EQ(LaunchSnapshot::decodeDetails(c.text).has_value(), c.details) << c.name;
  }
}

TEST(LaunchSnapshot, InstantsOutsideTheClocksRangeAreRefused) {
  // The clock counts nanoseconds in 64 bits: about 1677-09-21 to 2262-04-11.
  for (const char* inside : {"2262-04-11T23:47:16Z", "1677-09-21T00:12:44Z", "1970-01-01T00:00:00Z"}) {
    auto t = IsoDate::parse(inside);
    ASSERT_TRUE(t) << inside;
    // Each boundary instant formats back to exactly the text it was parsed from.
    EXPECT_EQ(IsoDate::format(*t), inside);
  }
  // One second past either end of the range, and dates further out, fail to parse.
  for (const char* outside : {"2262-04-11T23:47:17Z", "1677-09-21T00:12:43Z", "2263-01-01T00:00:00Z",
                              "9999-12-31T23:59:59Z", "0000-01-01T00:00:00Z"})
    EXPECT_FALSE(IsoDate::parse(outside)) << outside;
}

TEST(LaunchSnapshot, UnreadableOrForeignFilesGiveNothing) {
  testing::ScratchFolders home;
  const std::string good = encodeJson(sample());
  struct Case {
    const char* why;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"valid", good, true},
      {"unknown key", R"({"account":"acct-1","savedAt":"2025-03-02T14:05:09Z","todoBadge":0,"extra":[1]})", true},
      {"truncated", good.substr(0, good.size() / 2), false},
      {"empty", "", false},
      {"not JSON", "\x89PNG\r\n", false},
      {"no todoBadge", R"({"account":"acct-1","savedAt":"2025-03-02T14:05:09Z"})", false},
      {"fraction of a second", R"({"account":"acct-1","savedAt":"2025-03-02T14:05:09.5Z","todoBadge":0})", false},
      {"zone offset", R"({"account":"acct-1","savedAt":"2025-03-02T14:05:09+01:00","todoBadge":0})", false},
      {"far future", R"({"account":"acct-1","savedAt":"2263-01-01T00:00:00Z","todoBadge":0})", false},
      {"far past", R"({"account":"acct-1","savedAt":"1013-03-02T14:05:09Z","todoBadge":0})", false},
      {"far-future detail date",
       R"({"account":"acct-1","savedAt":"2025-03-02T14:05:09Z","todoBadge":0,"detailsSavedAt":{"a":"9999-12-31T23:59:59Z"}})",
       false},
      {"badge as text", R"({"account":"acct-1","savedAt":"2025-03-02T14:05:09Z","todoBadge":"4"})", false},
      {"nested trip without uuid",
       R"({"account":"acct-1","savedAt":"2025-03-02T14:05:09Z","todoBadge":0,"details":{"a":{"name":"x"}}})", false},
      {"bad detail date",
       R"({"account":"acct-1","savedAt":"2025-03-02T14:05:09Z","todoBadge":0,"detailsSavedAt":{"a":"yesterday"}})",
       false},
      {"another account", R"({"account":"acct-2","savedAt":"2025-03-02T14:05:09Z","todoBadge":0})", false},
      {"account differs in case", R"({"account":"ACCT-1","savedAt":"2025-03-02T14:05:09Z","todoBadge":0})", false},
  };
  // Each case is written over the cache file directly and then loaded for "acct-1".
  auto file = *LaunchCache::url();
  for (const auto& c : cases) {
    // An unknown key is tolerated, but any bad or out-of-range date, a text badge, an incomplete
    // nested trip, or an account that differs, even only in case, makes the load give nothing.
    ASSERT_TRUE(AtomicFile::write(file, c.bytes));
    EXPECT_EQ(LaunchSnapshot::load("acct-1").has_value(), c.loads) << c.why;
  }
  EXPECT_FALSE(LaunchSnapshot::load("")) << "an empty account never reads the file";
  // Once the file is gone, a load also gives nothing.
  AtomicFile::remove(file);
  EXPECT_FALSE(LaunchSnapshot::load("acct-1"));
}

TEST(LaunchSnapshot, AKillDuringAWriteLeavesThePreviousSnapshot) {
  testing::ScratchFolders home;
  LaunchSnapshot::save(sample());
  LaunchCache::flush();
  auto file = *LaunchCache::url();
  LaunchSnapshot big = sample();
  // 3000 extra trips and a badge of 99 make the new snapshot unlike the saved one, so reading back
  // a badge of 4 proves the old file survived.
  for (int i = 0; i < 3000; ++i) big.trips->trips.push_back(summary("t" + std::to_string(i), "2025-05-01", ""));
  big.todoBadge = 99;

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child writes through a writer of its own (the parent's queue thread does not exist here)
    // and dies once part of the new snapshot is on disk.
    AtomicFile::setProgressHookForTesting([](std::size_t) { ::kill(::getpid(), SIGKILL); });
    LatestOnlyWriter writer("child");
    writer.save(file, [&big] { return std::optional<std::string>(encodeJson(big)); });
    writer.flush();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child was meant to die mid-write";
  auto back = LaunchSnapshot::load("acct-1");
  ASSERT_TRUE(back) << "the previous file is whole";
  // The badge from the first save, not 99, shows the earlier snapshot is what remains.
  EXPECT_EQ(back->todoBadge, 4);
}

}  // namespace
}  // namespace wendlow
