/*
 * Checks how VezuZevurRows turns trip summaries, cached trip details and today's answer into
 * tab-separated rows, and how it writes, places and moves the file. Each row has a type, sort,
 * until and haystack, then a JSON object of title, subtitle, arg and icon. Each row test goes
 * through build, which fixes the clock at kNow, the en_US locale and the New York zone, so every
 * expected number is worked from those three. The first tests pin the line format and its helpers,
 * then the whole text with its leading stale row, then flights, today's plan, trips, and writing
 * to disk.
 */
#include "WendlowKit/AppSupport/VezuZevurRows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ostream>

#include "../Platform/ScratchFolders.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {

// Failures show a row as its line.
[[maybe_unused]] static void PrintTo(const VezuZevurRow& row, std::ostream* os) { *os << VezuZevurRows::line(row); }

namespace {

using namespace std::chrono;

// Monday 2025-03-03, 15:00 in New York (20:00 UTC); daylight saving time starts there on March 9.
constexpr std::int64_t kNow = 1741032000;
// Every row is built against this one instant, so past and future flights and live trips are all
// judged against Monday afternoon in New York.
const Instant now = instantFromEpochSeconds(kNow);
const icu::Locale enUS("en_US");

const TimeZone& newYork() {
  // Built once on first use and shared by every test; the dereference takes for granted that the
  // zone is found.
  static const TimeZone zone = *TimeZone::named("America/New_York");
  return zone;
}

// Empty strings for start, end or location stand for fields the trip lacks, which several tests
// rely on to reach fallbacks such as a title taken from the location.
TripSummary trip(std::string uuid, std::string name, std::string start, std::string end, std::string location = {},
                 std::vector<std::string> travelers = {}) {
  TripSummary t;
  t.uuid = std::move(uuid);
  t.name = std::move(name);
  t.start = std::move(start);
  t.end = std::move(end);
  t.location = std::move(location);
  t.travelers = std::move(travelers);
  return t;
}

TripItem item(std::string kind, std::string objUuid, std::string title, std::optional<double> startEpoch = {},
              std::string dayISO = {}, std::string startLocalTime = {}) {
  TripItem i;
  i.kind = std::move(kind);
  i.objUuid = std::move(objUuid);
  // Every item starts at sequence 1; flights with the same object id are told apart by it, which
  // the next-leg case in the deduplication test depends on.
  i.seq = 1;
  i.title = std::move(title);
  i.startEpoch = startEpoch;
  i.dayISO = std::move(dayISO);
  i.startLocalTime = std::move(startLocalTime);
  return i;
}

// Wraps items as a cached trip detail, which build's map keys by trip uuid.
Trip detail(std::vector<TripItem> items) {
  Trip t;
  t.items = std::move(items);
  return t;
}

// The default day, 2025-03-03, is kNow's date in New York and is marked as today, so a plan row
// can appear unless a test changes the day or isToday.
TodayResponse todayAnswer(std::vector<TodaySection> sections, std::string day = "2025-03-03", bool isToday = true) {
  TodayResponse r;
  r.day = std::move(day);
  r.isToday = isToday;
  r.sections = std::move(sections);
  return r;
}

// startEpoch is in milliseconds, so ms(kNow) is 1741032000000, while the rows' own columns come
// back in whole seconds.
double ms(std::int64_t epochSeconds) { return static_cast<double>(epochSeconds) * 1000; }

std::vector<VezuZevurRow> build(const std::vector<TripSummary>& trips, const std::map<std::string, Trip>& details = {},
                                const std::optional<TodayResponse>& today = std::nullopt) {
  return VezuZevurRows::rows(trips, details, today, now, enUS, newYork());
}

// Keeps the rows of one type in the order they were produced, so order checks on flights are not
// upset by the stale, plan or trip rows.
std::vector<VezuZevurRow> ofType(const std::vector<VezuZevurRow>& rows, std::string_view type) {
  std::vector<VezuZevurRow> out;
  for (const auto& r : rows)
    if (r.type == type) out.push_back(r);
  return out;
}

// --- The file format -------------------------------------------------------------------------

TEST(VezuZevurRows, LineColumnsAreExact) {
  // One field of each sort: a fractional sort, a negative until, a haystack with surrounding space
  // and line breaks, and quotes and a backslash in the title.
  const VezuZevurRow row{"flight",
                         1741130400.4,
                         0,
                         -0.5,
                         "  ua 123\tsfo\r\n",
                         "Say \"hi\"\\",
                         "a/b · é",
                         "wendlow://trip/T1?day=2025-03-04",
                         "airplane.departure"};
  // The haystack column is cleaned to ua 123 sfo, 1741130400.4 becomes 1741130400 and -0.5 becomes
  // -1, and non-ASCII text passes into the JSON unescaped.
  EXPECT_EQ(VezuZevurRows::line(row),
            "flight\t1741130400\t0\t-1\tua 123 sfo\t"
            R"({"title":"Say \"hi\"\\","subtitle":"a/b · é","arg":"wendlow://trip/T1?day=2025-03-04",)"
            R"("icon":"airplane.departure"})");
}

