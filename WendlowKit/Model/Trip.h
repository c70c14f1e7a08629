#pragma once
// A whole trip as the server sends it, with its hotel stays and the rows built from it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/TripItem.h"

namespace wendlow {

/// One room of a stay. Every key defaults; a missing or null "who" takes the decoded travelers.
struct WLStayRoom {
  std::string id;
  std::string label;
  std::string confirmation;
  std::vector<std::string> travelers;
  std::vector<std::string> who;
  std::vector<std::string> unresolved;
  std::string bedding;
  std::string checkIn;
  std::optional<std::string> checkOut;
  std::string itemKey;  // TripItem::stayKey of the room's lodging item
  std::optional<std::int64_t> guests;
  bool corrected{};

  /// The non-empty entries of `who`, joined with ", ".
  std::string whoLine() const;

  static constexpr auto wire =
      fields(def(&WLStayRoom::id, "id"), def(&WLStayRoom::label, "label"),
             def(&WLStayRoom::confirmation, "confirmation"), def(&WLStayRoom::travelers, "travelers"),
             def(&WLStayRoom::who, "who", &WLStayRoom::travelers), def(&WLStayRoom::unresolved, "unresolved"),
             def(&WLStayRoom::bedding, "bedding"), def(&WLStayRoom::checkIn, "checkIn"),
             opt(&WLStayRoom::checkOut, "checkOut"), def(&WLStayRoom::itemKey, "itemKey"),
             opt(&WLStayRoom::guests, "guests"), def(&WLStayRoom::corrected, "corrected"));
  WL_EQUALITY(WLStayRoom)
  WL_HASHING(WLStayRoom)
};

/// A hotel stay of a trip. Every key defaults; a present value of the wrong type fails.
struct WLStay {
  std::string key;
  std::string property;
  std::string location;
  std::string checkIn;
  std::optional<std::string> checkOut;
  std::string primaryItemKey;  // TripItem::stayKey of the item that stands for the whole stay
  std::int64_t roomCount{};
  std::vector<std::string> absorbedItemKeys;  // items left out of the day buckets
  std::vector<WLStayRoom> rooms;
  std::optional<std::int64_t> withheldRooms;

  bool isMultiRoom() const { return roomCount > 1; }
  /// "1 room", otherwise "<n> rooms" (0 and negative counts included).
  std::string roomCountLabel() const;

  static constexpr auto wire =
      fields(def(&WLStay::key, "key"), def(&WLStay::property, "property"), def(&WLStay::location, "location"),
             def(&WLStay::checkIn, "checkIn"), opt(&WLStay::checkOut, "checkOut"),
             def(&WLStay::primaryItemKey, "primaryItemKey"), def(&WLStay::roomCount, "roomCount"),
             def(&WLStay::absorbedItemKeys, "absorbedItemKeys"), def(&WLStay::rooms, "rooms"),
             opt(&WLStay::withheldRooms, "withheldRooms"));
  WL_EQUALITY(WLStay)
  WL_HASHING(WLStay)
};

/// One cancelled booking, built from the cancelled items that share it.
struct CanceledBooking {
  std::string id;
  std::string kind;
  std::string title;
  std::string fromDay;
  std::optional<std::string> toDay;  // only for a stay whose two ends fall on different days

  friend bool operator==(const CanceledBooking& a, const CanceledBooking& b) {
    return coding::fieldEqual(a.id, b.id) && coding::fieldEqual(a.kind, b.kind) &&
           coding::fieldEqual(a.title, b.title) && coding::fieldEqual(a.fromDay, b.fromDay) &&
           coding::fieldEqual(a.toDay, b.toDay);
  }
};

/// Orders texts under canonical equivalence, so that equivalent texts are one key.
struct CanonicalLess {
  bool operator()(const std::string& a, const std::string& b) const { return text::canonicalCompare(a, b) < 0; }
};

/// The day text of items without a day.
inline constexpr std::string_view kUndatedDay = "Undated";

/// A trip: only "uuid" is required. The cancelled items never fail the trip: a value that is not an
/// array leaves them absent and elements that are not items are dropped.
struct Trip {
  std::string uuid;
  std::string name;
  std::string start;
  std::string end;
  std::string location;
  std::string imageUrl;
  std::string tripitUrl;
  bool isPast{};
  std::vector<std::string> travelers;
  std::vector<TripItem> items;
  std::map<std::string, TripWeather> weather;
  std::optional<std::vector<WLStay>> stays;
  std::optional<std::vector<std::string>> roomPeople;
  std::optional<bool> borrowed;
  std::optional<std::vector<TripItem>> cancelledItems;

  const std::string& id() const { return uuid; }
  bool isBorrowed() const { return borrowed.value_or(false); }

  /// Every stayKey that some stay absorbs.
  std::set<std::string, CanonicalLess> absorbedKeys() const;
  /// The items by day, days in the order of their first item, absorbed items left out; items
  /// without a day fall under "Undated".
  std::vector<std::pair<std::string, std::vector<TripItem>>> itemsByDay() const;
  /// The multi-room stay whose primary item is this item, if any.
  std::optional<WLStay> stay(const TripItem& item) const;
  /// The cancelled items as bookings, ordered by day.
  std::vector<CanceledBooking> canceledBookings() const;

  static constexpr auto wire =
      fields(req(&Trip::uuid, "uuid"), def(&Trip::name, "name"), def(&Trip::start, "start"), def(&Trip::end, "end"),
             def(&Trip::location, "location"), def(&Trip::imageUrl, "imageUrl"), def(&Trip::tripitUrl, "tripitUrl"),
             def(&Trip::isPast, "isPast"), def(&Trip::travelers, "travelers"), def(&Trip::items, "items"),
             def(&Trip::weather, "weather"), opt(&Trip::stays, "stays"), opt(&Trip::roomPeople, "roomPeople"),
             opt(&Trip::borrowed, "borrowed"), salvage(&Trip::cancelledItems, "cancelledItems"));
};

// Coded once, in Trip.cpp.
WL_CODING_EXTERN(WLStay);
WL_CODING_EXTERN(Trip);

}  // namespace wendlow
