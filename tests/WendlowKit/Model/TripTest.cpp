/*
 * Tests how Trip and its nested items, stays, rooms and weather are read from and written to JSON,
 * and the views Trip derives from them: items grouped by day, the stay for a check-in item, and
 * cancelled items gathered into bookings. Inputs come from a rich hand-written fixture, from
 * generated sample trips and accounts, and from small tables of good and bad JSON. Strict fields
 * fail the whole trip with a DecodeError that names the failing path, while cancelled items are
 * checked one at a time. makeItem builds items with the fields that stay keys and day grouping
 * read, and expectSameTrip compares two trips field by field.
 */
#include "WendlowKit/Model/Trip.h"

#include <gtest/gtest.h>

#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/TripList.h"
#include "WendlowKit/Model/Workspace.h"
#include "support/SampleAccount.h"

namespace wendlow {
namespace {

// Sets only kind, objUuid, seq, dayISO and title. The default title "t" is the title the undated
// canceled-booking case expects.
TripItem makeItem(std::string kind, std::string objUuid, std::int64_t seq, std::string day, std::string title = "t") {
  TripItem item;
  item.kind = std::move(kind);
  item.objUuid = std::move(objUuid);
  item.seq = seq;
  item.dayISO = std::move(day);
  item.title = std::move(title);
  return item;
}

// Encodes one item on its own, so a test can compare it with the element written inside a trip's
// cancelledItems array.
json::value itemJson(const TripItem& item) { return encodeValue(item); }

// Trip has no equality of its own: compare what a round trip must keep, field by field.
void expectSameTrip(const Trip& a, const Trip& b) {
  EXPECT_EQ(a.uuid, b.uuid);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.start, b.start);
  EXPECT_EQ(a.end, b.end);
  EXPECT_EQ(a.location, b.location);
  EXPECT_EQ(a.imageUrl, b.imageUrl);
  EXPECT_EQ(a.tripitUrl, b.tripitUrl);
  EXPECT_EQ(a.isPast, b.isPast);
  EXPECT_EQ(a.travelers, b.travelers);
  EXPECT_EQ(a.items, b.items);
  EXPECT_EQ(a.weather, b.weather);
  EXPECT_EQ(a.stays, b.stays);
  EXPECT_EQ(a.roomPeople, b.roomPeople);
  EXPECT_EQ(a.borrowed, b.borrowed);
  EXPECT_EQ(a.cancelledItems, b.cancelledItems);
}

// Sets every optional trip field. It has one fully filled room and one nearly bare room with an
// explicit empty who, a weather day with no fields, a -0.0 low, a note item with an empty objUuid,
// and one cancelled flight.
constexpr const char* kRichTrip = R"json({
  "uuid":"t1","name":"Lisbon","start":"2026-03-25","end":"2026-03-30","location":"Portugal",
  "imageUrl":"https://img/1","tripitUrl":"https://trips/1","isPast":true,"travelers":["You","Alex"],
  "items":[
    {"kind":"lodging-checkin","objUuid":"h1","seq":1,"title":"Check in · Aurora (2 rooms)","sub":"Alfama",
     "startEpoch":1774450800000,"startLocalTime":"3:00 PM","endLocalTime":"","dayISO":"2026-03-25","tz":"Europe/Lisbon",
     "location":"Alfama","confirmation":"C1","travelers":["You"],"details":[["Nights","5"]],"notes":"",
     "notesShared":false,"logo":{"type":"hotel","key":"aur","name":"Aurora"}},
    {"kind":"note","objUuid":"","seq":0,"title":"Pack","sub":"","startLocalTime":"","endLocalTime":"","dayISO":"",
     "location":"","confirmation":"","travelers":[],"details":[],"notes":"sunscreen"}
  ],
  "weather":{"2026-03-25":{"hiC":21.5,"loC":-0.0,"code":3,"source":"forecast"},"2026-03-26":{}},
  "stays":[{"key":"s1","property":"Aurora","location":"Alfama","checkIn":"2026-03-25","checkOut":"2026-03-30",
            "primaryItemKey":"h1:1:lodging-checkin","roomCount":2,"absorbedItemKeys":["h1:2:lodging-checkout"],
            "rooms":[{"id":"r1","label":"King","confirmation":"C1","travelers":["You"],"unresolved":["Sam"],
                      "bedding":"King","checkIn":"2026-03-25","checkOut":"2026-03-30","itemKey":"h1:1:lodging-checkin",
                      "guests":2,"corrected":true},
                     {"id":"r2","travelers":["Alex"],"who":[]}],
            "withheldRooms":1}],
  "roomPeople":["You","Alex"],"borrowed":false,
  "cancelledItems":[
    {"kind":"flight","objUuid":"f1","seq":1,"title":"Old flight","sub":"","startLocalTime":"","endLocalTime":"",
     "dayISO":"2026-03-24","location":"","confirmation":"","travelers":[],"details":[],"notes":""}
  ]
})json";

