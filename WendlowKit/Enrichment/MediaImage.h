#pragma once
// Pictures that illustrate trip items: cabin photos of a flight, photos of a place or other
// entity, airline and hotel logos, and the bytes of one media image.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/TripItem.h"

namespace wendlow {

/// One picture.
struct MediaImage {
  std::int64_t id{};
  std::string url;
  std::string thumb;
  std::string sourcePage;
  std::string sourceName;
  std::optional<std::int64_t> width;
  std::optional<std::int64_t> height;

  static constexpr auto wire =
      fields(req(&MediaImage::id, "id"), req(&MediaImage::url, "url"), req(&MediaImage::thumb, "thumb"),
             req(&MediaImage::sourcePage, "sourcePage"), req(&MediaImage::sourceName, "sourceName"),
             opt(&MediaImage::width, "width"), opt(&MediaImage::height, "height"));
  WL_EQUALITY(MediaImage)
  WL_HASHING(MediaImage)
};

struct CabinMediaResult {
  std::string status;
  std::string airline;
  std::string aircraft;
  std::string cabin;
  std::vector<MediaImage> images;

  static constexpr auto wire =
      fields(req(&CabinMediaResult::status, "status"), req(&CabinMediaResult::airline, "airline"),
             req(&CabinMediaResult::aircraft, "aircraft"), req(&CabinMediaResult::cabin, "cabin"),
             req(&CabinMediaResult::images, "images"));
};

struct EntityMediaResult {
  std::string status;
  std::string type;
  std::string key;
  std::vector<MediaImage> images;

  static constexpr auto wire = fields(req(&EntityMediaResult::status, "status"), req(&EntityMediaResult::type, "type"),
                                      req(&EntityMediaResult::key, "key"), req(&EntityMediaResult::images, "images"));
};

struct LogoResult {
  std::string status;  // "ready" when a logo is available
  std::string url;
  std::string source;

  static constexpr auto wire =
      fields(req(&LogoResult::status, "status"), req(&LogoResult::url, "url"), req(&LogoResult::source, "source"));
};

/// The question of the cabin look-up for a flight.
struct CabinQuery {
  std::string airline;  // the two-character carrier code
  std::string airlineName;
  std::string aircraft;
  std::string cabin;
};

/// The cabin question of a flight item with an "Aircraft" row; none otherwise.
std::optional<CabinQuery> cabinQuery(const TripItem& item);

/// Cabin photos by airline, aircraft and class ("media/cabin").
CabinMediaResult cabinMedia(const WLClient& client, const std::string& airline, const std::string& airlineName,
                            const std::string& aircraft, const std::string& cabin, std::stop_token stop = {});

/// Photos of a place or other entity ("media/entity").
EntityMediaResult entityMedia(const WLClient& client, const std::string& type, const std::string& name,
                              const std::string& locality, std::stop_token stop = {});

/// The address of an airline's or a hotel's logo; none for other types and on every failure.
std::optional<std::string> logoURL(const WLClient& client, const ItemLogo& logo, std::stop_token stop = {});

/// The bytes of one media image. An http(s) address is fetched without credentials; a path
/// ("/media/…", one leading "/") is fetched from the API's origin with the session's token.
/// Anything else throws WLError::badResponse without a request.
std::string mediaData(const WLClient& client, std::string_view addressOrPath, std::stop_token stop = {});

}  // namespace wendlow
