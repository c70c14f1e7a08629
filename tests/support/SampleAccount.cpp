/*
 * Builds a sample account for tests from a seed: generated trips (items, weather, stays,
 * cancellations) and the JSON texts of the trip list, the profile, the workspace and today's view.
 * Every draw comes from one seeded generator used in a fixed order, so equal options give equal
 * bytes; reordering or adding a draw changes every value drawn after it. makeSampleAccount first
 * builds the trips exactly as makeSampleTrips does, encodes each one, and then derives the other
 * texts from those trips with a second generator. Because of that second generator, the summary
 * extras never shift the trips themselves.
 */
#include "support/SampleAccount.h"

#include <array>
#include <cstdio>

namespace wendlow::testing {

namespace {

// A small deterministic generator (splitmix64): the same account on every platform.
class Random {
 public:
  // Equal seeds give equal sequences, which is what keeps every generated account byte-for-byte
  // repeatable.
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // Each call advances the state by a fixed step and mixes it, so the output depends only on the
  // seed and on how many calls came before.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // A value in [0, n) taken by modulo; `n` must be positive. A small n, like 100 or the sizes of
  // the tables below, keeps the values close to uniform.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // True in `percent` of cases out of 100; chance(0) is never true and chance(100) always is.
  // Every call uses one draw, whatever its result.
  bool chance(int percent) { return below(100) < percent; }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& from) {
    // The index comes from below(N), so it always lies inside the array.
    return from[static_cast<std::size_t>(below(static_cast<int>(N)))];
  }

 private:
  std::uint64_t state_;
};

// The Montreal entry is split into two literals because a hex escape would otherwise take in the
// hex digit "a" that follows it. The adjacent literals join into one string, so the table still
// holds 12 entries.
constexpr std::array<const char*, 12> kCities = {"Lisbon",
                                                 "Kyoto",
                                                 "Reykjav\xC3\xADk",
                                                 "Oaxaca",
                                                 "Marrakesh",
                                                 "Bergen",
                                                 "Z\xC3\xBCrich",
                                                 "Hanoi",
                                                 "Montr\xC3\xA9"
                                                 "al",
                                                 "Cusco",
                                                 "Tbilisi",
                                                 "Seville"};
constexpr std::array<const char*, 8> kAirports = {"JFK", "LIS", "KIX", "KEF", "OAX", "RAK", "BGO", "ZRH"};
constexpr std::array<const char*, 6> kAirlines = {"TAP", "JAL", "Icelandair", "Aeromexico", "SAS", "Swiss"};
constexpr std::array<const char*, 6> kHotels = {"Hotel Aurora", "Ryokan Hoshi", "Harbour Inn",
                                                "Casa Azul",    "Riad Yasmine", "Fjord Lodge"};
constexpr std::array<const char*, 6> kPeople = {"You", "Alex", "Sam Rivera", "Jo", "Priya", "Mateo"};
constexpr std::array<const char*, 10> kKinds = {
    "flight", "lodging-checkin", "lodging-checkout", "activity",    "restaurant",
    "rail",   "transport",       "car-pickup",       "car-dropoff", "note"};
constexpr std::array<const char*, 5> kTimes = {"6:20 PM", "10:00 AM", "8:00 PM", "7:45 AM", "12:30 PM"};

// Turns a count of days into "YYYY-MM-DD" on a 365-day year with no leap days. For example, 59
// gives 2026-03-01, and 400 gives year 2027 with 35 days left, which becomes 2027-02-05.
std::string day(int base, int offset) {
  // Days of 2026 and 2027, counted from 1 January 2026 (no month arithmetic needed for realism).
  static constexpr std::array<int, 12> monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int n = base + offset;
  int year = 2026 + n / 365;
  n %= 365;
  int month = 0;
  while (n >= monthDays[static_cast<std::size_t>(month)]) n -= monthDays[static_cast<std::size_t>(month++)];
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month + 1, n + 1);
  return buffer;
}

// Not a random choice of people: always the first one to three entries of kPeople, so "You" heads
// every list.
std::vector<std::string> somePeople(Random& r) {
  std::vector<std::string> out;
  int n = 1 + r.below(3);
  for (int i = 0; i < n; ++i) out.emplace_back(kPeople[static_cast<std::size_t>(i)]);
  return out;
}