// Numbers leave as integers: a half goes away from zero (2.5 to 3, -2.5 to -3), anything else to
// the nearest, and values past the 64-bit range stop at its ends.
TEST(VezuZevurRows, TimeColumnsRoundHalvesAwayFromZeroAndClamp) {
  const struct {
    double value;
    std::string column;
  } cases[] = {
      {0.5, "1"},
      {-0.5, "-1"},
      {2.5, "3"},
      {-2.5, "-3"},
      {1.4999, "1"},
      {-1.4999, "-1"},
      {-0.2, "0"},
      {1741032000.5, "1741032001"},
      {-86400, "-86400"},
      {1e30, "9223372036854775807"},
      {-1e30, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    // The same value in all three number columns shows that the rule holds for each of them, not
    // just for sort.
    const VezuZevurRow row{"t", c.value, c.value, c.value, "", "", "", "", ""};
    EXPECT_EQ(VezuZevurRows::line(row), "t\t" + c.column + "\t" + c.column + "\t" + c.column + "\t\t" +
                                            R"({"title":"","subtitle":"","arg":"","icon":""})")
        << c.value;
  }
}

// sanitize turns each line break or tab into one space, counting a CR LF pair as one, and trims
// white space at both ends. jsonString cleans the same way and escapes quotes and backslashes, but
// drops the low control characters while DEL passes through.
TEST(VezuZevurRows, CleaningAndJsonStrings) {
  const struct {
    std::string in;
    std::string sanitized;
    std::string json;
  } cases[] = {
      {"a\tb", "a b", R"("a b")"},
      {"a\nb", "a b", R"("a b")"},
      {"a\rb", "a b", R"("a b")"},
      {"a\r\nb", "a b", R"("a b")"},  // the pair is one line break
      {"a\n\nb", "a  b", R"("a  b")"},
      {"Lisbon\n", "Lisbon", R"("Lisbon")"},
      {"\t \xC2\xA0x\xE2\x80\x83 ", "x", R"("x")"},  // no-break and em spaces are trimmed too
      {"a\x01"
       "b\x1F"
       "c\x7F",
       "a\x01"
       "b\x1F"
       "c\x7F",
       "\"abc\x7F\""},
      {R"(say "hi" \ bye)", R"(say "hi" \ bye)", R"("say \"hi\" \\ bye")"},
      {"/é→", "/é→", "\"/é→\""},
      {"", "", R"("")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VezuZevurRows::sanitize(c.in), c.sanitized) << c.in;
    EXPECT_EQ(VezuZevurRows::jsonString(c.in), c.json) << c.in;
  }
}

// haystack skips absent and empty parts, cleans and lower-cases each one and joins them with
// single spaces; no parts give an empty string.
TEST(VezuZevurRows, HaystackDropsGapsCleansAndLowerCases) {
  EXPECT_EQ(VezuZevurRows::haystack({"Lisbon", std::nullopt, "", "\xC3\x89VORA\tTrip", "\xC4\xB0"}),
            "lisbon \xC3\xA9vora trip i\xCC\x87");
  EXPECT_EQ(VezuZevurRows::haystack({std::nullopt, "\n Porto\n"}), "porto");
  EXPECT_EQ(VezuZevurRows::haystack({}), "");
}

// clock accepts only 12-hour times with am or pm, drops a :00 minute and the space, and
// lower-cases the result; 13:05 and blanks give nothing.
TEST(VezuZevurRows, SmallHelpers) {
  const struct {
    std::string typed;
    std::string clock;
  } clocks[] = {{"12:00 am", "12am"},
                {"12:30 PM", "12:30pm"},
                {"6:20 PM", "6:20pm"},
                {" 7 pm", "7pm"},
                {"7:05pm", "7:05pm"},
                {"13:05", ""},
                {"", ""}};
  for (const auto& c : clocks) EXPECT_EQ(VezuZevurRows::clock(c.typed), c.clock) << c.typed;

  // title falls back from the name to the location, then to the word Trip.
  EXPECT_EQ(VezuZevurRows::title(trip("1", "Spring", "", "", "Lisbon")), "Spring");
  EXPECT_EQ(VezuZevurRows::title(trip("1", "", "", "", "Lisbon")), "Lisbon");
  EXPECT_EQ(VezuZevurRows::title(trip("1", "", "", "")), "Trip");

  // itemsSummary counts flights and hotel check-ins with plurals, joined by a middle dot; when no
  // item is of a kind it knows, it counts items instead.
  EXPECT_EQ(
      VezuZevurRows::itemsSummary({item("flight", "a", ""), item("lodging-checkin", "b", ""), item("flight", "c", "")}),
      "2 flights · 1 hotel");
  EXPECT_EQ(VezuZevurRows::itemsSummary({item("note", "a", ""), item("note", "b", ""), item("note", "c", "")}),
            "3 items");
}

// Row equality compares texts after Unicode normalization, so composed and decomposed forms match,
// while the number columns must match exactly.
TEST(VezuZevurRows, RowsCompareTextsCanonically) {
  const VezuZevurRow composed{"trip", 1, 0, 0, "", "Caf\xC3\xA9", "", "", ""};
  VezuZevurRow decomposed = composed;
  decomposed.title = "Cafe\xCC\x81";
  EXPECT_EQ(composed, decomposed);
  VezuZevurRow later = composed;
  later.sort = 2;
  EXPECT_NE(composed, later);
}

// --- The whole text --------------------------------------------------------------------------

TEST(VezuZevurRows, NoRowsGiveAnEmptyFile) {
  // With no trips and no answer there are no rows, and text then leaves out even the stale row.
  const auto rows = build({}, {}, std::nullopt);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(VezuZevurRows::text(rows, now, enUS, newYork()), "");
}

// The meta row comes first and its until, 1741636800, is kNow plus seven days (604800 seconds).
// The trip row sorts at its start day's midnight UTC (March 2 is 1740873600). It lasts until the
// midnight ending its last day in New York, March 7 05:00 UTC, which is 1741323600.
TEST(VezuZevurRows, OneTripGivesTheStaleRowAndTheTripRow) {
  const auto rows = build({trip("T1", "Spring break", "2025-03-02", "2025-03-06", "Lisbon", {"Ana", "Rui"})});
  EXPECT_EQ(VezuZevurRows::text(rows, now, enUS, newYork()),
            "meta\t0\t1741636800\t0\twendlow refresh as of\t"
            R"({"title":"These trips are from Mar 3","subtitle":"Open Wendlow to bring them up to date",)"
            R"("arg":"wendlow://open","icon":"arrow.clockwise"})"
            "\n"
            "trip\t1740873600\t0\t1741323600\tspring break lisbon ana rui\t"
            R"({"title":"Spring break","subtitle":"Mar 2 – 6, 2025 · Lisbon · Ana, Rui",)"
            R"("arg":"wendlow://trip/T1","icon":"suitcase"})"
            "\n");
}

// The stale row's date comes from now in the zone passed, not UTC: 1741053600 is March 4 in UTC
// but March 3 in New York.
TEST(VezuZevurRows, StaleRowDatesNowInTheGivenZone) {
  // 02:00 UTC on March 4 is still the evening of March 3 in New York.
  const Instant late = instantFromEpochSeconds(1741053600);
  const VezuZevurRow any{"trip", 0, 0, 0, "", "", "", "", ""};
  EXPECT_NE(VezuZevurRows::text({any}, late, enUS, newYork()).find("These trips are from Mar 3\""), std::string::npos);
  EXPECT_NE(VezuZevurRows::text({any}, late, enUS, TimeZone::utc()).find("These trips are from Mar 4\""),
            std::string::npos);
}

// --- Flights ---------------------------------------------------------------------------------

TEST(VezuZevurRows, FlightStartsFromEpochOrFromDayAndTime) {
  // start none means no flight row is expected; otherwise the row's first columns must read start,
  // 0, start.
  const struct {
    std::string name;
    std::optional<double> startEpoch;
    std::string dayISO;
    std::string time;
    std::optional<std::int64_t> start;  // none: no row
  } cases[] = {
      {"epoch rounds half up", ms(kNow + 86400) + 500, "", "", kNow + 86401},
      {"epoch wins over the day", ms(kNow + 60), "2025-03-05", "6:20 PM", kNow + 60},
      {"typed time in the zone", std::nullopt, "2025-03-04", "6:20 PM", 1741130400},
      {"after the clocks change", std::nullopt, "2025-03-09", "6:20 PM", 1741558800},
      {"zero epoch uses the day", 0.0, "2025-03-04", "", 1741064400},
      {"no time reads as midnight", std::nullopt, "2025-03-04", "13:05", 1741064400},
      {"zero epoch and no day", 0.0, "", "6:20 PM", std::nullopt},
      {"not a real day", std::nullopt, "2025-13-04", "6:20 PM", std::nullopt},
      {"starting exactly now", ms(kNow), "", "", std::nullopt},
      {"in the past", ms(kNow - 1), "2025-03-03", "", std::nullopt},
      {"earlier today by the day", std::nullopt, "2025-03-03", "9:00 AM", std::nullopt},
  };
  // 6:20 PM on March 4 in New York is 23:20 UTC, kNow + 86400 + 12000 = 1741130400. On March 9 the
  // zone is an hour nearer UTC, so 22:20 UTC gives 1741558800. A day with no usable time is its
  // New York midnight, 05:00 UTC or 1741064400. An epoch of zero counts as none, and only starts
  // strictly after now are kept.
  for (const auto& c : cases) {
    const auto rows = build({trip("T1", "Spring", "2025-03-01", "2025-03-10")},
                            {{"T1", detail({item("flight", "f", "Flight", c.startEpoch, c.dayISO, c.time)})}});
    const auto flights = ofType(rows, "flight");
    if (!c.start) {
      EXPECT_TRUE(flights.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(flights.size(), 1u) << c.name;
    const std::string column = std::to_string(*c.start);
    // The prefix is flight (6), a tab, the sort, tab 0 tab (3), the until and a tab, so this
    // checks the first four columns and that a flight's until equals its start.
    EXPECT_EQ(VezuZevurRows::line(flights[0]).substr(0, 6 + 1 + column.size() + 3 + column.size() + 1),
              "flight\t" + column + "\t0\t" + column + "\t")
        << c.name;
  }
}

TEST(VezuZevurRows, FlightRowWithRoute) {
  // The title splits at the middle dot into the flight number and a route; the route's first place
  // becomes the from in the subtitle, and the arrow is read as to in the haystack.
  TripItem f = item("flight", "f1", "UA 123 · SFO → JFK", std::nullopt, "2025-03-04", "6:20 PM");
  f.sub = "United";
  f.location = "San Francisco";
  const auto rows = build({trip("T1", "Spring", "2025-03-01", "2025-03-10")}, {{"T1", detail({f})}});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (VezuZevurRow{"flight", 1741130400, 0, 1741130400,
                                   "ua 123 sfo to jfk spring ua 123 · sfo → jfk united sfo jfk", "Next flight · UA 123",
                                   "6:20pm from SFO · Tuesday, March 4 · Spring", "wendlow://trip/T1?day=2025-03-04",
                                   "airplane.departure"}));
}

TEST(VezuZevurRows, FlightRowWithoutRouteOrDay) {
  // With an epoch and no day, the link carries no day query and the subtitle has no date, only the
  // clock if any and the trip title, which falls back to the location Portugal.
  TripItem f = item("flight", "f1", "Hop to Porto", ms(kNow + 3600));
  f.location = "Lisbon airport";
  f.startLocalTime = "4:00 PM";
  const auto rows = build({trip("T1", "", "2025-03-01", "2025-03-10", "Portugal")}, {{"T1", detail({f})}});
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].title, "Next flight · Hop to Porto");
  EXPECT_EQ(rows[0].subtitle, "4pm · Portugal") << "no origin without a route";
  // Without a route the item's location joins the haystack; the routed flight above leaves its
  // location out.
  EXPECT_EQ(rows[0].haystack, "hop to porto lisbon airport portugal hop to porto");
  EXPECT_EQ(rows[0].arg, "wendlow://trip/T1");

  f.startLocalTime = "";
  const auto noClock = build({trip("T1", "", "2025-03-01", "2025-03-10", "Portugal")}, {{"T1", detail({f})}});
  EXPECT_EQ(noClock[0].subtitle, "Portugal");
}

TEST(VezuZevurRows, FlightsAreDeduplicatedAndOrderedByStart) {
  const TripSummary spring = trip("T1", "Spring", "2025-03-01", "2025-03-10");
  const TripSummary summer = trip("T2", "Summer", "2025-03-01", "2025-03-20");
  // In today's answer the first flight has already left; its cached copy says it leaves later
  // (delayed), so that copy is examined and kept.
  TripItem delayedOld = item("flight", "d", "Delayed (old)", ms(kNow - 600));
  TripItem delayedNew = item("flight", "d", "Delayed (new)", ms(kNow + 7200));
  TripItem sameToday = item("flight", "s", "Same (today)", ms(kNow + 3600));
  TripItem sameCached = item("flight", "s", "Same (cached)", ms(kNow + 3600));
  TripItem otherTrip = item("flight", "s", "Same id, other trip", ms(kNow + 3600));
  TripItem tie = item("flight", "t", "Tie", ms(kNow + 3600));
  TripItem hotel = item("lodging-checkin", "h", "Hotel", ms(kNow + 60));
  // A second leg of flight s with the same object id, seq 2 and a later start, so it is kept apart
  // from the seq-1 copies.
  TripItem nextSeq = sameCached;
  nextSeq.seq = 2;
  nextSeq.title = "Same, next leg";
  nextSeq.startEpoch = ms(kNow + 9000);

  // Today's answer and the cached details both hold flights d and s of trip T1. Where today's copy
  // is still ahead (s) it is kept over the cached one; the hotel never becomes a flight row.
  const auto today = todayAnswer({TodaySection{spring, {delayedOld, sameToday, hotel}}});
  const auto rows = build({spring, summer},
                          {{"T1", detail({sameCached, delayedNew, tie, nextSeq})}, {"T2", detail({otherTrip})}}, today);
  std::vector<std::string> titles;
  for (const auto& r : ofType(rows, "flight")) titles.push_back(r.title);
  // Three flights leave at kNow + 3600 and come first, in the order the test fixes; T2's flight s
  // stays because the same id under another trip is another flight. Then d follows at +7200 and
  // the next leg at +9000.
  EXPECT_EQ(titles, (std::vector<std::string>{"Next flight · Same (today)", "Next flight · Tie",
                                              "Next flight · Same id, other trip", "Next flight · Delayed (new)",
                                              "Next flight · Same, next leg"}));
}

TEST(VezuZevurRows, FlightsOfEndedTripsComeOnlyFromToday) {
  // Winter ended March 2, the day before kNow's March 3.
  const TripSummary ended = trip("T1", "Winter", "2025-02-20", "2025-03-02");
  const TripItem f = item("flight", "f", "Late", ms(kNow + 3600));
  EXPECT_TRUE(ofType(build({ended}, {{"T1", detail({f})}}), "flight").empty()) << "details of an ended trip";

  // From today's answer the flight counts whatever the trip; its title falls back to the section's trip.
  const auto rows = build({ended}, {}, todayAnswer({TodaySection{ended, {f}}}, "2025-02-01", false));
  // The answer is for another day and not marked today, yet its flight still gives a row; with no
  // day or clock the subtitle is only the trip title.
  const auto flights = ofType(rows, "flight");
  ASSERT_EQ(flights.size(), 1u);
  EXPECT_EQ(flights[0].subtitle, "Winter");
}

TEST(VezuZevurRows, TripIdsThatAreNotLinkSafeGetNoRows) {
  // An id with dots, a slash and a question mark would change the link's path or query, so every
  // row for it is dropped, whether from details, today's answer or the trip list.
  const TripSummary odd = trip("../x?y", "Odd", "2025-03-01", "2025-03-10");
  const TripSummary fine = trip("T1", "Fine", "2025-03-01", "2025-03-10");
  const TripItem f = item("flight", "f", "Flight", ms(kNow + 3600));
  const auto rows = build({odd, fine}, {{"../x?y", detail({f})}, {"T1", detail({f})}},
                          todayAnswer({TodaySection{odd, {f}}}, "2025-03-02"));
  // Only the fine trip's flight and trip row remain; no plan row appears because the answer is for
  // March 2.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].type, "flight");
  EXPECT_EQ(rows[0].arg, "wendlow://trip/T1");
  EXPECT_EQ(rows[1].type, "trip");
  EXPECT_EQ(rows[1].arg, "wendlow://trip/T1");
}

// --- Today's plan ----------------------------------------------------------------------------

TEST(VezuZevurRows, TodaysPlanRow) {
  // Named only by its location, so its title in the plan is Lisbon.
  const TripSummary lisbon = trip("T1", "", "2025-03-01", "2025-03-10", "Lisbon");
  const TripSummary porto = trip("T2", "Porto", "2025-03-01", "2025-03-10");
  const TripSummary other = trip("X", "Someone else's", "2025-03-01", "2025-03-10");  // not in the list
  // The past flight gives no flight row but still counts in the plan's summary, and the section
  // for a trip missing from the list still lends its name.
  auto answer = todayAnswer({TodaySection{lisbon, {item("flight", "f", "Past", ms(kNow - 60))}},
                             TodaySection{porto, {item("lodging-checkin", "h", "Hotel")}}, TodaySection{other, {}}});
  const auto plan = ofType(build({lisbon, porto}, {}, answer), "today");
  ASSERT_EQ(plan.size(), 1u);
  // The plan row sorts at 0 and lasts until New York's midnight ending March 3, 1741064400; its
  // haystack holds today plan, the summary and each trip title, lower-cased.
  EXPECT_EQ(plan[0],
            (VezuZevurRow{"today", 0, 0, 1741064400, "today plan 1 flight · 1 hotel lisbon porto someone else's",
                          "Today's plan", "1 flight · 1 hotel · Lisbon, Porto, Someone else's", "wendlow://today",
                          "calendar"}));

  // A leave-by line, once set, replaces the whole subtitle.
  answer.leaveBy = "Leave by 4:10pm";
  EXPECT_EQ(ofType(build({lisbon, porto}, {}, answer), "today")[0].subtitle, "Leave by 4:10pm");
  answer.leaveBy = "";
  EXPECT_EQ(ofType(build({lisbon, porto}, {}, answer), "today")[0].subtitle, "") << "an empty leave-by still wins";
}

TEST(VezuZevurRows, TodaysPlanOnlyForTodayWithItems) {
  const TripSummary lisbon = trip("T1", "Lisbon", "2025-03-01", "2025-03-10");
  const std::vector<TodaySection> withItem{TodaySection{lisbon, {item("note", "n", "Note")}}};
  const struct {
    std::string name;
    TodayResponse answer;
  } cases[] = {
      {"not today", todayAnswer(withItem, "2025-03-03", false)},
      {"another day", todayAnswer(withItem, "2025-03-04")},
      {"not a day", todayAnswer(withItem, "2025-3-3")},
      {"no items", todayAnswer({TodaySection{lisbon, {}}})},
      {"no sections", todayAnswer({})},
  };
  // Each case breaks one condition: isToday must be set, the day must be a zero-padded ISO date
  // equal to today in the zone, and some section must hold an item.
  for (const auto& c : cases) EXPECT_TRUE(ofType(build({lisbon}, {}, c.answer), "today").empty()) << c.name;
  // The same answer with every condition met gives one plan row, so each case above fails on its
  // own condition.
  EXPECT_EQ(ofType(build({lisbon}, {}, todayAnswer(withItem)), "today").size(), 1u);
}

// --- Trips -----------------------------------------------------------------------------------

TEST(VezuZevurRows, TripRowsKeepLiveTripsOrderedByStart) {
  // A trip stays while the midnight after its end day in New York is later than now, so Yesterday
  // (ending March 2) goes and Ends today stays. An end that does not parse, or none, gives until 0
  // and the trip is kept; a missing start sorts at 0.
  const auto rows = build({
      trip("late", "Later", "2025-04-01", "2025-04-03"),
      trip("gone", "Yesterday", "2025-02-20", "2025-03-02"),
      trip("today", "Ends today", "2025-03-01", "2025-03-03"),
      trip("bad", "Month 13", "2025-03-05", "2025-13-01"),
      trip("open", "Open end", "2025-03-05", ""),
      trip("nostart", "No start", "", "2025-03-08", "Faro"),
  });
  // Later starts April 1 at 00:00 UTC, 1743465600. After the March 9 change New York is four hours
  // behind, so its end is April 4 04:00 UTC, 1743739200. No start ends March 9 05:00 UTC,
  // 1741496400, still on standard time.
  const struct {
    std::string title;
    double sort;
    double until;
    std::string subtitle;
  } expected[] = {
      {"No start", 0, 1741496400, "Faro"},
      {"Ends today", 1740787200, 1741064400, "Mar 1 – 3, 2025"},
      {"Month 13", 1741132800, 0, "Mar 5, 2025"},
      {"Open end", 1741132800, 0, "Mar 5, 2025"},
      {"Later", 1743465600, 1743739200, "Apr 1 – 3, 2025"},
  };
  // Rows come in sort order; Month 13 and Open end tie at March 5 and the test expects them as
  // listed.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].type, "trip");
    EXPECT_EQ(rows[i].title, expected[i].title);
    EXPECT_EQ(rows[i].sort, expected[i].sort) << expected[i].title;
    EXPECT_EQ(rows[i].until, expected[i].until) << expected[i].title;
    EXPECT_EQ(rows[i].subtitle, expected[i].subtitle) << expected[i].title;
  }
}