TEST(Trip, RoundTripKeepsEveryField) {
  Trip trip = decodeJson<Trip>(kRichTrip);
  ASSERT_EQ(trip.items.size(), 2u);
  ASSERT_TRUE(trip.stays && trip.stays->size() == 1);
  const WLStay& stay = trip.stays->front();
  ASSERT_EQ(stay.rooms.size(), 2u);
  EXPECT_EQ(stay.rooms[0].guests, 2);
  EXPECT_TRUE(stay.rooms[0].corrected);
  // An explicit [] is kept as given; only an absent or null who is filled from the room's
  // travelers (see RoomDefaultsAndLabels).
  EXPECT_EQ(stay.rooms[1].who, std::vector<std::string>{}) << "an explicit empty who stays empty";
  EXPECT_EQ(stay.withheldRooms, 1);
  EXPECT_EQ(trip.weather.size(), 2u);
  // The day whose source is "forecast" reports isForecast; the empty "2026-03-26" entry still
  // counts as a weather day in the size check above.
  EXPECT_TRUE(trip.weather.at("2026-03-25").isForecast());
  EXPECT_EQ(trip.borrowed, false);
  EXPECT_FALSE(trip.isBorrowed());
  ASSERT_TRUE(trip.cancelledItems);
  EXPECT_EQ(trip.cancelledItems->size(), 1u);

  const std::string text = encodeJson(trip);
  Trip again = decodeJson<Trip>(text);
  expectSameTrip(trip, again);
  // Byte-for-byte equality of the first and second encodings, so encoding must be deterministic,
  // including key order and number formatting such as the -0.0 low.
  EXPECT_EQ(encodeJson(again), text) << "a second round writes the same text";

  // A trip built in code, with nothing optional, writes its defaults and no optional key.
  Trip bare{"t2"};
  // Only uuid is given. Required keys must still appear with their defaults, and the four optional
  // keys checked below must be left out, not written as null.
  json::object written = encodeValue(bare).as_object();
  for (const char* key :
       {"name", "start", "end", "location", "imageUrl", "tripitUrl", "isPast", "travelers", "items", "weather"})
    EXPECT_TRUE(written.contains(key)) << key;
  for (const char* key : {"stays", "roomPeople", "borrowed", "cancelledItems"})
    EXPECT_FALSE(written.contains(key)) << key;
  // Decoding the written defaults must give back the same bare trip.
  expectSameTrip(bare, decodeValue<Trip>(json::value(written)));
}

TEST(Trip, GeneratedTripsRoundTrip) {
  // Items of every kind with optional fields set and unset, stays, weather, cancelled items.
  for (const Trip& trip : testing::makeSampleTrips({.trips = 25, .itemsPerTrip = 40})) {
    const std::string text = encodeJson(trip);
    // encodeJson must match serializing the encodeValue tree, so the string and tree paths give
    // the same text.
    EXPECT_EQ(text, json::serialize(encodeValue(trip)));
    Trip again = decodeJson<Trip>(text);
    expectSameTrip(trip, again);
    EXPECT_EQ(encodeJson(again), text);
  }
}

TEST(Trip, GeneratedAccountDecodes) {
  // The sample account's trip list splits its 30 trips between upcoming and past, so only their
  // sum is fixed at 30.
  testing::SampleAccount account = testing::makeSampleAccount({.trips = 30, .itemsPerTrip = 10});
  EXPECT_EQ(account.tripTexts.size(), 30u);
  TripsResponse list = decodeJson<TripsResponse>(account.tripsText);
  EXPECT_EQ(list.trips.size() + list.past.size(), 30u);
  EXPECT_FALSE(list.actionItems.empty());
  EXPECT_TRUE(decodeJson<Me>(account.meText).selfTraveler);
  // 12 is the number of principals the sample account writes.
  EXPECT_EQ(decodeJson<WorkspaceResponse>(account.workspaceText).principals.size(), 12u);
  EXPECT_FALSE(decodeJson<TodayResponse>(account.todayText).sections.empty());
}

