#pragma once
// One itinerary entry of a trip and the small records that hang off it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// What applies on arrival.
struct ItemArrival {
  bool entryChecks{};

  static constexpr auto wire = fields(req(&ItemArrival::entryChecks, "entryChecks"));
  WL_EQUALITY(ItemArrival)
  WL_HASHING(ItemArrival)
};

/// The boarding window of a flight; instants in milliseconds since the epoch.
struct ItemBoardingTimes {
  double startEpoch{};
  bool startPublished{};
  std::optional<double> finalEpoch;
  std::optional<std::string> source;
  std::optional<std::string> readAt;

  static constexpr auto wire = fields(
      req(&ItemBoardingTimes::startEpoch, "startEpoch"), req(&ItemBoardingTimes::startPublished, "startPublished"),
      opt(&ItemBoardingTimes::finalEpoch, "finalEpoch"), opt(&ItemBoardingTimes::source, "source"),
      opt(&ItemBoardingTimes::readAt, "readAt"));
  WL_EQUALITY(ItemBoardingTimes)
  WL_HASHING(ItemBoardingTimes)
};

/// Where on-board Wi-Fi information came from.
struct ItemWifiSource {
  std::string label;
  std::string url;

  static constexpr auto wire = fields(req(&ItemWifiSource::label, "label"), req(&ItemWifiSource::url, "url"));
  WL_EQUALITY(ItemWifiSource)
  WL_HASHING(ItemWifiSource)
};

/// On-board Wi-Fi information. An absent `sources` and an empty one are different values.
struct ItemWifi {
  std::string state;
  std::string label;
  std::string detail;
  std::optional<std::string> confidence;
  std::optional<std::string> checked;
  std::optional<std::vector<ItemWifiSource>> sources;

  static constexpr auto wire = fields(req(&ItemWifi::state, "state"), req(&ItemWifi::label, "label"),
                                      req(&ItemWifi::detail, "detail"), opt(&ItemWifi::confidence, "confidence"),
                                      opt(&ItemWifi::checked, "checked"), opt(&ItemWifi::sources, "sources"));
  WL_EQUALITY(ItemWifi)
  WL_HASHING(ItemWifi)
};

/// The brand whose logo is drawn beside an item ("airline" or "hotel").
struct ItemLogo {
  std::string type;
  std::string key;
  std::string name;

  static constexpr auto wire =
      fields(req(&ItemLogo::type, "type"), req(&ItemLogo::key, "key"), req(&ItemLogo::name, "name"));
  WL_EQUALITY(ItemLogo)
  WL_HASHING(ItemLogo)
};

/// The place or venue whose pictures are drawn for an item.
struct ItemMedia {
  std::string type;
  std::string name;
  std::string locality;
  std::string label;
  bool single{};

  static constexpr auto wire =
      fields(req(&ItemMedia::type, "type"), req(&ItemMedia::name, "name"), req(&ItemMedia::locality, "locality"),
             req(&ItemMedia::label, "label"), req(&ItemMedia::single, "single"));
  WL_EQUALITY(ItemMedia)
  WL_HASHING(ItemMedia)
};

/// The weather values of one entry of a trip's weather map. Decoding never fails on a value:
/// anything unreadable becomes an absent field; only a non-object fails.
struct TripWeather {
  std::optional<double> hiC;
  std::optional<double> loC;
  std::optional<std::int64_t> code;  // WMO weather interpretation code
  std::optional<double> rainPct;
  std::optional<double> rainMm;
  std::optional<double> gustKph;
  std::optional<std::string> place;
  std::optional<std::string> source;

  /// True when `source` is exactly "forecast".
  bool isForecast() const { return source && *source == "forecast"; }