// Items come in pairs that share an objUuid: index 0 and 1 get "-b0" with seq 1 and 2, index 2 and
// 3 get "-b1", and so on. makeTrip relies on this when it names the seq-2 checkout as absorbed by
// a stay.
TripItem makeItem(Random& r, const std::string& tripUuid, int index, int firstDay, int tripDays) {
  TripItem item;
  item.kind = r.pick(kKinds);
  item.objUuid = tripUuid + "-b" + std::to_string(index / 2);
  item.seq = index % 2 + 1;
  const int offset = r.below(tripDays);
  // About 3% of items get no day. The start below is still computed and its draw still used, so
  // dated and undated items consume the same draws up to this point.
  item.dayISO = r.chance(3) ? "" : day(firstDay, offset);
  const std::string city = r.pick(kCities);
  // Milliseconds: the base, plus the trip's first day and the item's offset in whole days of
  // 86400000 ms, plus a random second of that day.
  const double start = 1767225600000.0 + (firstDay + offset) * 86400000.0 + r.below(86400) * 1000.0;
  if (!item.dayISO.empty()) {
    item.startEpoch = start;
    // The end falls 30 to 629 minutes after the start.
    if (r.chance(70)) item.endEpoch = start + (30 + r.below(600)) * 60000.0;
  }
  item.startLocalTime = r.pick(kTimes);
  // An end time of day is drawn only when an end was set, so undated items never show an end.
  item.endLocalTime = item.endEpoch ? r.pick(kTimes) : "";
  if (r.chance(90)) item.tz = "Europe/Lisbon";
  item.location = city + ", " + r.pick(kCities);
  // The number part is always six digits, from 100000 to 999999.
  item.confirmation = r.chance(80) ? "CNF" + std::to_string(r.below(900000) + 100000) : "";
  item.travelers = somePeople(r);
  item.notes = r.chance(30) ? "Bring the printed voucher; the desk closes at 11 PM." : "";
  // The inner draw happens only when the outer one passes, so these fields are left unset most of
  // the time.
  if (r.chance(20)) item.notesShared = r.chance(50);
  if (r.chance(10)) item.offCalendar = r.chance(50);
  if (r.chance(15)) item.sourceLine = "From your forwarded mail";
  if (r.chance(10)) item.paidWith = "Visa \xE2\x80\xA2\xE2\x80\xA2 4242";

  // The pick of the kind decides which fields below are set. Each branch uses a different number
  // of draws, which shapes everything drawn afterwards.
  if (item.kind == "flight") {
    const std::string from = r.pick(kAirports), to = r.pick(kAirports), airline = r.pick(kAirlines);
    item.title = "Flight to " + city;
    item.sub = from + " \xE2\x86\x92 " + to + " \xC2\xB7 Economy";
    item.details = {{"Route", from + " \xE2\x86\x92 " + to},
                    {"Flight", airline + " " + std::to_string(100 + r.below(900))},
                    {"Cabin", "Economy"},
                    {"Seats", "14A, 14B"},
                    {"Confirmation", item.confirmation}};
    // The logo code is the first two letters of the departure airport.
    item.logo = ItemLogo{"airline", from.substr(0, 2), airline};
    if (r.chance(60))
      item.boardingTimes =
          ItemBoardingTimes{start - 2400000.0, r.chance(50), start - 900000.0, "carrier", "2026-01-01T10:00:00Z"};
    if (r.chance(40)) {
      ItemWifi wifi{"available", "Wi-Fi", "Free messaging, paid browsing"};
      wifi.confidence = "high";
      if (r.chance(50)) wifi.sources = std::vector<ItemWifiSource>{{"Airline site", "https://example.com/wifi"}};
      item.wifi = std::move(wifi);
    }
    if (r.chance(30)) item.arrival = ItemArrival{r.chance(50)};
    if (r.chance(10)) item.admissionFlag = "Entry form needed";
  } else if (item.kind.starts_with("lodging")) {
    const std::string hotel = r.pick(kHotels);
    const bool checkIn = item.kind == "lodging-checkin";
    item.title = std::string(checkIn ? "Check in \xC2\xB7 " : "Check out \xC2\xB7 ") + hotel +
                 (r.chance(30) ? " (2 rooms)" : "");
    item.sub = city + " \xC2\xB7 Double room";
    item.details = {
        {"Nights", std::to_string(1 + r.below(6))}, {"Room", "Double"}, {"Confirmation", item.confirmation}};
    item.logo = ItemLogo{"hotel", "h" + std::to_string(r.below(50)), hotel};
    if (r.chance(60)) item.media = ItemMedia{"lodging", hotel, city, hotel, r.chance(50)};
  } else if (item.kind == "restaurant" || item.kind == "activity") {
    item.title = (item.kind == "restaurant" ? "Dinner in " : "Walking tour of ") + city;
    item.sub = "Old-town highlights";
    if (r.chance(50)) item.details = {{"Party", std::to_string(2 + r.below(4))}};
    if (r.chance(50)) item.media = ItemMedia{"venue", item.title, city, "Photos", false};
  } else {
    item.title = item.kind == "note" ? "Remember the adapters" : "Transfer to " + city;
    item.sub = item.kind == "note" ? "" : "Pick-up at the arrivals hall";
    if (item.kind != "note") item.details = {{"Operator", "City Transfers"}, {"Phone", "+351 21 000 0000"}};
  }
  return item;
}