TEST(Trip, CancelledItemsAreWrittenAsPlainItems) {
  Trip trip = decodeJson<Trip>(kRichTrip);
  json::object written = encodeValue(trip).as_object();
  const json::array& cancelled = written.at("cancelledItems").as_array();
  ASSERT_EQ(cancelled.size(), 1u);
  // Each cancelled item is written with the same encoding as a plain TripItem.
  EXPECT_EQ(cancelled[0], itemJson(trip.cancelledItems->front()));

  // emplace() leaves an empty but present list. It must be written as [] and read back as present
  // and empty, not as absent.
  trip.cancelledItems.emplace();
  written = encodeValue(trip).as_object();
  EXPECT_TRUE(written.at("cancelledItems").as_array().empty());
  Trip again = decodeValue<Trip>(json::value(written));
  ASSERT_TRUE(again.cancelledItems);
  EXPECT_TRUE(again.cancelledItems->empty()) << "an empty list is not an absent one";
}

TEST(Trip, OnlyTheUuidIsRequired) {
  // Explicit nulls on optional or defaulted fields read as their defaults, and only uuid has no
  // fallback.
  Trip trip = decodeJson<Trip>(R"({"uuid":"u","name":null,"items":null,"weather":null,"stays":null})");
  EXPECT_EQ(trip.uuid, "u");
  EXPECT_EQ(trip.name, "");
  EXPECT_EQ(trip.tripitUrl, "");
  EXPECT_FALSE(trip.isPast);
  EXPECT_TRUE(trip.travelers.empty());
  EXPECT_TRUE(trip.items.empty());
  EXPECT_TRUE(trip.weather.empty());
  EXPECT_FALSE(trip.stays);
  EXPECT_FALSE(trip.roomPeople);
  EXPECT_FALSE(trip.borrowed);
  EXPECT_FALSE(trip.cancelledItems);
  EXPECT_TRUE(trip.itemsByDay().empty());
  // The derived views of a trip with no items and no cancelled items are empty, not an error.
  EXPECT_TRUE(trip.canceledBookings().empty());
}

TEST(Trip, WrongTypesFailTheTripWithTheirPath) {
  // The first item is valid, so a failure in the second item reports index 1. {"kind":"note"}
  // lacks objUuid, and the expected path names objUuid as that item's failing field.
  const std::string goodItem = encodeJson(makeItem("flight", "f", 1, "2026-01-01"));
  struct Case {
    std::string json;
    const char* path;
  };
  // Each path joins object keys with dots and array indexes in brackets; weather entries use their
  // date key, as in "weather.d2". Non-integral numbers and numeric strings are both rejected for
  // integer fields, and a room that is not an object fails at the room itself.
  const Case cases[] = {
      {"{}", "uuid"},
      {R"({"uuid":null})", "uuid"},
      {R"({"uuid":7})", "uuid"},
      {R"({"uuid":"u","name":3})", "name"},
      {R"({"uuid":"u","isPast":"no"})", "isPast"},
      {R"({"uuid":"u","travelers":"You"})", "travelers"},
      {R"({"uuid":"u","items":[)" + goodItem + R"(,{"kind":"note"}]})", "items[1].objUuid"},
      {R"({"uuid":"u","weather":[]})", "weather"},
      {R"({"uuid":"u","weather":{"d1":{},"d2":"sunny"}})", "weather.d2"},
      {R"({"uuid":"u","stays":{}})", "stays"},
      {R"({"uuid":"u","stays":[{"roomCount":"2"}]})", "stays[0].roomCount"},
      {R"({"uuid":"u","stays":[{"roomCount":1.5}]})", "stays[0].roomCount"},
      {R"({"uuid":"u","stays":[{"rooms":[{"who":"You"}]}]})", "stays[0].rooms[0].who"},
      {R"({"uuid":"u","stays":[{"rooms":[{"guests":true}]}]})", "stays[0].rooms[0].guests"},
      {R"({"uuid":"u","stays":[{"rooms":[7]}]})", "stays[0].rooms[0]"},
      {R"({"uuid":"u","roomPeople":[1]})", "roomPeople[0]"},
      {R"({"uuid":"u","borrowed":1})", "borrowed"},
  };
  for (const auto& c : cases) {
    // One try per case, so a case that decodes wrongly is recorded and the loop goes on to the
    // rest.
    try {
      decodeJson<Trip>(c.json);
      ADD_FAILURE() << c.json << " decoded";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), c.path) << c.json;
    }
  }
  // A top-level value that is not an object fails too.
  EXPECT_THROW(decodeJson<Trip>("[]"), DecodeError);
  EXPECT_THROW(decodeJson<Trip>(R"("t1")"), DecodeError);
}

