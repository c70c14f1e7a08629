/*
 * Tests for the clock layer. TimeZone turns wall-clock readings into instants and back across
 * offset changes, resolves the current zone from a chain of sources, and refuses unknown names.
 * CivilDay does calendar arithmetic, and FixedClock holds an instant and a zone that the test can
 * move. The ZoneSources fixture builds a per-process temporary directory holding a symlink and a
 * file, so zone resolution reads real filesystem entries that the test controls.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "WendlowKit/Clock/Clock.h"

namespace wendlow {
namespace {

using namespace std::chrono;

// The result is dereferenced unchecked; callers pass readings that have an instant in UTC.
Instant utcAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return *TimeZone::utc().instant(CivilTime{{y, mo, d}, h, mi, s});
}

// A name that does not resolve records a failure and falls back to UTC, so the rest of the test
// still runs.
TimeZone zone(const char* id) {
  auto z = TimeZone::named(id);
  EXPECT_TRUE(z) << id;
  return z.value_or(TimeZone::utc());
}

TEST(TimeZone, ReadsAndResolvesWallClocksAcrossChanges) {
  struct Case {
    const char* zone;
    CivilTime local;
    Instant expected;
    const char* why;
  };
  // In a gap, the expected instant is the moment of the change. For example, New York at 02:30 on
  // 2025-03-09 gives 07:00Z, which reads 03:00 local. In an overlap, the earlier reading wins:
  // 01:30 EDT is 05:30Z. A reading inside Apia's skipped day likewise gives the instant of the
  // jump.
  const Case cases[] = {
      {"Europe/Lisbon", {{2025, 3, 4}, 0, 0, 0}, utcAt(2025, 3, 4), "winter: offset 0"},
      {"America/New_York", {{2025, 3, 9}, 2, 30, 0}, utcAt(2025, 3, 9, 7), "skipped 02:30 gives the change (07:00Z)"},
      {"America/New_York", {{2025, 11, 2}, 1, 30, 0}, utcAt(2025, 11, 2, 5, 30), "repeated 01:30 gives the earlier"},
      {"America/Santiago", {{2022, 9, 11}, 0, 0, 0}, utcAt(2022, 9, 11, 4), "skipped midnight gives 01:00 local"},
      {"Asia/Beirut", {{2024, 3, 31}, 0, 0, 0}, utcAt(2024, 3, 30, 22), "skipped midnight gives 01:00 local"},
      {"Pacific/Apia", {{2011, 12, 30}, 12, 0, 0}, utcAt(2011, 12, 30, 10), "a day the zone skipped entirely"},
      {"Pacific/Kiritimati", {{2025, 1, 1}, 0, 0, 0}, utcAt(2024, 12, 31, 10), "UTC+14"},
  };
  for (const auto& c : cases) {
    const TimeZone z = zone(c.zone);
    EXPECT_EQ(z.instant(c.local), std::optional<Instant>(c.expected)) << c.zone << ": " << c.why;
  }
  // Readings round-trip on both sides of a change.
  const TimeZone ny = zone("America/New_York");
  // One second before the spring jump reads 01:59:59, and the jump itself reads 03:00:00, so no
  // 02:xx reading ever appears.
  EXPECT_EQ(ny.civil(utcAt(2025, 3, 9, 6, 59, 59)), (CivilTime{{2025, 3, 9}, 1, 59, 59}));
  EXPECT_EQ(ny.civil(utcAt(2025, 3, 9, 7)), (CivilTime{{2025, 3, 9}, 3, 0, 0}));
  EXPECT_EQ(ny.offset(utcAt(2025, 7, 1)), hours(-4));
  // The instant of Apia's jump already falls on December 31.
  EXPECT_EQ(zone("Pacific/Apia").day(utcAt(2011, 12, 30, 10)), (CivilDay{2011, 12, 31}));
  // Readings beyond what an instant can hold have no instant.
  EXPECT_FALSE(TimeZone::utc().instant({{9999, 1, 1}, 0, 0, 0}));
  EXPECT_FALSE(ny.instant({{1000, 1, 1}, 0, 0, 0}));
}

TEST(TimeZone, UnknownNamesAreRefused) {
  EXPECT_FALSE(TimeZone::named(""));
  EXPECT_FALSE(TimeZone::named("Mars/Olympus_Mons"));
  // A path-like name is refused rather than looked up as a file.
  EXPECT_FALSE(TimeZone::named("../../etc/passwd"));
  EXPECT_EQ(TimeZone::utc().identifier(), "UTC");
  EXPECT_EQ(zone("Asia/Tokyo").identifier(), "Asia/Tokyo");
}

class ZoneSources : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries the process id, so concurrent test processes do not share it.
    // TearDown removes it whole.
    dir_ = std::filesystem::temp_directory_path() / ("wl-zone-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string link(const std::string& target) {
    const auto p = dir_ / "localtime";
    std::filesystem::create_symlink(target, p);
    return p.string();
  }
  std::string file(const std::string& content) {
    const auto p = dir_ / "timezone";
    std::ofstream(p) << content;
    return p.string();
  }
  std::string missing() const { return (dir_ / "missing").string(); }
  std::filesystem::path dir_;
};

TEST_F(ZoneSources, CurrentZoneComesFromTzThenLinkThenFileThenUtc) {
  const std::string tokyoLink = link("../usr/share/zoneinfo/Asia/Tokyo");
  const std::string lisbonFile = file("Europe/Lisbon\n");
  struct Case {
    std::optional<std::string> tz;
    std::string link;
    std::string file;
    const char* expected;
  };
  // TZ comes first if it names a known zone, with a leading ':' or a zoneinfo path prefix
  // stripped. Otherwise the symlink's target is used, then the file's first line without its
  // newline, then UTC. An unknown or empty TZ falls through as if it were unset.
  const Case cases[] = {
      {"America/Chicago", tokyoLink, lisbonFile, "America/Chicago"},
      {":America/Chicago", tokyoLink, lisbonFile, "America/Chicago"},
      {"/usr/share/zoneinfo/America/Chicago", tokyoLink, lisbonFile, "America/Chicago"},
      {"Nowhere/Special", tokyoLink, lisbonFile, "Asia/Tokyo"},
      {"", tokyoLink, lisbonFile, "Asia/Tokyo"},
      {std::nullopt, tokyoLink, lisbonFile, "Asia/Tokyo"},
      {std::nullopt, missing(), lisbonFile, "Europe/Lisbon"},
      {std::nullopt, missing(), missing(), "UTC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeZone::resolve({c.tz, c.link, c.file}).identifier(), c.expected) << c.tz.value_or("(unset)");
  }
}

TEST(CivilDay, CalendarArithmetic) {
  EXPECT_EQ((CivilDay{2024, 2, 28}.addingDays(1)), (CivilDay{2024, 2, 29}));
  EXPECT_EQ((CivilDay{2025, 12, 31}.addingDays(1)), (CivilDay{2026, 1, 1}));
  // addingMonths clamps to the last day of the target month. Jan 31 plus one month is Feb 28, or
  // Feb 29 in a leap year.
  EXPECT_EQ((CivilDay{2025, 1, 31}.addingMonths(1)), (CivilDay{2025, 2, 28}));
  EXPECT_EQ((CivilDay{2024, 1, 31}.addingMonths(1)), (CivilDay{2024, 2, 29}));
  // With 2025-03-04, a Tuesday, giving 3, weekday counts Sunday as 1.
  EXPECT_EQ((CivilDay{2025, 3, 4}.weekday()), 3);  // a Tuesday
  // daysUntil is signed, so an earlier target gives a negative count.
  EXPECT_EQ((CivilDay{2025, 3, 10}.daysUntil({2025, 3, 4})), -6);
  EXPECT_FALSE((CivilDay{2025, 2, 29}.isValid()));
  // iso pads the year to four digits.
  EXPECT_EQ((CivilDay{987, 3, 7}.iso()), "0987-03-07");
}

TEST(FixedClock, HoldsItsInstantAndZoneUntilMoved) {
  FixedClock clock(utcAt(2025, 3, 4, 12), zone("Europe/Lisbon"));
  // advance moves the held instant forward by 90 minutes, from 12:00 to 13:30; setZone changes
  // only the zone.
  clock.advance(minutes(90));
  EXPECT_EQ(clock.now(), utcAt(2025, 3, 4, 13, 30));
  clock.setZone(zone("Asia/Tokyo"));
  EXPECT_EQ(clock.zone().identifier(), "Asia/Tokyo");
  EXPECT_EQ(epochMillis(instantFromEpochMillis(-1)), -1);
  // -1 shows that negative epochs round-trip. An epoch past Instant's range saturates to
  // Instant::max rather than wrapping.
  EXPECT_EQ(instantFromEpochMillis(INT64_MAX), Instant::max()) << "out-of-range epochs saturate";
}

}  // namespace
}  // namespace wendlow
