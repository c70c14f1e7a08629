#include <gtest/gtest.h>

#include "WendlowKit/Days/DueDay.h"
#include "WendlowKit/Days/PostponeOption.h"
#include "WendlowKit/Days/SavedStamp.h"

namespace wendlow {
namespace {

using namespace std::chrono;

TimeZone zone(const char* id) { return TimeZone::named(id).value_or(TimeZone::utc()); }
Instant at(const TimeZone& z, int y, int mo, int d, int h = 0, int mi = 0) {
  return *z.instant(CivilTime{{y, mo, d}, h, mi, 0});
}

TEST(DueDay, CountsFromTheReadersDay) {
  const TimeZone tokyo = zone("Asia/Tokyo");
  const TimeZone la = zone("America/Los_Angeles");
  struct Case {
    const char* due;
    Instant now;
    TimeZone zone;
    std::optional<std::int64_t> days;
    std::optional<std::string_view> label;
  };
  const Case cases[] = {
      {"2025-03-04", at(tokyo, 2025, 3, 4, 0, 30), tokyo, 0, "Today"},  // GMT still says the 3rd
      {"2025-03-04", at(la, 2025, 3, 4, 23, 30), la, 0, "Today"},       // GMT already says the 5th
      {"2025-03-05T09:00", at(la, 2025, 3, 4, 23, 30), la, 1, "Tomorrow"},
      {"2025-03-07", at(la, 2025, 3, 4, 12), la, 3, std::nullopt},
      {"2025-03-03", at(la, 2025, 3, 4, 12), la, -1, "Overdue"},
      {"soon", at(la, 2025, 3, 4, 12), la, std::nullopt, std::nullopt},
      {"", at(la, 2025, 3, 4, 12), la, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DueDay::daysUntil(c.due, c.now, c.zone), c.days) << c.due;
    EXPECT_EQ(DueDay::label(c.due, c.now, c.zone), c.label) << c.due;
    EXPECT_EQ(DueDay::isOverdue(c.due, c.now, c.zone), c.days && *c.days < 0) << c.due;
  }
}

TEST(SavedStamp, Labels) {
  const TimeZone lisbon = zone("Europe/Lisbon");
  const Instant now = at(lisbon, 2025, 3, 7, 10, 0);
  struct Case {
    Instant saved;
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {now - seconds(30), "12", "just now"},
      {now + seconds(30), "12", "just now"},
      {now - seconds(90), "12", "today at 9:58am"},
      {now + minutes(5), "24", "today at 10:05"},
      {at(lisbon, 2025, 3, 6, 23, 50), "12", "yesterday at 11:50pm"},
      {at(lisbon, 2025, 3, 6, 23, 50), "24", "yesterday at 23:50"},
      {at(lisbon, 2025, 3, 4, 19, 5), "12", "Mar 4 at 7:05pm"},
      {at(lisbon, 2024, 12, 31, 19, 0), "12", "Dec 31 at 7pm"},
  };
  for (const auto& c : cases) EXPECT_EQ(SavedStamp::label(c.saved, now, c.format, lisbon), c.expected);
}

TEST(PostponeOption, ChoicesByWeekdayAndZone) {
  const TimeZone ny = zone("America/New_York");
  struct Case {
    Instant now;
    std::vector<std::string> labels;
    const char* weekend;  // the isoDay of "This weekend", or of the one week choice on Saturdays
  };
  const Case cases[] = {
      // Wednesday 2025-03-05
      {at(ny, 2025, 3, 5, 9), {"Tomorrow", "In 2 days", "This weekend", "1 week", "2 weeks", "1 month"}, "2025-03-08"},
      // Thursday: the weekend is in two days
      {at(ny, 2025, 3, 6, 9), {"Tomorrow", "In 2 days", "1 week", "2 weeks", "1 month"}, nullptr},
      // Friday: the weekend is tomorrow
      {at(ny, 2025, 3, 7, 9), {"Tomorrow", "In 2 days", "1 week", "2 weeks", "1 month"}, nullptr},
      // Saturday: the weekend is a week away and takes that day
      {at(ny, 2025, 3, 8, 9), {"Tomorrow", "In 2 days", "This weekend", "2 weeks", "1 month"}, "2025-03-15"},
  };
  for (const auto& c : cases) {
    const auto options = PostponeOption::options(c.now, ny);
    std::vector<std::string> labels;
    for (const auto& o : options) labels.push_back(o.label);
    EXPECT_EQ(labels, c.labels);
    for (const auto& o : options)
      if (o.label == "This weekend") {
        EXPECT_EQ(o.isoDay, c.weekend);
      }
  }

  // Days are those of the caller's zone: 23:30 in New York is already the next day in UTC.
  const auto late = PostponeOption::options(at(ny, 2025, 3, 5, 23, 30), ny);
  EXPECT_EQ(late.front().isoDay, "2025-03-06");
  EXPECT_EQ(late.front().pretty, "Thu Mar 6");
  // Month arithmetic holds the day within the month.
  const auto endOfJanuary = PostponeOption::options(at(ny, 2025, 1, 31, 12), ny);
  EXPECT_EQ(endOfJanuary.back().label, "1 month");
  EXPECT_EQ(endOfJanuary.back().isoDay, "2025-02-28");
  EXPECT_EQ(endOfJanuary.back().pretty, "Fri Feb 28");
}

}  // namespace
}  // namespace wendlow