// Trip `index` starts on day index*2 modulo 700, so trips begin two days apart and the dates wrap
// after 350 trips. A trip lasts 3 to 14 days.
Trip makeTrip(Random& r, int index, int itemCount) {
  Trip trip;
  char uuid[64];
  // The uuid depends only on the index, printed in hex, and never on the generator. Ids therefore
  // stay the same when other draws change.
  std::snprintf(uuid, sizeof uuid, "7f3c2a10-%04x-4b2e-9d1a-%012x", index, index * 7919);
  trip.uuid = uuid;
  const int firstDay = index * 2 % 700;
  const int tripDays = 3 + r.below(12);
  const std::string city = r.pick(kCities);
  trip.name = city + " " + (r.chance(50) ? "getaway" : "with friends");
  trip.start = day(firstDay, 0);
  trip.end = day(firstDay, tripDays - 1);
  trip.location = city;
  trip.imageUrl = "https://images.example.com/covers/" + std::to_string(index) + ".jpg";
  trip.tripitUrl = r.chance(40) ? "https://trips.example.com/trip/show/id/" + std::to_string(100000 + index) : "";
  // Past or upcoming goes by index alone, the first 40 trips being past, not by their dates.
  trip.isPast = index < 40;
  trip.travelers = somePeople(r);
  trip.items.reserve(static_cast<std::size_t>(itemCount));
  for (int i = 0; i < itemCount; ++i) trip.items.push_back(makeItem(r, trip.uuid, i, firstDay, tripDays));

  // Weather covers at most the first 8 days. The first 5 are marked as forecast and the rest as
  // climate.
  for (int d = 0; d < tripDays && d < 8; ++d) {
    TripWeather w;
    w.hiC = 18.5 + r.below(100) / 10.0;
    w.loC = 9.0 + r.below(80) / 10.0;
    // The code is one of 1, 21, 41 or 61.
    w.code = r.below(4) * 20 + 1;
    if (r.chance(70)) w.rainPct = r.below(100);
    if (r.chance(50)) w.rainMm = r.below(200) / 10.0;
    if (r.chance(50)) w.gustKph = 10 + r.below(60);
    w.place = city;
    w.source = d < 5 ? "forecast" : "climate";
    trip.weather.emplace(day(firstDay, d), std::move(w));
  }

  std::vector<WLStay> stays;
  for (const TripItem& item : trip.items) {
    // Only check-in items make stays, and at most three per trip. A fourth check-in is skipped
    // without using a draw.
    if (item.kind != "lodging-checkin" || stays.size() >= 3) continue;
    WLStay stay;
    stay.key = "stay-" + item.objUuid;
    stay.property = item.title;
    stay.location = item.location;
    stay.checkIn = item.dayISO;
    if (r.chance(80)) stay.checkOut = day(firstDay, tripDays - 1);
    stay.primaryItemKey = item.stayKey();
    stay.roomCount = 1 + r.below(3);
    // Names the paired checkout item by the objUuid it shares with this check-in and by seq 2,
    // following makeItem's pairing.
    stay.absorbedItemKeys = {item.objUuid + ":2:lodging-checkout"};
    for (std::int64_t room = 0; room < stay.roomCount; ++room) {
      WLStayRoom rm;
      rm.id = stay.key + "-r" + std::to_string(room);
      rm.label = "Room " + std::to_string(room + 1);
      rm.confirmation = item.confirmation;
      rm.travelers = somePeople(r);
      rm.who = rm.travelers;
      rm.bedding = r.chance(50) ? "King" : "Two twins";
      rm.checkIn = stay.checkIn;
      rm.checkOut = stay.checkOut;
      rm.itemKey = item.stayKey();
      if (r.chance(50)) rm.guests = static_cast<std::int64_t>(rm.travelers.size());
      rm.corrected = r.chance(10);
      stay.rooms.push_back(std::move(rm));
    }
    if (r.chance(10)) stay.withheldRooms = 1;
    stays.push_back(std::move(stay));
  }
  // The field is set only when at least one stay was made, so a trip with no check-in leaves it
  // unset.
  if (!stays.empty()) trip.stays = std::move(stays);
  if (r.chance(30)) trip.roomPeople = trip.travelers;
  if (r.chance(20)) trip.borrowed = r.chance(50);
  if (r.chance(25)) {
    std::vector<TripItem> cancelled;
    // The "-x" suffix gives cancelled items objUuids of their own, apart from the trip's live
    // items.
    for (int i = 0; i < 3; ++i) cancelled.push_back(makeItem(r, trip.uuid + "-x", i, firstDay, tripDays));
    trip.cancelledItems = std::move(cancelled);
  }
  return trip;
}