  // "code" takes any number, rounded half away from zero; one that does not fit an integer reads as absent.
  static constexpr auto wire =
      fields(lenient(&TripWeather::hiC, "hiC"), lenient(&TripWeather::loC, "loC"),
             lenient(&TripWeather::code, "code", coding::readRoundedInt), lenient(&TripWeather::rainPct, "rainPct"),
             lenient(&TripWeather::rainMm, "rainMm"), lenient(&TripWeather::gustKph, "gustKph"),
             lenient(&TripWeather::place, "place"), lenient(&TripWeather::source, "source"));
  WL_EQUALITY(TripWeather)
  WL_HASHING(TripWeather)
};

/// One itinerary entry: a flight, a stay's check-in or check-out, a car, a train, a transfer,
/// a restaurant, an activity or a note. Instants are milliseconds since the epoch.
struct TripItem {
  std::string kind;
  std::string objUuid;
  std::int64_t seq{};
  std::string title;
  std::string sub;
  std::optional<double> startEpoch;
  std::optional<double> endEpoch;
  std::string startLocalTime;
  std::string endLocalTime;
  std::string dayISO;  // empty for an item without a day
  std::optional<std::string> tz;
  std::string location;
  std::string confirmation;
  std::vector<std::string> travelers;
  std::vector<std::vector<std::string>> details;  // rows of (label, value)
  std::string notes;
  std::optional<bool> notesShared;
  std::optional<bool> offCalendar;
  std::optional<ItemMedia> media;
  std::optional<ItemLogo> logo;
  std::optional<std::string> paidWith;
  std::optional<std::string> sourceLine;
  std::optional<ItemWifi> wifi;
  std::optional<std::string> admissionFlag;
  std::optional<ItemBoardingTimes> boardingTimes;
  std::optional<ItemArrival> arrival;

  /// objUuid-seq-kind: tells rows apart.
  std::string id() const;
  /// objUuid:seq:kind: the form in which stays name items.
  std::string stayKey() const;
  bool isNotesShared() const { return notesShared.value_or(false); }
  bool isOffCalendar() const { return offCalendar.value_or(false); }

  /// The text without a trailing parenthesised room count such as " (2 rooms)", trimmed of
  /// horizontal white space at both ends.
  static std::string strippingRoomCount(std::string_view text);
  /// The title as rows show it: lodging titles lose their room count; others stay as stored.
  std::string displayTitle() const;

  static constexpr auto wire =
      fields(req(&TripItem::kind, "kind"), req(&TripItem::objUuid, "objUuid"), req(&TripItem::seq, "seq"),
             req(&TripItem::title, "title"), req(&TripItem::sub, "sub"), opt(&TripItem::startEpoch, "startEpoch"),
             opt(&TripItem::endEpoch, "endEpoch"), req(&TripItem::startLocalTime, "startLocalTime"),
             req(&TripItem::endLocalTime, "endLocalTime"), req(&TripItem::dayISO, "dayISO"), opt(&TripItem::tz, "tz"),
             req(&TripItem::location, "location"), req(&TripItem::confirmation, "confirmation"),
             req(&TripItem::travelers, "travelers"), req(&TripItem::details, "details"), req(&TripItem::notes, "notes"),
             opt(&TripItem::notesShared, "notesShared"), opt(&TripItem::offCalendar, "offCalendar"),
             opt(&TripItem::media, "media"), opt(&TripItem::logo, "logo"), opt(&TripItem::paidWith, "paidWith"),
             opt(&TripItem::sourceLine, "sourceLine"), opt(&TripItem::wifi, "wifi"),
             opt(&TripItem::admissionFlag, "admissionFlag"), opt(&TripItem::boardingTimes, "boardingTimes"),
             opt(&TripItem::arrival, "arrival"));
  WL_EQUALITY(TripItem)
  WL_HASHING(TripItem)
};

/// True when the kind names a stay (check-in, check-out or any other "lodging" kind).
inline bool isLodgingKind(std::string_view kind) { return kind.starts_with("lodging"); }

// Coded once, in TripItem.cpp.
WL_CODING_EXTERN(TripWeather);
WL_CODING_EXTERN(TripItem);

}  // namespace wendlow
