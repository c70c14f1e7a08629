/*
 * Checks the glance records. Instants are seconds since 2001 and must be read and written without
 * loss. A Glance and its moments must decode and encode key by key in field order, and any
 * malformed part must reject the whole glance. Other tests cover boarding's constructor rule,
 * sorting, equality and hashing, facts taken from trip item detail rows, and overflow-free instant
 * arithmetic. Helpers such as moment, utcAt, parseJson and encodeJson come from the glancetest
 * namespace.
 */
#include <gtest/gtest.h>

#include "WendlowKit/Glance/GlanceFixtures.h"
#include "WendlowKit/Glance/GlanceRecords.h"
#include "WendlowKit/Model/TripItem.h"
#include "WendlowKit/Model/TripList.h"

namespace wendlow {
namespace {

using namespace glancetest;

// One moment with every key, in field order.
constexpr const char* fullMoment =
    R"({"id":"A-1-flight","tripUuid":"T1","tripName":"Porto","kind":"flight","title":"UA 415","sub":"United",)"
    R"("start":800000000.25,"end":800003600,"startLocal":"6:20 PM","endLocal":"","dayISO":"2026-05-08",)"
    R"("tz":"America/New_York","location":"EWR","confirmation":"X1","facts":[{"label":"Gate","value":"C71"}],)"
    R"("flight":{"airline":"UA","number":"415","origin":"EWR","dest":"OPO","depTerminal":"C"},)"
    R"("alert":{"badge":"Gate","line":"Gate change","tone":"update"},"leaveBy":799990000,"obj":"A","seq":1,)"
    R"("boarding":{"at":799998000,"published":true,"final":799999000},"entryChecks":true})";

/// Equal JSON with keys in the same order, numbers compared by value whatever their kind.
bool sameJson(const json::value& a, const json::value& b) {
  // Numbers compare by double value before kinds are checked, so 800003600 stored as an integer
  // equals 800003600.0 stored as a double; a writer that changes a number's kind still passes.
  if (a.is_number() && b.is_number()) return a.to_number<double>() == b.to_number<double>();
  if (a.kind() != b.kind()) return false;
  if (a.is_object()) {
    const auto& x = a.as_object();
    const auto& y = b.as_object();
    if (x.size() != y.size()) return false;
    // Keys are walked in lockstep, so the same keys in another order count as different; this
    // relies on the object iterating in insertion order.
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
      if (i->key() != j->key() || !sameJson(i->value(), j->value())) return false;
    return true;
  }
  if (a.is_array()) {
    const auto& x = a.as_array();
    const auto& y = b.as_array();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!sameJson(x[i], y[i])) return false;
    return true;
  }
  // Strings, booleans and null fall through to plain equality.
  return a == b;
}

std::string glanceWith(const std::string& moment, const std::string& extra = "") {
  // extra is spliced in after the moments array, so it must start with a comma.
  return R"({"generatedAt":0,"trips":[],"moments":[)" + moment + "]" + extra + "}";
}

TEST(GlanceRecords, InstantsAreSecondsSince2001ReadAndWrittenExactly) {
  // Reference second 0 is midnight UTC at the start of 2001; -86400 is one day earlier.
  EXPECT_EQ(referenceTime::instant(0), utcAt(2001, 1, 1));
  EXPECT_EQ(referenceTime::instant(-86400), utcAt(2000, 12, 31));
  EXPECT_EQ(referenceTime::instant(0.5), utcAt(2001, 1, 1) + std::chrono::milliseconds(500));
  // Whatever number a file holds comes back as that number when written again.
  for (double s : {0.0, 1.0, -1.5, 0.1, 787000000.123456, 800000000.25, 1e9 + 1.0 / 3, -978307200.0,
                   referenceTime::distantPastSeconds, referenceTime::distantFutureSeconds}) {
    EXPECT_EQ(referenceTime::seconds(referenceTime::instant(s)), s) << s;
    const std::string text = json::serialize(referenceTime::encode(referenceTime::decode(json::value(s))));
    EXPECT_EQ(parseJson(text).as_double(), s) << s;
  }
  // Values beyond the representable range clamp to the named ends rather than overflowing.
  EXPECT_EQ(referenceTime::instant(-63114076800.0), referenceTime::distantPast);
  EXPECT_EQ(referenceTime::instant(1e300), referenceTime::distantFuture);
  // A numeric string is not a number: decode throws DecodeError instead of converting it.
  EXPECT_THROW(referenceTime::decode(json::value("0")), DecodeError);
}

TEST(GlanceRecords, MomentRoundTripKeepsEveryFieldAndKeyOrder) {
  auto g = Glance::decoded(glanceWith(fullMoment, R"(,"countTo":"departure","account":"a@b.c")"));
  ASSERT_TRUE(g);
  const GlanceMoment& m = g->moments.at(0);
  // The .25 of 800000000.25 reference seconds survives as 250 ms.
  EXPECT_EQ(*m.start, utcAt(2026, 5, 9, 6, 13, 20) + std::chrono::milliseconds(250));
  EXPECT_EQ(m.boarding->final, referenceTime::instant(799999000));
  EXPECT_EQ(m.entryChecks, true);
  EXPECT_EQ(g->countTo, GlanceCountTo::departure);
  // Written again: the same keys in field order, the same values (numbers compared as numbers).
  EXPECT_TRUE(sameJson(parseJson(encodeJson(m)), parseJson(fullMoment))) << encodeJson(m);
  std::vector<std::string> topKeys;
  const json::value top = parseJson(*g->encodedData());
  for (const auto& kv : top.as_object()) topKeys.emplace_back(kv.key());
  // Top-level keys come out in field order, with account second, not in the order they were read
  // (after moments).
  EXPECT_EQ(topKeys, (std::vector<std::string>{"generatedAt", "account", "trips", "moments", "countTo"}));

  // Every optional key missing: decodes, and writing leaves the keys out.
  auto bare = Glance::decoded(
      glanceWith(R"({"id":"i","tripUuid":"t","tripName":"n","kind":"k","title":"x","sub":"",)"
                 R"("startLocal":"","endLocal":"","dayISO":"","location":"","confirmation":"","facts":[]})"));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->countTo);
  EXPECT_FALSE(bare->moments[0].start);
  const std::string bareText = *bare->encodedData();
  // Absent optional keys stay absent when written rather than becoming null; "start" is searched
  // with its quotes so that startLocal does not match.
  for (const char* key : {"countTo", "account", "\"start\"", "leaveBy", "boarding", "entryChecks", "null"})
    EXPECT_EQ(bareText.find(key), std::string::npos) << key;
}