// Takes the generator so the optional fields vary. Each call therefore moves the shared sequence,
// and the order of the calls matters.
json::object summaryJson(const Trip& trip, Random& r) {
  json::object o;
  o["uuid"] = trip.uuid;
  o["name"] = trip.name;
  o["start"] = trip.start;
  o["end"] = trip.end;
  o["location"] = trip.location;
  o["imageUrl"] = trip.imageUrl;
  o["isPast"] = trip.isPast;
  json::array travelers;
  for (const auto& t : trip.travelers) travelers.emplace_back(t);
  o["travelers"] = std::move(travelers);
  if (r.chance(60)) o["syncedAt"] = "2026-01-01T09:00:00Z";
  if (r.chance(70)) o["intl"] = r.chance(60);
  return o;
}

json::object actionItemJson(const Trip& trip, int i, Random& r) {
  json::object o;
  o["id"] = (r.chance(40) ? "watch:" : "todo:") + trip.uuid + ":" + std::to_string(i);
  o["tripUuid"] = trip.uuid;
  o["tripName"] = trip.name;
  o["tripStart"] = trip.start;
  o["title"] = r.chance(10) ? "All clear for your flight" : "Add your seat numbers";
  o["detail"] = "The airline has not confirmed seats yet.";
  o["dayISO"] = trip.start;
  o["severity"] = r.chance(20) ? "critical" : "info";
  o["source"] = "watcher";
  o["reason"] = "missing-seat";
  // Falls between -5 and 54, so some items concern trips that have already begun.
  o["daysUntilTrip"] = r.below(60) - 5;
  o["dismissible"] = r.chance(50);
  if (r.chance(40)) o["context"] = "Checked an hour ago.";
  return o;
}

}  // namespace

// Adds up the lengths of all the texts, each trip's encoded text included.
std::size_t SampleAccount::totalBytes() const {
  std::size_t n = tripsText.size() + meText.size() + workspaceText.size() + todayText.size();
  for (const auto& t : tripTexts) n += t.size();
  return n;
}

std::vector<Trip> makeSampleTrips(const SampleAccountOptions& options) {
  Random r(options.seed);
  std::vector<Trip> trips;
  trips.reserve(static_cast<std::size_t>(options.trips));
  for (int i = 0; i < options.trips; ++i) trips.push_back(makeTrip(r, i, options.itemsPerTrip));
  return trips;
}