TEST(Trip, BadCancelledItemsAreDroppedOneByOne) {
  const std::string a = encodeJson(makeItem("flight", "f", 1, "2026-01-01", "A"));
  const std::string b = encodeJson(makeItem("rail", "r", 2, "2026-01-02", "B"));
  // Has kind, objUuid and seq but no title, which is enough to reject an item.
  const std::string noTitle = R"({"kind":"flight","objUuid":"x","seq":1})";
  struct Case {
    std::string value;
    std::optional<std::vector<std::string>> titles;  // absent: no cancelled items at all
  };
  // In an array, each bad element (no title, a number, null, {}) is dropped while good ones keep
  // their order. A cancelledItems value that is not an array (a number, an object, or null) leaves
  // the list absent without failing the trip. Among the live items, the same bad item fails the
  // whole trip.
  const Case cases[] = {
      {"[" + a + "," + noTitle + ",7,null," + b + "]", std::vector<std::string>{"A", "B"}},
      {"[" + noTitle + ",{}]", std::vector<std::string>{}},
      {"[]", std::vector<std::string>{}},
      {"7", std::nullopt},
      {R"({"0":)" + a + "}", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    Trip trip = decodeJson<Trip>(R"({"uuid":"u","cancelledItems":)" + c.value + "}");
    ASSERT_EQ(trip.cancelledItems.has_value(), c.titles.has_value()) << c.value;
    if (!c.titles) continue;
    std::vector<std::string> titles;
    for (const TripItem& item : *trip.cancelledItems) titles.push_back(item.title);
    EXPECT_EQ(titles, *c.titles) << c.value;
  }
  // The same bad item among the live items fails the trip.
  EXPECT_THROW(decodeJson<Trip>(R"({"uuid":"u","items":[)" + noTitle + "]}"), DecodeError);
}

TEST(WLStay, RoomDefaultsAndLabels) {
  WLStayRoom room = decodeJson<WLStayRoom>(R"({"travelers":["You","Alex"]})");
  // With who absent, decoding copies travelers into who; null is treated the same way.
  EXPECT_EQ(room.who, room.travelers) << "who defaults to the travelers";
  EXPECT_EQ(decodeJson<WLStayRoom>(R"({"travelers":["You"],"who":null})").who, std::vector<std::string>{"You"});
  EXPECT_TRUE(decodeJson<WLStayRoom>(R"({"travelers":["You"],"who":[]})").who.empty());
  EXPECT_FALSE(room.checkOut);
  EXPECT_FALSE(room.corrected);

  // whoLine joins the non-empty names with ", " and skips empty strings, so a list of only empty
  // names gives "".
  room.who = {"Ana", "", "Bo"};
  EXPECT_EQ(room.whoLine(), "Ana, Bo");
  room.who = {"", ""};
  EXPECT_EQ(room.whoLine(), "");

  // An empty object is a valid stay with roomCount 0.
  WLStay stay = decodeJson<WLStay>("{}");
  EXPECT_EQ(stay.roomCount, 0);
  EXPECT_FALSE(stay.isMultiRoom());
  struct LabelCase {
    std::int64_t count;
    const char* label;
    bool multi;
  };
  // The label is singular only at exactly 1, so 0 and -1 read "0 rooms" and "-1 rooms". Among
  // these counts, only 2 is multi-room.
  for (const LabelCase& c : {LabelCase{0, "0 rooms", false}, LabelCase{1, "1 room", false},
                             LabelCase{2, "2 rooms", true}, LabelCase{-1, "-1 rooms", false}}) {
    stay.roomCount = c.count;
    EXPECT_EQ(stay.roomCountLabel(), c.label);
    EXPECT_EQ(stay.isMultiRoom(), c.multi) << c.count;
  }
  // A stay written from a decoded one keeps who even when it came from the travelers.
  WLStay withRoom = decodeJson<WLStay>(R"({"rooms":[{"travelers":["You"]}]})");
  // The who filled from travelers is written out, so re-decoding gives an equal stay.
  EXPECT_EQ(decodeJson<WLStay>(encodeJson(withRoom)), withRoom);
}

// Days keep the order in which they first appear in items, not sorted order. Items with an empty
// dayISO go to an "Undated" bucket, and within a bucket the items keep list order.
TEST(Trip, ItemsByDayKeepsFirstSeenOrderAndLeavesAbsorbedItemsOut) {
  Trip trip{"t"};
  trip.items = {makeItem("flight", "a", 1, "2026-05-02", "second"), makeItem("note", "b", 1, "2026-05-01", "first"),
                makeItem("note", "c", 1, "", "undated"), makeItem("rail", "d", 1, "2026-05-02", "second again")};
  auto titlesByDay = [](const Trip& t) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& [day, items] : t.itemsByDay()) {
      std::vector<std::string> titles;
      for (const TripItem& i : items) titles.push_back(i.title);
      out.emplace_back(day, titles);
    }
    return out;
  };
  using Buckets = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(titlesByDay(trip),
            (Buckets{{"2026-05-02", {"second", "second again"}}, {"2026-05-01", {"first"}}, {"Undated", {"undated"}}}));

  WLStay single;
  single.roomCount = 1;
  // Absorbed keys take the objUuid:seq:kind form. Items named here leave the grouping even though
  // this stay has only one room, and the 2026-05-02 bucket disappears entirely once both of its
  // items are gone.
  single.absorbedItemKeys = {"d:1:rail", "a:1:flight"};
  trip.stays = std::vector<WLStay>{single};
  EXPECT_EQ(titlesByDay(trip), (Buckets{{"2026-05-01", {"first"}}, {"Undated", {"undated"}}}))
      << "absorbed items go whatever the room count";

  trip.stays->front().absorbedItemKeys = {"a:1:flight", "b:1:note", "c:1:note", "d:1:rail"};
  // When every item is absorbed, no buckets are left at all, not even empty ones.
  EXPECT_TRUE(trip.itemsByDay().empty());
}