TEST(VezuZevurRows, TripRowWithoutNameDoesNotRepeatItsPlace) {
  // Without a name the title is the location, so the subtitle leaves the place out and gives only
  // the dates and travelers; dates that cross months spell both months.
  const auto rows = build({trip("T1", "", "2025-03-30", "2025-04-02", "Lisbon", {"Ana"})});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (VezuZevurRow{"trip", 1743292800, 0, 1743652800, "lisbon ana", "Lisbon",
                                   "Mar 30 – Apr 2, 2025 · Ana", "wendlow://trip/T1", "suitcase"}));
}

// --- Writing ---------------------------------------------------------------------------------

TEST(VezuZevurRows, WriteCreatesFoldersAndReplacesTheFile) {
  testing::ScratchFolders home;
  const auto file = home.root() / "a" / "b" / "rows.tsv";
  // write creates the missing folders a and b; the second call shows that an empty text still
  // replaces the file rather than being skipped.
  ASSERT_TRUE(VezuZevurRows::write("one\n", file));
  EXPECT_EQ(AtomicFile::read(file), "one\n");
  ASSERT_TRUE(VezuZevurRows::write("", file));
  EXPECT_EQ(AtomicFile::read(file), "") << "an empty text leaves an empty file";
  // Only rows.tsv remains in the folder, so the replacement leaves no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1) << "no temporary left";
}

