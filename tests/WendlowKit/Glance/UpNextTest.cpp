/*
 * Tests the Up Next snapshot and its stores. It covers when each kind of moment counts as gone,
 * and how a glance becomes a snapshot: filtering, limiting, sorting and reshaping titles, times
 * and the hour format. It also covers strict decoding that keeps stored values, the instants at
 * which a widget should refresh, the local time and day texts and the deep link. The last two
 * tests save, load and clear the Up Next and glance files under the scratch home that
 * ScratchFolders sets up. Builders such as moment, at, utcAt and localAt come from GlanceFixtures.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "WendlowKit/Glance/GlanceFixtures.h"
#include "WendlowKit/Glance/GlanceStore.h"
#include "WendlowKit/Glance/UpNext.h"
#include "WendlowKit/Platform/ScratchFolders.h"

namespace wendlow {
namespace {

using namespace glancetest;

const TimeZone newYork = zone("America/New_York");

// Builds a Porto moment on trip T1 with a fixed dayISO and no tz, varying only id, kind, start and
// optional end.
UpNextMoment upNext(std::string id, std::string kind, Instant start, std::optional<Instant> end = std::nullopt) {
  return UpNextMoment{std::move(id), "T1", "Porto",      std::move(kind), "Title", "", "",
                      start,         end,  "2026-03-14", std::nullopt};
}

TEST(UpNext, GoneAtTable) {
  const Instant s = utcAt(2026, 3, 14, 12);
  struct Case {
    const char* what;
    UpNextMoment m;
    Instant gone;
  };
  // A flight is gone 4 h after its start, or 1 h after its end when it has one. Other kinds are
  // gone 45 min (2700 s) after start, unless a later end is given, as with 5400. Check-in ignores
  // its end entirely. The kind match is case-sensitive, so "Flight" takes the 45-minute rule.
  const Case cases[] = {
      {"flight without end", upNext("a", "flight", s), at(s, 14400)},
      {"flight with end", upNext("a", "flight", s, at(s, 7200)), at(s, 7200 + 3600)},
      {"check-in ignores its end", upNext("a", "lodging-checkin", s, at(s, 3 * 86400)), at(s, 2700)},
      {"check-out", upNext("a", "lodging-checkout", s), at(s, 2700)},
      {"restaurant ending at its start", upNext("a", "restaurant", s, s), at(s, 2700)},
      {"restaurant ending before", upNext("a", "restaurant", s, at(s, -60)), at(s, 2700)},
      {"restaurant with a later end", upNext("a", "restaurant", s, at(s, 5400)), at(s, 5400)},
      {"a kind Flight", upNext("a", "Flight", s), at(s, 2700)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.m.goneAt(), c.gone) << c.what;
}

TEST(UpNext, SnapshotFromAGlance) {
  const Instant now = utcAt(2026, 3, 14, 12);
  GlanceMoment flight = moment("F", "flight", at(now, 7200));
  flight.flight = GlanceFlight{"UA", "415", "EWR", "OPO", {}, {}};
  flight.startLocal = "7:30 PM";
  flight.location = "Newark";
  GlanceMoment stay = moment("H", "lodging-checkin", at(now, 3600));
  stay.title = "Checkout: Hotel Lido (2 rooms)";
  stay.tz = "Europe/Lisbon";
  GlanceMoment gone = moment("G", "restaurant", at(now, -2700));  // gone exactly now
  GlanceMoment noStart = moment("N", "activity", std::nullopt);
  Glance g(now, std::nullopt, {}, {});
  g.moments = {flight, gone, noStart, stay};  // not in start order, as a decoded glance may be

  // Of the four moments, G is gone exactly at now and is excluded, and N has no start, so only H
  // and F remain, sorted by start. "24h" is not the accepted "24", so the hour format becomes
  // "12".
  UpNextSnapshot snap(g, "24h", now, 5);
  EXPECT_EQ(snap.generatedAt, now);
  EXPECT_EQ(snap.hourFormat, "12");
  ASSERT_EQ(snap.moments.size(), 2u);
  EXPECT_EQ(snap.moments[0].id, "H") << "sorted by start";
  // "Checkout: Hotel Lido (2 rooms)" loses its leading label and its bracketed tail. The flight's
  // title is rebuilt from airline, number and airports, and "7:30 PM" becomes "7:30pm".
  EXPECT_EQ(snap.moments[0].title, "Hotel Lido");
  EXPECT_EQ(snap.moments[0].tz, "Europe/Lisbon");
  EXPECT_EQ(snap.moments[1].title, "UA 415 EWR\u2192OPO");
  EXPECT_EQ(snap.moments[1].startLocal, "7:30pm");
  EXPECT_EQ(snap.moments[1].place, "Newark");

  UpNextSnapshot firstOnly(g, "24", now, 1);
  ASSERT_EQ(firstOnly.moments.size(), 1u);
  EXPECT_EQ(firstOnly.moments[0].id, "F") << "the limit applies in the glance's order, before sorting";
  EXPECT_EQ(firstOnly.hourFormat, "24");
  EXPECT_TRUE(UpNextSnapshot(g, "12", now, 0).moments.empty());
  // H is gone at now + 3600 + 2700, so by then only F is upcoming; a limit of 0 gives nothing.
  EXPECT_TRUE(snap.upcoming(now, 0).empty());
  EXPECT_EQ(snap.upcoming(at(now, 3600 + 2700), 5).size(), 1u);
  // The constructor from instant, format and moments normalises too: anything but "24" becomes
  // "12". The empty snapshot dates from the distant past.
  for (const char* format : {"12", "24h", "H", ""}) EXPECT_EQ(UpNextSnapshot(now, format, {}).hourFormat, "12");
  EXPECT_EQ(UpNextSnapshot::empty().hourFormat, "12");
  EXPECT_EQ(referenceTime::seconds(UpNextSnapshot::empty().generatedAt), referenceTime::distantPastSeconds);
}

TEST(UpNext, CodingKeepsStoredValues) {
  // Decoding keeps the stored "24h" and the stored order, leaves a missing end and tz absent, and
  // ignores the unknown key "x".
  auto snap = UpNextSnapshot::decoded(
      R"({"generatedAt":10.5,"hourFormat":"24h","moments":[)"
      R"({"id":"b","tripUuid":"T","tripName":"n","kind":"rail","title":"t","place":"","startLocal":"","start":20,"dayISO":"d"},)"
      R"({"id":"a","tripUuid":"T","tripName":"n","kind":"rail","title":"t","place":"p","startLocal":"","start":10,"end":11,"dayISO":"d","tz":"UTC","x":1}]})");
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->hourFormat, "24h");
  EXPECT_EQ(snap->moments[0].id, "b") << "decoding does not re-sort";
  EXPECT_FALSE(snap->moments[0].end);
  EXPECT_FALSE(snap->moments[0].tz);
  EXPECT_EQ(snap->generatedAt, referenceTime::instant(10.5));
  auto again = UpNextSnapshot::decoded(*snap->encoded());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *snap);
  // Absent optionals are left out rather than written as null; end and tz are written after start
  // and dayISO respectively.
  EXPECT_EQ(snap->encoded()->find("null"), std::string::npos);
  const json::value written = parseJson(*snap->encoded());
  std::vector<std::string> keys;
  for (const auto& kv : written.at("moments").at(1).as_object()) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "tripUuid", "tripName", "kind", "title", "place", "startLocal",
                                            "start", "end", "dayISO", "tz"}));
  EXPECT_EQ(written.at("generatedAt").as_double(), 10.5);

  const std::string good = *snap->encoded();
  // Each bad text lacks a required field, has a field of the wrong type, is not an object or is
  // not JSON. The last moment lacks "place". Any such text yields an empty result rather than a
  // throw.
  for (
      const char* bad :
      {R"({"generatedAt":1,"moments":[]})", R"({"generatedAt":1,"hourFormat":"12"})", R"([])", "{}", "x",
       R"({"generatedAt":"1","hourFormat":"12","moments":[]})",
       R"({"generatedAt":1,"hourFormat":"12","moments":[{"id":"a","tripUuid":"T","tripName":"n","kind":"k","title":"t","startLocal":"","start":1,"dayISO":"d"}]})"})
    EXPECT_FALSE(UpNextSnapshot::decoded(bad)) << bad;
}

TEST(UpNext, RefreshDates) {
  // 22:00 in New York, so the next two local midnights are 2 h and 26 h ahead.
  const Instant now = localAt("America/New_York", 2026, 6, 1, 22);
  UpNextSnapshot snap(
      now, "12",
      {upNext("a", "restaurant", at(now, 3600), at(now, 5400)), upNext("s", "rail", now),
       upNext("late", "rail", at(now, 48 * 3600)), upNext("old", "rail", at(now, -9000), at(now, -60))});
  // Expected instants: s starts at now and is gone at +2700; a starts at +3600 and ends, and so is
  // gone, at +5400. The midnights fall at +2h and +26h, and late starts at +48h, exactly at the
  // horizon, which is included. old was gone before now and adds nothing. The list is sorted, and
  // now appears once although s also starts then.
  auto dates = snap.refreshDates(now, 48 * 3600, newYork);
  const std::vector<Instant> expected = {
      now, at(now, 2700), at(now, 3600), at(now, 5400), at(now, 2 * 3600), at(now, 26 * 3600), at(now, 48 * 3600)};
  EXPECT_EQ(dates, expected) << "two local midnights, 2 and 26 hours ahead; the start at the horizon's end";
  EXPECT_EQ(snap.refreshDates(now, 0, newYork), std::vector<Instant>{now});
}

TEST(UpNext, TimeDayAndLinkTexts) {
  UpNextMoment m = upNext("a", "rail", localAt("Europe/Lisbon", 2026, 3, 14, 18));
  m.tz = "Europe/Lisbon";
  // The moment's own tz (Lisbon) decides the local hour, not the zone passed in. A whole hour
  // drops its minutes in 12-hour form.
  EXPECT_EQ(m.timeText("12", newYork), "6pm");
  EXPECT_EQ(m.timeText("24", newYork), "18:00");
  m.startLocal = "7:05pm";
  // A stored startLocal is parsed and rewritten in the asked format: "7:05pm" becomes "19:05" in
  // 24-hour form.
  EXPECT_EQ(m.timeText("24", newYork), "19:05");
  EXPECT_EQ(m.timeText("12", newYork), "7:05pm");

  const Instant now = localAt("America/New_York", 2026, 3, 13, 12);
  struct Case {
    const char* day;
    const char* text;
  };
  // Today and tomorrow are named, and later valid days become weekday, month and day. An invalid
  // month or a text that does not parse is shown as given. A leading date followed by a time is
  // still read as that date.
  for (const Case c : {Case{"2026-03-13", "Today"}, Case{"2026-03-14", "Tomorrow"}, Case{"2026-03-15", "Sun, Mar 15"},
                       Case{"2026-13-05", "2026-13-05"}, Case{"2026-03", "2026-03"}, Case{"soon", "soon"},
                       Case{"2026-03-15T10:00", "Sun, Mar 15"}}) {
    m.dayISO = c.day;
    EXPECT_EQ(m.dayText(now, newYork), c.text) << c.day;
  }
  // Tomorrow is the day of the instant 24 hours on: across the spring change that is still the next day here.
  m.dayISO = "2026-03-09";
  EXPECT_EQ(m.dayText(localAt("America/New_York", 2026, 3, 8, 0, 30), newYork), "Tomorrow");

  m.tripUuid = "abc";
  EXPECT_EQ(m.deepLink(), "wendlow://trip/abc");
  for (const char* bad : {"", "..", "a/b", "a?b", "a b"}) {
    m.tripUuid = bad;
    EXPECT_FALSE(m.deepLink()) << bad;
  }
}

TEST(SnapshotStores, UpNextStoreSavesLoadsAndClears) {
  testing::ScratchFolders home;
  UpNextStore store(std::optional<std::string>(UpNextStore::appGroup));
  // A valid app group puts the store under the scratch data folder, and the directory is created
  // with mode 0700.
  EXPECT_EQ(store.directory(), home.root() / "data" / "group.com.halvornstudios.wendlow");
  EXPECT_EQ(testing::modeOf(store.directory()), 0700u);
  EXPECT_EQ(store.fileURL().filename(), "upnext.json");
  EXPECT_FALSE(store.load());

  UpNextSnapshot snap(utcAt(2026, 1, 1), "12", {upNext("a", "rail", utcAt(2026, 1, 2))});
  // hourFormat is set after construction so the saved file must keep "24h" rather than the
  // normalised "12".
  snap.hourFormat = "24h";
  ASSERT_TRUE(store.save(snap));
  EXPECT_EQ(testing::modeOf(store.fileURL()), 0600u);
  EXPECT_EQ(store.load(), snap);

  // A damaged file loads as nothing and is not removed or rewritten, so the next save replaces it.
  for (const char* junk : {"{}", R"([{"id":"a"}])", "not json"}) {
    std::ofstream(store.fileURL()) << junk;
    EXPECT_FALSE(store.load()) << junk;
    std::ifstream in(store.fileURL());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk) << "a damaged file is left as it is";
  }
  // Clearing a missing file is harmless, as the second call shows.
  store.clear();
  EXPECT_FALSE(std::filesystem::exists(store.fileURL()));
  store.clear();
  EXPECT_FALSE(store.load());

  // An explicit directory that does not exist makes save fail without creating it.
  UpNextStore missing(home.root() / "nowhere");
  EXPECT_FALSE(missing.save(snap));
  EXPECT_FALSE(std::filesystem::exists(home.root() / "nowhere"));

  // No group, a path-like group or an empty group all fall back to the scratch cache folder.
  for (const std::optional<std::string>& group :
       {std::optional<std::string>(), std::optional<std::string>("../evil"), std::optional<std::string>("."),
        std::optional<std::string>("a/b"), std::optional<std::string>("")})
    EXPECT_EQ(UpNextStore(group).directory(), home.root() / "cache" / "Wendlow") << group.value_or("(none)");
}

TEST(SnapshotStores, GlanceStoreSavesLoadsAndClears) {
  testing::ScratchFolders home;
  // The glance store follows the same folder rules, writing glance.json with mode 0600. An empty
  // file loads as nothing, and clear can be called twice.
  GlanceStore shared{"group.com.halvornstudios.wendlow"};
  ASSERT_TRUE(shared.url());
  EXPECT_EQ(*shared.url(), home.root() / "data" / "group.com.halvornstudios.wendlow" / "glance.json");
  EXPECT_EQ(*GlanceStore{}.url(), home.root() / "cache" / "Wendlow" / "glance.json");
  EXPECT_EQ(*GlanceStore{"../x"}.url(), home.root() / "cache" / "Wendlow" / "glance.json");

  Glance g(utcAt(2026, 1, 1), "a@b.c", {{"u", "n", "2026-01-01", "2026-01-03", "Porto", {"Ana"}}},
           {moment("m", "rail", utcAt(2026, 1, 2))});
  g.countTo = GlanceCountTo::departure;
  EXPECT_FALSE(shared.load());
  ASSERT_TRUE(shared.save(g));
  EXPECT_EQ(testing::modeOf(*shared.url()), 0600u);
  auto loaded = shared.load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->moments, g.moments);
  EXPECT_EQ(loaded->trips, g.trips);
  EXPECT_EQ(loaded->countTo, g.countTo);
  EXPECT_EQ(loaded->account, g.account);
  EXPECT_EQ(loaded->generatedAt, g.generatedAt);
  std::ofstream(*shared.url()) << "";
  EXPECT_FALSE(shared.load());
  shared.clear();
  shared.clear();
  EXPECT_FALSE(std::filesystem::exists(*shared.url()));
}

}  // namespace
}  // namespace wendlow