TEST(Trip, StayLookupSkipsSingleRoomStays) {
  TripItem checkIn = makeItem("lodging-checkin", "h", 1, "2026-05-01");
  WLStay single;
  single.key = "single";
  single.roomCount = 1;
  // The stays match the item through stayKey, so a different seq or kind gives a different key and
  // no match.
  single.primaryItemKey = checkIn.stayKey();
  WLStay multi = single;
  multi.key = "multi";
  multi.roomCount = 3;
  WLStay other = multi;
  other.key = "other";
  other.primaryItemKey = "h:2:lodging-checkout";

  Trip trip{"t"};
  EXPECT_FALSE(trip.stay(checkIn)) << "no stays";
  trip.stays = std::vector<WLStay>{single};
  // A stay whose primary key matches is still skipped when it has only one room.
  EXPECT_FALSE(trip.stay(checkIn));
  // Stays are searched in order. "single" is skipped for its room count, "other" for its primary
  // key, and the last stay has a default primary key, so "multi" is the match.
  trip.stays = std::vector<WLStay>{single, other, multi, WLStay{multi.key + "2"}};
  ASSERT_TRUE(trip.stay(checkIn));
  EXPECT_EQ(trip.stay(checkIn)->key, "multi");
  EXPECT_FALSE(trip.stay(makeItem("lodging-checkin", "h", 9, "2026-05-01")));
}