TEST(GlanceRecords, ADefectAnywhereFailsTheWholeGlance) {
  json::object full = parseJson(fullMoment).as_object();
  // Each required key is removed in one copy and set to null in another; either defect fails the
  // whole glance, not just that moment.
  for (const char* key : {"id", "tripUuid", "tripName", "kind", "title", "sub", "startLocal", "endLocal", "dayISO",
                          "location", "confirmation", "facts"}) {
    json::object missing = full;
    missing.erase(key);
    EXPECT_FALSE(Glance::decoded(glanceWith(json::serialize(missing)))) << "without " << key;
    json::object nulled = full;
    nulled[key] = nullptr;
    EXPECT_FALSE(Glance::decoded(glanceWith(json::serialize(nulled)))) << key << " null";
  }
  // Each entry breaks one value: a string start, a fractional seq, a numeric entryChecks, facts as
  // an object, a numeric tz, a boarding with only at, a fact without value, and a flight with only
  // airline.
  const std::pair<const char*, const char*> wrongTypes[] = {{"start", R"("soon")"},
                                                            {"seq", "1.5"},
                                                            {"entryChecks", "1"},
                                                            {"facts", "{}"},
                                                            {"tz", "3"},
                                                            {"boarding", R"({"at":1})"},
                                                            {"facts", R"([{"label":"Gate"}])"},
                                                            {"flight", R"({"airline":"UA"})"}};
  for (const auto& [key, value] : wrongTypes) {
    json::object bad = full;
    bad[key] = parseJson(value);
    EXPECT_FALSE(Glance::decoded(glanceWith(json::serialize(bad)))) << key << " = " << value;
  }
  // An unknown countTo fails the glance, while a null countTo (below) counts as absent.
  EXPECT_FALSE(Glance::decoded(glanceWith(fullMoment, R"(,"countTo":"gate")")));
  EXPECT_FALSE(Glance::decoded(R"({"trips":[],"moments":[]})")) << "no generatedAt";
  EXPECT_FALSE(Glance::decoded(R"({"generatedAt":0,"moments":[]})")) << "no trips";
  // A trip summary holding only uuid fails the glance.
  EXPECT_FALSE(Glance::decoded(R"({"generatedAt":0,"trips":[{"uuid":"u"}],"moments":[]})"));
  // Empty text, a top-level array, truncated text, null and non-JSON all give a false result
  // rather than throwing.
  for (const char* junk : {"", "[]", "{", "null", "not json"}) EXPECT_FALSE(Glance::decoded(junk)) << junk;
  // Unknown keys are ignored.
  EXPECT_TRUE(Glance::decoded(R"({"generatedAt":0,"trips":[],"moments":[],"unknown":{"x":1}})"));
  EXPECT_TRUE(Glance::decoded(glanceWith(fullMoment, R"(,"countTo":null)")));
}