TEST(VezuZevurRows, WriteFailuresLeaveWhatWasThere) {
  testing::ScratchFolders home;
  // Three failures follow: a file where a parent folder is needed, a folder where the file goes,
  // and a read-only folder; each time write returns false and what was there stays.
  const auto blocker = home.root() / "plain-file";
  ASSERT_TRUE(AtomicFile::write(blocker, "old"));
  EXPECT_FALSE(VezuZevurRows::write("new\n", blocker / "rows.tsv")) << "a file where a folder should be";
  EXPECT_EQ(AtomicFile::read(blocker), "old");

  const auto folder = home.root() / "taken";
  std::filesystem::create_directories(folder / "inside");
  EXPECT_FALSE(VezuZevurRows::write("new\n", folder)) << "a folder where the file should be";
  EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));

  if (::geteuid() != 0) {  // permissions do not bind the superuser
    const auto locked = home.root() / "locked";
    ASSERT_TRUE(VezuZevurRows::write("old\n", locked / "rows.tsv"));
    // The owner may read and enter the folder but not write to it, so no new file can be placed
    // there.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    EXPECT_FALSE(VezuZevurRows::write("new\n", locked / "rows.tsv"));
    EXPECT_EQ(AtomicFile::read(locked / "rows.tsv"), "old\n");
    // Write permission comes back so the folder can be changed again once the test ends.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  }
}