// The trips are exactly those makeSampleTrips gives for the same options, because the summary
// texts draw from their own generator.
SampleAccount makeSampleAccount(const SampleAccountOptions& options) {
  SampleAccount account;
  const std::vector<Trip> trips = makeSampleTrips(options);
  account.tripTexts.reserve(trips.size());
  for (const Trip& t : trips) account.tripTexts.push_back(encodeJson(t));

  // A different seed from the trips' keeps the extras drawn here from repeating or shifting the
  // trip data.
  Random r(options.seed ^ 0xabcdef);
  json::object list;
  json::array upcoming, past, actionItems, hints, others;
  // The upcoming and past lists keep index order within each list.
  for (const Trip& t : trips) (t.isPast ? past : upcoming).push_back(summaryJson(t, r));
  // Every third trip, counting from the first, gets one action item.
  for (std::size_t i = 0; i < trips.size(); i += 3)
    actionItems.push_back(actionItemJson(trips[i], static_cast<int>(i), r));
  for (int g = 0; g < 4; ++g) {
    json::object group;
    group["slug"] = "person-" + std::to_string(g);
    group["name"] = kPeople[static_cast<std::size_t>(g + 1)];
    json::array groupTrips;
    // Group g takes trips g, g+25, g+50 and so on, named by kPeople entries 1 to 4, which skips
    // "You".
    for (std::size_t i = static_cast<std::size_t>(g); i < trips.size(); i += 25)
      groupTrips.push_back(summaryJson(trips[i], r));
    group["trips"] = std::move(groupTrips);
    others.push_back(std::move(group));
  }
  for (int h = 0; h < 3; ++h)
    hints.push_back(json::object{{"id", "hint-" + std::to_string(h)},
                                 {"title", "Forward your bookings"},
                                 {"body", "Send confirmation mail to your planning address."},
                                 {"cta", "Show me how"},
                                 {"url", "https://example.com/help/forwarding"}});
  list["trips"] = std::move(upcoming);
  list["past"] = std::move(past);
  list["others"] = std::move(others);
  list["actionItems"] = std::move(actionItems);
  list["actionItemsByPerson"] = json::array{};
  list["hints"] = std::move(hints);
  list["lastSync"] = "2026-01-01T09:00:00Z";
  account.tripsText = json::serialize(list);

  account.meText = json::serialize(
      json::object{{"email", "you@example.com"},
                   {"account", "acct-0001"},
                   {"tripit", true},
                   {"hasPassword", true},
                   {"name", "Sam Rivera"},
                   {"plan", "pro"},
                   {"selfTraveler", json::object{{"slug", "sam"}, {"name", "Sam Rivera"}, {"confirmed", true}}}});

  json::array principals;
  for (int p = 0; p < 12; ++p) {
    json::array upcomingHeads;
    // Principal p takes trips p, p+12, p+24 and so on, at most six of them. "trips" is the count
    // actually taken.
    for (std::size_t i = static_cast<std::size_t>(p); i < trips.size() && upcomingHeads.size() < 6; i += 12) {
      json::array travelers;
      for (const auto& t : trips[i].travelers) travelers.emplace_back(t);
      upcomingHeads.push_back(json::object{{"id", trips[i].uuid},
                                           {"name", trips[i].name},
                                           {"destination", trips[i].location},
                                           {"status", r.chance(50) ? "booked" : "planning"},
                                           {"start", trips[i].start},
                                           {"end", trips[i].end},
                                           {"travelers", std::move(travelers)}});
    }
    json::object rack{{"slug", "principal-" + std::to_string(p)},
                      {"name", kPeople[static_cast<std::size_t>(p) % kPeople.size()]},
                      {"forwardAddr", "plans+" + std::to_string(p) + "@in.example.com"},
                      {"trips", static_cast<std::int64_t>(upcomingHeads.size())},
                      {"warnings", r.below(3)},
                      {"pending", r.below(5)}};
    // Copies the first head before the move on the next line. Moving first would leave nothing to
    // copy, and the move itself happens in only 70% of cases.
    if (!upcomingHeads.empty()) rack["nextTrip"] = upcomingHeads.front();
    if (r.chance(70)) rack["upcoming"] = std::move(upcomingHeads);
    principals.push_back(std::move(rack));
  }
  account.workspaceText = json::serialize(json::object{{"principals", std::move(principals)}, {"pending", 4}});

  // Today: the items of the first day of three trips, and the days ahead.
  json::array sections, ahead;
  // Trips 0, 7 and 14 (fewer when there are fewer trips). Each shows only the items dated on its
  // trip's first day, so a section may hold none.
  for (std::size_t i = 0; i < trips.size() && sections.size() < 3; i += 7) {
    json::array items;
    for (const TripItem& item : trips[i].items)
      if (item.dayISO == trips[i].start) items.push_back(encodeValue(item));
    sections.push_back(json::object{{"trip", summaryJson(trips[i], r)}, {"items", std::move(items)}});
  }
  // Trips 0, 5, 10 and so on, at most ten of them, each listing the kinds of its first six items.
  for (std::size_t i = 0; i < trips.size() && ahead.size() < 10; i += 5) {
    json::array kinds;
    for (std::size_t k = 0; k < trips[i].items.size() && k < 6; ++k) kinds.emplace_back(trips[i].items[k].kind);
    ahead.push_back(json::object{
        {"day", trips[i].start}, {"trip", trips[i].name}, {"tripUuid", trips[i].uuid}, {"kinds", std::move(kinds)}});
  }
  account.todayText = json::serialize(json::object{{"day", "2026-01-01"},
                                                   {"isToday", true},
                                                   {"sections", std::move(sections)},
                                                   {"leaveBy", "5:40 PM"},
                                                   {"upcoming", std::move(ahead)}});
  return account;
}

}  // namespace wendlow::testing
