/*
 * Exercises FailureRecords through a fixture that owns a scratch home, a counting delivery and a
 * manual scheduler, so stores, loads and scheduled flushes all run under the test's control.
 * Records are written with store and read back with load inside queue().sync, so each assertion
 * sees the state after the queued work has finished. The tests cover merging and capping of
 * counts, the fifty-record limit, reading the file back in a new instance, damaged or unreadable
 * files, debounced delivery and the one-time opened stamp. The last two tests check the static
 * helpers that normalise codes and build entries.
 */
#include <gtest/gtest.h>

#include "../Platform/ScratchFolders.h"
#include "WendlowKit/Feedback/FailureRecords.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {
namespace {

using Entry = FailureRecords::Entry;

// Counts flush calls instead of sending anything, so the debounce test can tell whether a
// scheduled delivery ran.
struct CountingDelivery : FailureRecords::Delivery {
  int flushes = 0;
  void flush(FailureRecords&, Instant) override { ++flushes; }
};

// Scheduled work is kept here and run by the test, so no test waits for real seconds.
struct ManualScheduler {
  // Each pair is the delay in seconds and the work; nothing runs until a test calls the work
  // itself.
  std::vector<std::pair<double, std::function<void()>>> items;
  // The lambda captures this, so the scheduler must outlive the FailureRecords it is handed to;
  // the fixture declares it before records, so it is built first and destroyed last.
  FailureRecords::Scheduler get() {
    return [this](double s, std::function<void()> w) { items.emplace_back(s, std::move(w)); };
  }
};

// Every entry is for feature sync; the defaults give count 1, no account kind and a fixed
// timestamp, so calls that differ only in count merge.
Entry entry(std::string event, std::string code, std::int64_t count = 1, std::optional<std::string> kind = {},
            std::string ts = "2026-01-01T00:00:00Z") {
  return Entry{std::move(ts), std::move(event), "sync", std::move(kind), count, std::move(code)};
}

class FailureRecordsTest : public ::testing::Test {
 protected:
  testing::ScratchFolders home;
  std::filesystem::path file = home.root() / "support" / "FeedbackHub" / "records.json";
  ManualScheduler scheduler;
  std::shared_ptr<CountingDelivery> delivery = std::make_shared<CountingDelivery>();
  // Declared after file, delivery and scheduler because members initialise in declaration order
  // and records is built from all three.
  FailureRecords records{file, delivery, scheduler.get()};