// The default file lies in the "Wendlow" folder of the user's data folder (the app's support folder),
// not in a "Wendlow" folder inside it, where earlier versions put it; a file found there moves once.
TEST(VezuZevurRows, DefaultFileAndTheMoveFromTheOldPlace) {
  testing::ScratchFolders home;
  // data under the scratch root is the user's data folder in this setup, as the expected paths
  // show.
  const auto data = home.root() / "data";
  ASSERT_EQ(VezuZevurRows::url(), data / "Wendlow" / "vezuzevur-rows.tsv");
  const auto old = data / "Wendlow" / "Wendlow" / "vezuzevur-rows.tsv";
  ASSERT_EQ(VezuZevurRows::oldURL(), old);

  EXPECT_FALSE(VezuZevurRows::moveFromOldPlace()) << "nothing at the old place";
  std::filesystem::create_directories(old.parent_path());
  ASSERT_TRUE(AtomicFile::write(old, "rows of an earlier version\n"));
  EXPECT_TRUE(VezuZevurRows::moveFromOldPlace());
  EXPECT_EQ(AtomicFile::read(*VezuZevurRows::url()), "rows of an earlier version\n");
  EXPECT_FALSE(std::filesystem::exists(old.parent_path())) << "the emptied old folder goes too";
  EXPECT_FALSE(VezuZevurRows::moveFromOldPlace()) << "once";

  // A file at both places: the default one is newer and stays.
  std::filesystem::create_directories(old.parent_path());
  ASSERT_TRUE(AtomicFile::write(old, "older\n"));
  // When the default file already exists, the old one is deleted rather than moved, and the call
  // returns false.
  EXPECT_FALSE(VezuZevurRows::moveFromOldPlace());
  EXPECT_EQ(AtomicFile::read(*VezuZevurRows::url()), "rows of an earlier version\n");
  EXPECT_FALSE(std::filesystem::exists(old));
}

