/*
 * Checks the trip list models. TripsResponse requires trips and past, while its other arrays
 * default to empty and are always written. Nested records fail the whole reply with a path, except
 * stayProposal, whose inner fields are lenient. TripSummary keeps intl as a three-state value.
 * ActionItem derives flags, a day label and a per-trip watch ordering. Record equality and hashing
 * cover nested values and element order. IntlFilter narrows a list only when it mixes
 * international and other trips.
 */
#include "WendlowKit/Model/TripList.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "WendlowKit/Model/RecordChecks.h"

namespace wendlow {
namespace {

using testing::decodeFailure;
using testing::encodedObject;
using testing::roundTrip;

// Unlike the Today records, these are compared and hashed as whole values, so the tests below use
// == and std::unordered_set directly. TripsResponse alone has neither.
static_assert(std::equality_comparable<TripSummary> && HashableRecord<TripSummary>);
static_assert(std::equality_comparable<OthersGroup> && HashableRecord<OthersGroup>);
static_assert(std::equality_comparable<ActionItem> && HashableRecord<ActionItem>);
static_assert(std::equality_comparable<ActionItemsGroup> && HashableRecord<ActionItemsGroup>);
static_assert(std::equality_comparable<TripHint> && HashableRecord<TripHint>);
static_assert(!std::equality_comparable<TripsResponse> && !HashableRecord<TripsResponse>);

constexpr const char* kTrip =
    R"({"uuid":"t1","name":"Lisbon","start":"2025-06-01","end":"2025-06-08","location":"Portugal",)"
    R"("imageUrl":"","isPast":false,"travelers":["Ana","Bo"],"syncedAt":"2025-05-01T10:00:00Z","intl":true})";

constexpr const char* kProposal = R"({"nights":["2025-06-03"],"city":"Porto","options":[{"key":"o","rank":1}]})";

constexpr const char* kItem =
    R"({"id":"watch:t1:1","tripUuid":"t1","tripName":"Lisbon","tripStart":"2025-06-01","title":"Gate change",)"
    R"("detail":"Now B12","dayISO":"2025-06-01","severity":"critical","source":"flight","reason":"gate",)"
    R"("daysUntilTrip":-2,"dismissible":true,"context":"c",)"
    R"("stayProposal":{"nights":["2025-06-03"],"city":"Porto","options":[{"key":"o","rank":1}]}})";

// The past trip omits travelers and intl so their defaults can be checked. others and
// actionItemsByPerson reuse kTrip and kItem to check nested decoding.
std::string fullReply() {
  return std::string(R"({"trips":[)") + kTrip + R"(],"past":[{"uuid":"p1","name":"Rome","start":"2024-01-01",)" +
         R"("end":"2024-01-03","location":"Italy","imageUrl":"https://i/1","isPast":true}],)" +
         R"("others":[{"slug":"mom","name":"Mom","trips":[)" + kTrip + R"(]}],"actionItems":[)" + kItem + "]," +
         R"("actionItemsByPerson":[{"slug":"me","name":"Me","items":[)" + kItem + "]}]," +
         R"("hints":[{"id":"h","title":"T","body":"B","cta":"Go","url":"https://h"}],"lastSync":"yesterday"})";
}

TEST(TripsResponse, FullReplyRoundTripsFieldByField) {
  auto r = decodeJson<TripsResponse>(fullReply());
  ASSERT_EQ(r.trips.size(), 1u);
  const TripSummary& t = r.trips[0];
  EXPECT_EQ(t.travelers, (std::vector<std::string>{"Ana", "Bo"}));
  EXPECT_EQ(t.intl, true);
  EXPECT_EQ(t.id(), "t1");
  EXPECT_TRUE(r.past[0].travelers.empty());
  EXPECT_FALSE(r.past[0].intl);
  ASSERT_EQ(r.actionItems.size(), 1u);
  const ActionItem& a = r.actionItems[0];
  EXPECT_EQ(a.daysUntilTrip, -2);
  ASSERT_TRUE(a.stayProposal);
  // This proposal has a city key and no posture key, and posture is expected to read as "city".
  EXPECT_EQ(a.stayProposal->posture, "city");
  EXPECT_EQ(a.stayProposal->options.at(0).key, "o");

  TripsResponse back = roundTrip(r);
  EXPECT_EQ(back.trips, r.trips);
  EXPECT_EQ(back.past, r.past);
  EXPECT_EQ(back.others, r.others);
  EXPECT_EQ(back.actionItems, r.actionItems);
  EXPECT_EQ(back.actionItemsByPerson, r.actionItemsByPerson);
  EXPECT_EQ(back.hints, r.hints);
  EXPECT_EQ(back.lastSync, "yesterday");
}

TEST(TripsResponse, MinimalReplyDefaultsAndWritesEmptyArrays) {
  // Missing and null optional arrays both decode empty, and lastSync is absent. Encoding writes
  // all four arrays as [] and leaves lastSync out.
  for (const char* text : {R"({"trips":[],"past":[]})",
                           R"({"trips":[],"past":[],"others":null,"actionItems":null,"actionItemsByPerson":null,)"
                           R"("hints":null,"lastSync":null})"}) {
    auto r = decodeJson<TripsResponse>(text);
    EXPECT_TRUE(r.others.empty() && r.actionItems.empty() && r.actionItemsByPerson.empty() && r.hints.empty());
    EXPECT_FALSE(r.lastSync);
    json::object o = encodedObject(r);
    EXPECT_EQ(json::serialize(o), R"({"trips":[],"past":[],"others":[],"actionItems":[],"actionItemsByPerson":[],)"
                                  R"("hints":[]})");
  }
}

TEST(TripsResponse, StrictArraysFailTheWholeReply) {
  const std::string trip = kTrip;
  // Removes "key": and its value up to the next comma or closing brace, plus that comma. It
  // therefore works only for scalar values, such as isPast or severity.
  auto without = [&](std::string text, const std::string& key) {
    auto at = text.find("\"" + key + "\":");
    auto end = text.find_first_of(",}", text.find(':', at));
    if (text[end] == ',') ++end;
    return text.erase(at, end - at);
  };
  // Replaces the first occurrence of from, which must be present in text.
  auto replace = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  struct Case {
    const char* name;
    std::string json;
    std::optional<std::string> failsAt;
  };
  // A nullopt path means the reply must decode. Null or missing travelers default to empty, but a
  // non-text traveler fails. daysUntilTrip accepts 3.0 and rejects 1.5. stayProposal must be an
  // object when present, yet unreadable fields inside it do not fail. A hint needs its cta.
  const Case cases[] = {
      {"no past", R"({"trips":[]})", "past"},
      {"null trips", R"({"trips":null,"past":[]})", "trips"},
      {"trip without isPast", R"({"trips":[)" + without(trip, "isPast") + R"(],"past":[]})", "trips[0].isPast"},
      {"trip with null travelers", R"({"trips":[)" + replace(trip, R"(["Ana","Bo"])", "null") + R"(],"past":[]})",
       std::nullopt},
      {"trip without travelers",
       R"({"trips":[)" + replace(trip, R"("travelers":["Ana","Bo"],)", "") + R"(],"past":[]})", std::nullopt},
      {"non-text traveler", R"({"trips":[)" + replace(trip, R"("Bo")", "2") + R"(],"past":[]})",
       "trips[0].travelers[1]"},
      {"intl as text", R"({"trips":[)" + replace(trip, R"("intl":true)", R"("intl":"yes")") + R"(],"past":[]})",
       "trips[0].intl"},
      {"bad trip of another person", R"({"trips":[],"past":[],"others":[{"slug":"s","name":"n","trips":[{}]}]})",
       "others[0].trips[0].uuid"},
      {"group without trips", R"({"trips":[],"past":[],"others":[{"slug":"s","name":"n"}]})", "others[0].trips"},
      {"item with a fractional day count",
       R"({"trips":[],"past":[],"actionItems":[)" + replace(kItem, "-2", "1.5") + "]}", "actionItems[0].daysUntilTrip"},
      {"item with an integral double day count",
       R"({"trips":[],"past":[],"actionItems":[)" + replace(kItem, "-2", "3.0") + "]}", std::nullopt},
      {"item in a person group without severity",
       R"({"trips":[],"past":[],"actionItemsByPerson":[{"slug":"s","name":"n","items":[)" + without(kItem, "severity") +
           "]}]}",
       "actionItemsByPerson[0].items[0].severity"},
      {"stay proposal that is a string",
       R"({"trips":[],"past":[],"actionItems":[)" + replace(kItem, kProposal, R"("none")") + "]}",
       "actionItems[0].stayProposal"},
      {"stay proposal that is an array",
       R"({"trips":[],"past":[],"actionItems":[)" + replace(kItem, kProposal, "[]") + "]}",
       "actionItems[0].stayProposal"},
      {"stay proposal with unreadable fields",
       R"({"trips":[],"past":[],"actionItems":[)" + replace(kItem, kProposal, R"({"nights":3,"options":"x"})") + "]}",
       std::nullopt},
      {"hint without cta", R"({"trips":[],"past":[],"hints":[{"id":"h","title":"T","body":"B","url":"u"}]})",
       "hints[0].cta"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeFailure<TripsResponse>(c.json), c.failsAt) << c.name;
}

TEST(TripSummary, IntlKeepsAbsentApartFromFalse) {
  const std::string base =
      R"({"uuid":"u","name":"n","start":"2025-01-01","end":"2025-01-02","location":"l","imageUrl":"","isPast":false)";
  // Absent intl stays absent and is not written, and neither is syncedAt, while travelers is
  // written as an empty array.
  auto absent = decodeJson<TripSummary>(base + "}");
  EXPECT_FALSE(absent.intl);
  EXPECT_FALSE(encodedObject(absent).contains("intl"));
  EXPECT_FALSE(encodedObject(absent).contains("syncedAt"));
  EXPECT_TRUE(encodedObject(absent).at("travelers").as_array().empty());

  auto no = decodeJson<TripSummary>(base + R"(,"intl":false})");
  EXPECT_EQ(roundTrip(no).intl, false);
  // An explicit false and an absent intl compare unequal, though isIntl is false for both.
  EXPECT_NE(no, absent) << "false differs from absent";
  EXPECT_FALSE(no.isIntl());
  EXPECT_FALSE(absent.isIntl());
  EXPECT_TRUE(decodeJson<TripSummary>(base + R"(,"intl":true})").isIntl());
}

TEST(ActionItem, NullStayProposalIsAbsent) {
  std::string text = kItem;
  auto at = text.find(R"("stayProposal":)");
  // Keeps kItem up to stayProposal and closes the object with a null proposal.
  text = text.substr(0, at) + R"("stayProposal":null})";
  auto item = decodeJson<ActionItem>(text);
  EXPECT_FALSE(item.stayProposal);
  EXPECT_FALSE(encodedObject(item).contains("stayProposal"));
  EXPECT_EQ(roundTrip(item), item);
}

// Sets only the fields the flag, label and ordering logic read, leaving the rest default.
ActionItem item(std::string id, std::string trip, std::string title, std::string severity, std::int64_t days = 3) {
  ActionItem a;
  a.id = std::move(id);
  a.tripUuid = std::move(trip);
  a.title = std::move(title);
  a.severity = std::move(severity);
  a.daysUntilTrip = days;
  return a;
}

TEST(ActionItem, Flags) {
  struct Case {
    ActionItem item;
    bool critical, watch, allClear;
  };
  // isCritical needs severity exactly "critical". isWatch needs an id starting with lowercase
  // "watch:", which "watch:" alone meets. isAllClear also needs a watch id and a title starting
  // with "All clear" exactly, so case changes or a leading space fail.
  const Case cases[] = {
      {item("watch:1", "t", "All clear for now", "info"), false, true, true},
      {item("Watch:1", "t", "All clear", "critical"), true, false, false},
      {item("todo:1", "t", "All clear", "info"), false, false, false},
      {item("watch:", "t", "all clear", "Critical"), false, true, false},
      {item("watch:2", "t", " All clear", "critical "), false, true, false},
      {item("x", "t", "x", "critical"), true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.item.isCritical(), c.critical) << c.item.id << " " << c.item.severity;
    EXPECT_EQ(c.item.isWatch(), c.watch) << c.item.id;
    EXPECT_EQ(c.item.isAllClear(), c.allClear) << c.item.id << " " << c.item.title;
  }
}

TEST(ActionItem, DayLabel) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {-3, "underway"}, {-1, "underway"}, {0, "today"}, {1, "in 1 day"}, {2, "in 2 days"}, {11, "in 11 days"},
  };
  for (const auto& [days, expected] : cases) EXPECT_EQ(item("i", "t", "", "", days).dayLabel(), expected) << days;
}

TEST(ActionItem, WatchOrder) {
  // watchItems keeps watch items of the given trip only, then lists critical ones, then ordinary
  // ones, with all-clear last whatever its severity. Input order holds within each group, so b and
  // e come first, then a and d, then clear.
  const std::vector<ActionItem> input = {
      item("watch:a", "t", "Seat", "info"),
      item("watch:clear", "t", "All clear", "critical"),  // all clear outranks critical
      item("watch:b", "t", "Gate", "critical"),
      item("watch:other", "u", "Other trip", "critical"),
      item("todo:c", "t", "Not a watch item", "critical"),
      item("watch:d", "t", "Bags", "Critical"),  // case counts: an ordinary item
      item("watch:e", "t", "Strike", "critical"),
  };
  std::vector<std::string> ids;
  for (const auto& a : ActionItem::watchItems(input, "t")) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"watch:b", "watch:e", "watch:a", "watch:d", "watch:clear"}));

  EXPECT_TRUE(ActionItem::watchItems({}, "t").empty());
  EXPECT_TRUE(ActionItem::watchItems(input, "nope").empty());
  auto composed = ActionItem::watchItems({item("watch:x", "caf\xC3\xA9", "", "")}, "cafe\xCC\x81");
  EXPECT_EQ(composed.size(), 1u) << "trip ids compare under canonical equivalence";
}