TEST(GlanceRecords, BoardingFinalRuleAppliesToTheConstructorOnly) {
  const Instant t100 = referenceTime::instant(100), t200 = referenceTime::instant(200);
  // Decoding keeps final as written even when published is false.
  EXPECT_EQ(decodeJson<GlanceBoarding>(R"({"at":100,"published":false,"final":200})").final, t200);
  // The constructor keeps final only when published is true and final is not before at. With at
  // 100: (false, 200) drops it, (at 200, true, 100) drops it, and equal or later finals stay.
  EXPECT_FALSE(GlanceBoarding(t100, false, t200).final);
  EXPECT_FALSE(GlanceBoarding(t200, true, t100).final);
  EXPECT_EQ(GlanceBoarding(t100, true, t100).final, t100);
  EXPECT_EQ(GlanceBoarding(t100, true, t200).final, t200);
}

TEST(GlanceRecords, InitSortsDecodingKeepsOrder) {
  const Instant nine = utcAt(2026, 3, 1, 9), ten = utcAt(2026, 3, 1, 10);
  // The constructor sorts by start, keeping equal starts in their given order (9a before 9b).
  // Moments without a start go last in their given order.
  Glance g(nine, std::nullopt, {},
           {moment("10", "rail", ten), moment("none1", "rail", std::nullopt), moment("9a", "rail", nine),
            moment("none2", "rail", std::nullopt), moment("9b", "rail", nine)});
  std::vector<std::string> ids;
  for (const auto& m : g.moments) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"9a", "9b", "10", "none1", "none2"}));

  // Reversing, writing and decoding shows that decoding does not re-sort.
  std::reverse(g.moments.begin(), g.moments.end());
  auto decoded = Glance::decoded(*g.encodedData());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->moments.front().id, "none2") << "a decoded glance keeps the file's order";

  std::vector<TripSummary> trips(3);
  trips[0].start = "2025-03-02";
  trips[0].uuid = "b";
  trips[1].start = "";
  trips[2].start = "2025-03-01";
  // An empty start sorts first; ISO day texts then order as text.
  sortInTripStartOrder(trips);
  EXPECT_EQ(trips[0].start, "");
  EXPECT_EQ(trips[1].start, "2025-03-01");
  EXPECT_EQ(trips[2].uuid, "b");
}

TEST(GlanceRecords, EmptyDesignatorUrgencyAndEquality) {
  EXPECT_TRUE(Glance::empty().isEmpty());
  // The empty glance's generatedAt is the distantPast end of the range.
  EXPECT_EQ(referenceTime::seconds(Glance::empty().generatedAt), referenceTime::distantPastSeconds);
  Glance withAccount(utcAt(2026, 1, 1), "a@b.c", {}, {});
  // An account alone leaves a glance empty; adding one trip makes it non-empty.
  EXPECT_TRUE(withAccount.isEmpty());
  withAccount.trips.push_back({"u", "n", "2026-01-01", "2026-01-02", "", {}});
  EXPECT_FALSE(withAccount.isEmpty());

  // designator joins airline and number with a space, or gives whichever one is present.
  EXPECT_EQ((GlanceFlight{"", "415", "", "", {}, {}}.designator()), "415");
  EXPECT_EQ((GlanceFlight{"UA", "", "", "", {}, {}}.designator()), "UA");
  EXPECT_EQ((GlanceFlight{"", "", "", "", {}, {}}.designator()), "");
  EXPECT_EQ((GlanceFlight{"UA", "415", "", "", {}, {}}.designator()), "UA 415");
  // The tone test is case-sensitive: only "urgent" counts.
  EXPECT_FALSE((GlanceAlert{"b", "l", "Urgent"}.isUrgent()));
  EXPECT_TRUE((GlanceAlert{"b", "l", "urgent"}.isUrgent()));

  GlanceMoment a = moment("x", "flight", utcAt(2026, 1, 1));
  GlanceMoment b = a;
  // Equality covers seq, equal moments hash alike, and an absent seq differs from 1.
  a.seq = 1;
  b.seq = 2;
  EXPECT_FALSE(a == b);
  b.seq = 1;
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashOf(a), hashOf(b));
  b.seq.reset();
  EXPECT_FALSE(a == b) << "absent differs from any value";

  // Raw-value lookups are case-sensitive, and rawValue gives the case name as text.
  EXPECT_EQ(glanceCountToFromRaw("departure"), GlanceCountTo::departure);
  EXPECT_FALSE(glanceCountToFromRaw("Departure"));
  EXPECT_EQ(glancePhaseFromRaw("inFlight"), GlancePhase::inFlight);
  EXPECT_EQ(rawValue(GlancePhase::wendlow), "wendlow");
}

