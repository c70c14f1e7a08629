/*
 * Builds the two identity strings of an itinerary entry and the title its rows show, and checks at
 * compile time that every record of the model compares and hashes. The two keys share one builder
 * and differ only in their separator.
 */
#include "WendlowKit/Model/TripItem.h"

#include "WendlowKit/Coding/EnrichText.h"

namespace wendlow {

// Every record here compares and hashes.
static_assert(std::equality_comparable<TripItem> && HashableRecord<TripItem>);
static_assert(std::equality_comparable<ItemArrival> && HashableRecord<ItemArrival>);
static_assert(std::equality_comparable<ItemBoardingTimes> && HashableRecord<ItemBoardingTimes>);
static_assert(std::equality_comparable<ItemWifi> && HashableRecord<ItemWifi>);
static_assert(std::equality_comparable<ItemWifiSource> && HashableRecord<ItemWifiSource>);
static_assert(std::equality_comparable<ItemLogo> && HashableRecord<ItemLogo>);
static_assert(std::equality_comparable<ItemMedia> && HashableRecord<ItemMedia>);
static_assert(std::equality_comparable<TripWeather> && HashableRecord<TripWeather>);

namespace {

// Joins objUuid, seq and kind in that order: objUuid "a1", seq 3 and kind "flight" give
// "a1-3-flight" with '-' and "a1:3:flight" with ':'. The extra 24 reserved bytes cover both
// separators and the longest int64 text, "-9223372036854775808" at 20 characters.
std::string joinedKey(const TripItem& item, char separator) {
  std::string out;
  out.reserve(item.objUuid.size() + item.kind.size() + 24);
  out += item.objUuid;
  out += separator;
  out += std::to_string(item.seq);
  out += separator;
  out += item.kind;
  return out;
}

}  // namespace

std::string TripItem::id() const { return joinedKey(*this, '-'); }

std::string TripItem::stayKey() const { return joinedKey(*this, ':'); }

std::string TripItem::strippingRoomCount(std::string_view text) {
  // The room count is cut first and the rest trimmed afterwards, so any space left in front of the
  // removed parenthesis goes too.
  return std::string(text::trimWhitespace(enrichtext::beforeRoomCount(text)));
}

// Only kinds that begin with "lodging" lose a room count; every other kind returns the stored
// title unchanged.
std::string TripItem::displayTitle() const { return isLodgingKind(kind) ? strippingRoomCount(title) : title; }

WL_CODING_INSTANCE(TripWeather);
WL_CODING_INSTANCE(TripItem);

}  // namespace wendlow