TEST(Trip, CancelledBookingsGroupCleanAndOrder) {
  // Carries both the check-in prefix and a room-count suffix, so the cases can show which of the
  // two each grouping keeps.
  const std::string hotel = "Check in \xC2\xB7 Hotel Aurora (2 rooms)";
  struct Case {
    const char* name;
    std::vector<TripItem> cancelled;
    std::vector<CanceledBooking> expected;
  };
  // Lodging items with one objUuid merge into a booking with that id, named after the check-in.
  // The room suffix is dropped and the prefix only when both ends are present, and toDay is set
  // only when the check-out falls on a later day. Other items stand alone with the id
  // objUuid-seq-kind. Items with an empty objUuid add #index so they never merge. Ordering is by
  // fromDay with undated first, then bookings without a toDay, then first-item seq, then id.
  const Case cases[] = {
      {"a stay's two ends on different days",
       {makeItem("lodging-checkout", "h", 2, "2026-05-04", "Check out \xC2\xB7 Hotel Aurora"),
        makeItem("lodging-checkin", "h", 1, "2026-05-01", hotel)},
       {{"h", "lodging-checkin", "Hotel Aurora", "2026-05-01", "2026-05-04"}}},
      {"a stay's two ends on one day",
       {makeItem("lodging-checkin", "h", 1, "2026-05-01", hotel),
        makeItem("lodging-checkout", "h", 2, "2026-05-01", "x")},
       {{"h", "lodging-checkin", "Hotel Aurora", "2026-05-01", std::nullopt}}},
      {"a lone check-in keeps its prefix",
       {makeItem("lodging-checkin", "h", 1, "2026-05-01", hotel)},
       {{"h", "lodging-checkin", "Check in \xC2\xB7 Hotel Aurora", "2026-05-01", std::nullopt}}},
      {"flights of one booking stand alone; titles of other kinds are kept",
       {makeItem("flight", "f", 2, "2026-05-03", "Back (2 rooms) "), makeItem("flight", "f", 1, "2026-05-01", "Out")},
       {{"f-1-flight", "flight", "Out", "2026-05-01", std::nullopt},
        {"f-2-flight", "flight", "Back (2 rooms) ", "2026-05-03", std::nullopt}}},
      {"items without a booking never group",
       {makeItem("note", "", 1, "2026-05-01", "n1"), makeItem("note", "", 1, "2026-05-01", "n2")},
       {{"-1-note#0", "note", "n1", "2026-05-01", std::nullopt},
        {"-1-note#1", "note", "n2", "2026-05-01", std::nullopt}}},
      {"same day: no toDay first, then first-item seq, then id",
       {makeItem("rail", "z", 1, "2026-05-01", "r"), makeItem("lodging-checkin", "s", 5, "2026-05-01", "S"),
        makeItem("lodging-checkout", "s", 6, "2026-05-02", "S out"), makeItem("rail", "y", 1, "2026-05-01", "r"),
        makeItem("car-pickup", "c", 0, "2026-05-01", "car")},
       {{"c-0-car-pickup", "car-pickup", "car", "2026-05-01", std::nullopt},
        {"y-1-rail", "rail", "r", "2026-05-01", std::nullopt},
        {"z-1-rail", "rail", "r", "2026-05-01", std::nullopt},
        {"s", "lodging-checkin", "S", "2026-05-01", "2026-05-02"}}},
      {"an undated item comes first",
       {makeItem("flight", "a", 1, "2026-05-01"), makeItem("note", "b", 1, "")},
       {{"b-1-note", "note", "t", "", std::nullopt}, {"a-1-flight", "flight", "t", "2026-05-01", std::nullopt}}},
  };
  for (const auto& c : cases) {
    Trip trip{"t"};
    trip.cancelledItems = c.cancelled;
    std::vector<CanceledBooking> got = trip.canceledBookings();
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got[i] == c.expected[i]) << c.name << " #" << i << ": " << got[i].id << " / " << got[i].title;
  }
}

TEST(Trip, BookingItemsWithEqualDayAndSeqKeepTheirListOrder) {
  // Two check-ins of one booking tie on day and seq: the first in the list names the booking.
  Trip trip{"t"};
  // Grouping goes by day then seq and keeps list order on ties, so the 05-01 check-in listed
  // before the 05-01 other item names the booking. With no check-out, toDay stays empty.
  trip.cancelledItems = std::vector<TripItem>{makeItem("lodging-checkin", "h", 1, "2026-05-02", "late"),
                                              makeItem("lodging-checkin", "h", 1, "2026-05-01", "Second"),
                                              makeItem("lodging-other", "h", 1, "2026-05-01", "Third")};
  auto got = trip.canceledBookings();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].title, "Second");
  EXPECT_EQ(got[0].fromDay, "2026-05-01");
  EXPECT_FALSE(got[0].toDay) << "no check-out: not both ends";
}

}  // namespace
}  // namespace wendlow