TEST(VezuZevurRows, DestinationAndLogLine) {
  testing::ScratchFolders home;
  const std::filesystem::path fallback = "/data/Wendlow/vezuzevur-rows.tsv";
  // destination trims white space at both ends and expands ~ to the home folder. It treats blank
  // text as unset and falls back only when the flag allows it and a fallback exists.
  EXPECT_EQ(VezuZevurRows::destination(" \t/x/rows.tsv \xC2\xA0", false, fallback), "/x/rows.tsv");
  EXPECT_EQ(VezuZevurRows::destination("~/rows.tsv", false, fallback), home.root() / "rows.tsv");
  EXPECT_EQ(VezuZevurRows::destination("  ", true, fallback), fallback) << "blanks count as unset";
  EXPECT_EQ(VezuZevurRows::destination("  ", false, fallback), std::nullopt);
  EXPECT_EQ(VezuZevurRows::destination(std::nullopt, true, std::nullopt), std::nullopt);

  // overrideFromEnvironment reads the variable named by environmentVariable and gives none once it
  // is unset.
  home.set(std::string(VezuZevurRows::environmentVariable), "/y/rows.tsv");
  EXPECT_EQ(VezuZevurRows::overrideFromEnvironment(), "/y/rows.tsv");
  home.unset(std::string(VezuZevurRows::environmentVariable));
  EXPECT_EQ(VezuZevurRows::overrideFromEnvironment(), std::nullopt);

  // logLine names the row count and makes a relative path absolute against the current folder; a
  // failed write is spelled out in capitals.
  EXPECT_EQ(VezuZevurRows::logLine(4, true, "/data/rows.tsv"), "vezu zevur: 4 rows written to /data/rows.tsv");
  EXPECT_EQ(VezuZevurRows::logLine(0, false, "rows.tsv"),
            "vezu zevur: 0 rows NOT WRITTEN to " + (std::filesystem::current_path() / "rows.tsv").string());
}

}  // namespace
}  // namespace wendlow