TEST(GlanceRecords, FactsFromDetailRows) {
  struct Case {
    std::vector<std::vector<std::string>> rows;
    std::vector<GlanceFact> expected;
    const char* what;
  };
  // 41 characters is one over the 40-character limit for a fact value.
  const std::string long41(41, 'x');
  std::string emoji40;
  // Each appended escape is several bytes, so the value is far longer than 40 bytes yet, per the
  // case below, 40 characters: the limit counts characters.
  for (int i = 0; i < 40; ++i) emoji40 += "\xF0\x9F\x98\x80";
  // Labels match case-insensitively, and the first matching row with a value decides even when
  // that value is rejected. Rows with fewer than two cells are skipped. Facts come out in a fixed
  // label order (Gate, Seat, Phone here), not row order.
  const Case cases[] = {
      {{{"gate", "B12"}, {"Gate", "C3"}}, {{"gate", "B12"}}, "the first matching row decides, its label kept"},
      {{{"Gate", ""}, {"Gate", "C3"}}, {}, "an empty first value gives no fact"},
      {{{"Gate", long41}, {"Gate", "D4"}}, {}, "a 41-character value gives no fact"},
      {{{"Gate"}, {"Gate", "D4"}}, {{"Gate", "D4"}}, "a row with only a label is skipped"},
      {{{"Phone", "1"}, {"Seat", "2A"}, {"Gate", "C"}}, {{"Gate", "C"}, {"Seat", "2A"}, {"Phone", "1"}}, "label order"},
      {{{"Terminal", "4"}}, {{"Terminal", "4"}}, "Terminal is not Dep terminal"},
      {{{"Seats", "1A, 1B"}, {"Seat", "1A"}}, {{"Seats", "1A, 1B"}, {"Seat", "1A"}}, "Seat and Seats differ"},
      {{{"Room", emoji40}}, {{"Room", emoji40}}, "40 emoji are 40 characters"},
  };
  for (const Case& c : cases) {
    TripItem item;
    item.details = c.rows;
    // factsFrom reads only the item's detail rows.
    EXPECT_EQ(GlanceMoment::factsFrom(item), c.expected) << c.what;
  }
}

TEST(GlanceRecords, SecondsBetweenSpansTheWholeRangeOfInstants) {
  // A moment far outside any real date is clamped to the ends of the range; the planner still
  // measures from it without overflowing.
  const Instant epoch{};
  const Instant half = epoch + std::chrono::milliseconds(500);
  const struct {
    Instant a, b;
    double expected;
  } cases[] = {
      {epoch, half, 0.5},
      {half, epoch, -0.5},
      {Instant::min(), epoch, -std::chrono::duration<double>(Instant::min().time_since_epoch()).count()},
      {epoch, Instant::max(), std::chrono::duration<double>(Instant::max().time_since_epoch()).count()},
      {Instant::min(), Instant::max(), 18446744073.709551615},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(secondsBetween(c.a, c.b), c.expected);
    EXPECT_DOUBLE_EQ(secondsBetween(c.b, c.a), -c.expected);
  }
  // Shifting from one end towards the other by more than half the range lands inside it.
  EXPECT_DOUBLE_EQ(secondsBetween(Instant::min(), shifted(Instant::min(), 1.1e10)), 1.1e10);
  EXPECT_DOUBLE_EQ(secondsBetween(Instant::max(), shifted(Instant::max(), -1.1e10)), -1.1e10);
  EXPECT_EQ(shifted(Instant::min(), 1e300), Instant::max());
}

}  // namespace
}  // namespace wendlow