TEST(TripListRecords, EqualityCoversNestedProposalsAndOrder) {
  auto a = decodeJson<ActionItem>(kItem);
  ActionItem b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(hashOf(a), hashOf(b));
  // A change deep inside the proposal options breaks equality, as does dropping the proposal.
  b.stayProposal->options[0].rank = 2;
  EXPECT_NE(a, b);
  b = a;
  b.stayProposal.reset();
  EXPECT_NE(a, b);

  auto t = decodeJson<TripSummary>(kTrip);
  TripSummary u = t;
  u.travelers = {"Bo", "Ana"};
  EXPECT_NE(t, u) << "order of travelers counts";
  // Groups holding the same trips in another order are unequal.
  OthersGroup g{"s", "n", {t, u}}, h{"s", "n", {u, t}};
  EXPECT_NE(g, h);
  // The duplicate t collapses, leaving t and u.
  std::unordered_set<TripSummary> set{t, t, u};
  EXPECT_EQ(set.size(), 2u);
}

TEST(IntlFilter, FiltersOnlyMixedLists) {
  auto trip = [](std::string uuid, std::optional<bool> intl) {
    TripSummary t;
    t.uuid = std::move(uuid);
    t.intl = intl;
    return t;
  };
  const std::vector<TripSummary> mixed = {trip("a", true), trip("b", false), trip("c", std::nullopt), trip("d", true)};
  const std::vector<TripSummary> allIntl = {trip("a", true), trip("b", true)};
  const std::vector<TripSummary> noneIntl = {trip("a", false), trip("b", std::nullopt)};

  // isMixed needs at least one intl-true trip and at least one that is false or absent, so an
  // empty list is not mixed. isActive also needs the toggle on.
  EXPECT_TRUE(IntlFilter::isMixed(mixed));
  EXPECT_FALSE(IntlFilter::isMixed(allIntl));
  EXPECT_FALSE(IntlFilter::isMixed(noneIntl));
  EXPECT_FALSE(IntlFilter::isMixed({}));
  EXPECT_TRUE(IntlFilter::isActive(true, mixed));
  EXPECT_FALSE(IntlFilter::isActive(false, mixed));
  EXPECT_FALSE(IntlFilter::isActive(true, allIntl));

  // apply keeps only intl-true trips when active. It returns the list unchanged when the toggle is
  // off or the list is not mixed.
  EXPECT_EQ(IntlFilter::apply(mixed, true), (std::vector<TripSummary>{mixed[0], mixed[3]}));
  EXPECT_EQ(IntlFilter::apply(mixed, false), mixed);
  EXPECT_EQ(IntlFilter::apply(allIntl, true), allIntl);
  EXPECT_EQ(IntlFilter::apply(noneIntl, true), noneIntl);
}

}  // namespace
}  // namespace wendlow