  // Loads on the records' queue, so the read runs after any store still queued there.
  FailureRecords::State state() {
    FailureRecords::State s;
    records.queue().sync([&] { s = records.load(); });
    return s;
  }
  void store(const Entry& e) {
    records.queue().sync([&] { records.store(e); });
  }
};

TEST_F(FailureRecordsTest, MergesMatchingRecordsAndCapsTheCount) {
  // Counts 3 and 4 for the same event and code merge into one record of 7, and the merged record
  // keeps the earlier timestamp.
  store(entry("action_failed", "x.1", 3, {}, "2026-01-01T00:00:00Z"));
  store(entry("action_failed", "x.1", 4, {}, "2026-02-02T00:00:00Z"));
  store(entry("action_failed", "x.1", 1, "halvorn"));  // an account kind makes it another record
  // 9999 plus the 5 below would be 10004; the merged count stops at 10000.
  store(entry("big", "c", 9999));
  store(entry("big", "c", 5));
  auto s = state();
  ASSERT_EQ(s.pending.size(), 3u);
  EXPECT_EQ(s.pending[0].count, 7);
  EXPECT_EQ(s.pending[0].ts, "2026-01-01T00:00:00Z") << "the first occurrence keeps its time";
  EXPECT_EQ(s.pending[1].account_kind, "halvorn");
  EXPECT_EQ(s.pending[2].count, 10000);
  // The first stored action also fills the journey's first_action step with its time and feature.
  ASSERT_TRUE(s.journey.count("first_action"));
  EXPECT_EQ(s.journey["first_action"].ts, "2026-01-01T00:00:00Z");
  EXPECT_EQ(s.journey["first_action"].feature, "sync");
}

TEST_F(FailureRecordsTest, KeepsTheNewestFifty) {
  // Fifty-one events e0 to e50 overflow the fifty-record limit by one, so the oldest, e0, is
  // dropped and e1 comes first.
  for (int i = 0; i < 51; ++i) store(entry("e" + std::to_string(i), "c"));
  auto s = state();
  ASSERT_EQ(s.pending.size(), 50u);
  EXPECT_EQ(s.pending.front().event, "e1");
  EXPECT_EQ(s.pending.back().event, "e50");
}

TEST_F(FailureRecordsTest, SurvivesARestartAndIgnoresAnOlderFileFormat) {
  store(entry("action_failed", "x.1"));
  // A second instance on the same path must read back exactly what the first wrote.
  FailureRecords again(file);
  FailureRecords::State s;
  again.queue().sync([&] { s = again.load(); });
  EXPECT_EQ(s, state());
  EXPECT_EQ(testing::modeOf(file), 0600u);

  // A file without the journeySent key counts as an older format and loads as an empty State.
  ASSERT_TRUE(AtomicFile::write(file, R"({"pending":[],"journey":{},"sentDay":"","sentToday":0})"));
  FailureRecords older(file);
  older.queue().sync([&] { s = older.load(); });
  EXPECT_EQ(s, FailureRecords::State{}) << "a file without journeySent reads as empty";
}

TEST_F(FailureRecordsTest, ADamagedFileIsMovedAsideAndReported) {
  std::vector<std::string> reports;
  // The reporter is process-wide, so it is cleared again below before the test ends.
  AtomicFile::setDamageReporter([&](const std::string& line) { reports.push_back(line); });
  ASSERT_TRUE(AtomicFile::write(file, R"({"pending":[{"ts":)"));
  FailureRecords damaged(file);
  damaged.queue().sync([&] { damaged.store(entry("action_failed", "x.1")); });
  AtomicFile::setDamageReporter({});
  // The unparseable bytes are moved unchanged to a .bad sibling, and the store then writes a fresh
  // file that holds only the new entry.
  EXPECT_EQ(AtomicFile::read(file.string() + ".bad"), R"({"pending":[{"ts":)") << "kept aside, not overwritten";
  EXPECT_EQ(reports.size(), 1u);
  FailureRecords::State s;
  FailureRecords again(file);
  again.queue().sync([&] { s = again.load(); });
  EXPECT_EQ(s.pending.size(), 1u);
}

// A file that opens but cannot be read (a folder here; EIO or EMFILE alike) is not damaged: it stays
// where it is and nothing is written over it in this process.
TEST_F(FailureRecordsTest, AFileThatCannotBeReadNowIsLeftAlone) {
  std::vector<std::string> reports;
  AtomicFile::setDamageReporter([&](const std::string& line) { reports.push_back(line); });
  // A folder at the file's path opens but fails to read, which is the case the comment above
  // describes.
  std::filesystem::create_directories(file / "kept");
  FailureRecords records(file);
  records.queue().sync([&] { records.store(entry("action_failed", "x.1")); });
  AtomicFile::setDamageReporter({});
  EXPECT_TRUE(std::filesystem::is_directory(file / "kept"));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".bad"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("could not be read now"), std::string::npos) << reports[0];
}

TEST_F(FailureRecordsTest, DeliveriesAreDebounced) {
  // noteOpened schedules a delivery with openedFlushDelay; the store right after it joins that
  // delivery instead of scheduling a second.
  records.noteOpened();
  store(entry("a", "b"));
  // An empty task waits until both requests above have been handled on the queue.
  records.queue().sync([] {});
  ASSERT_EQ(scheduler.items.size(), 1u) << "the second request joins the delivery already scheduled";
  EXPECT_EQ(scheduler.items[0].first, FailureRecords::openedFlushDelay);
  records.queue().sync(scheduler.items[0].second);
  EXPECT_EQ(delivery->flushes, 1);
  // Once the delivery has run, a new store schedules the next one with storeFlushDelay.
  store(entry("a", "b"));
  ASSERT_EQ(scheduler.items.size(), 2u) << "a record after the delivery started schedules the next one";
  EXPECT_EQ(scheduler.items[1].first, FailureRecords::storeFlushDelay);
}

TEST_F(FailureRecordsTest, OpenedIsStampedOncePerInstallation) {
  // The later call leaves the first stamp in place, and the opened step carries no feature.
  records.noteOpened(*IsoDate::parse("2026-01-01T10:00:00Z"));
  records.noteOpened(*IsoDate::parse("2026-05-05T10:00:00Z"));
  auto s = state();
  EXPECT_EQ(s.journey["opened"].ts, "2026-01-01T10:00:00Z");
  EXPECT_FALSE(s.journey["opened"].feature);
}

TEST(FailureRecordsCodes, NormalisedCodes) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"inner space", "unspecified"},
               {"tab\there", "unspecified"},
               {"nbsp\xc2\xa0here", "unspecified"},
               {"\xc3\xa9!", "none"},
               {"", "none"},
               {"a#b!c", "abc"},
               {"NSURLErrorDomain.-1009", "NSURLErrorDomain.-1009"},
               {"https://x:1/y", "https://x:1/y"}};
  // Inner spaces or tabs give unspecified, input with no allowed character left gives none, and
  // other characters outside the allowed set are dropped, so a#b!c becomes abc.
  for (const auto& c : cases) EXPECT_EQ(FailureRecords::normalizedCode(c.in), c.out) << c.in;
  // Codes longer than 60 characters are cut to 60: 70 a's come back as 60.
  EXPECT_EQ(FailureRecords::normalizedCode(std::string(70, 'a')), std::string(60, 'a'));
  EXPECT_EQ(FailureRecords::code(std::nullopt), "none");
  // An error identity is written as its two parts joined by a dot, so WLError and -3 give
  // WLError.-3.
  EXPECT_EQ(FailureRecords::code(FailureRecords::ErrorIdentity{"WLError", -3}), "WLError.-3");
}

TEST(FailureRecordsCodes, ProducerEntries) {
  auto now = *IsoDate::parse("2026-03-05T14:07:09Z");
  // An event name with capitals and a space fails the name check and becomes other, as does the
  // account kind x y; no code and no error give none, and a count of 0 is raised to 1.
  auto e = FailureRecords::makeEntry("sync", std::nullopt, std::nullopt, "Action Failed", std::string("x y"), 0, now);
  EXPECT_EQ(e.ts, "2026-03-05T14:07:09Z");
  EXPECT_EQ(e.event, "other");
  EXPECT_EQ(e.account_kind, "other");
  EXPECT_EQ(e.code, "none");
  EXPECT_EQ(e.count, 1);
  // A given count of 25000 is capped at 10000, and a missing account kind stays empty rather than
  // becoming other.
  e = FailureRecords::makeEntry("signin", std::string("magic_link_rejected"), FailureRecords::ErrorIdentity{"d", 1},
                                "signin_failed", std::nullopt, 25000, now);
  EXPECT_EQ(e.code, "magic_link_rejected") << "a given code wins over the error";
  EXPECT_EQ(e.count, 10000);
  EXPECT_FALSE(e.account_kind);
  // Names of up to 40 characters pass; 41 characters or a leading digit give other.
  EXPECT_EQ(FailureRecords::checkedName(std::string(40, 'a')), std::string(40, 'a'));
  EXPECT_EQ(FailureRecords::checkedName(std::string(41, 'a')), "other");
  EXPECT_EQ(FailureRecords::checkedName("9lives"), "other");
}

}  // namespace
}  // namespace wendlow
