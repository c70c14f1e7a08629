#pragma once
// Airport shopping: for each departure of a trip one question about time at the departure
// airport, the traveler's answer, and a short clock text for the server's date-times.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// One departure and its question.
struct ShoppingDeparture {
  std::string legId;
  std::string iata;
  std::string flight;
  std::string question;
  std::vector<std::int64_t> choices;
  std::optional<std::int64_t> minutes;
  std::optional<std::string> leaveBy;
  std::optional<std::string> shopAt;
  std::optional<std::string> loungeAt;
  std::optional<bool> pickupBooked;

  static constexpr auto wire =
      fields(req(&ShoppingDeparture::legId, "legId"), req(&ShoppingDeparture::iata, "iata"),
             req(&ShoppingDeparture::flight, "flight"), req(&ShoppingDeparture::question, "question"),
             req(&ShoppingDeparture::choices, "choices"), opt(&ShoppingDeparture::minutes, "minutes"),
             opt(&ShoppingDeparture::leaveBy, "leaveBy"), opt(&ShoppingDeparture::shopAt, "shopAt"),
             opt(&ShoppingDeparture::loungeAt, "loungeAt"), opt(&ShoppingDeparture::pickupBooked, "pickupBooked"));
  WL_EQUALITY(ShoppingDeparture)

  const std::string& id() const { return legId; }

  /// A copy with the given minutes (also when none) and the given leave-by, or the old one when none.
  ShoppingDeparture answered(std::optional<std::int64_t> newMinutes, std::optional<std::string> newLeaveBy) const;

  /// "8am", "1:05pm" for the clock part after the first "T" of a date-time text; none when it does
  /// not read as an hour 0–23 and a minute 0–59.
  static std::optional<std::string> clockText(const std::optional<std::string>& dateTime);
};

/// The reply of the question list.
struct ShoppingResponse {
  std::string uuid;
  std::vector<ShoppingDeparture> departures;

  static constexpr auto wire =
      fields(req(&ShoppingResponse::uuid, "uuid"), req(&ShoppingResponse::departures, "departures"));
};

/// The body of an answer; "minutes" is always written, as null when absent.
struct ShoppingAnswerBody {
  std::string legId;
  std::optional<std::int64_t> minutes;

  json::value toJson(json::storage_ptr sp) const;
};

/// The reply of an answer.
struct ShoppingAnswer {
  bool ok{};
  std::optional<std::int64_t> minutes;
  std::optional<std::string> leaveBy;

  static constexpr auto wire = fields(req(&ShoppingAnswer::ok, "ok"), opt(&ShoppingAnswer::minutes, "minutes"),
                                      opt(&ShoppingAnswer::leaveBy, "leaveBy"));
};

/// The shopping questions of a trip ("me/trip/<uuid>/shopping", through the request core).
ShoppingResponse shopping(const WLClient& client, std::string_view tripUuid, std::stop_token stop = {});

/// Sends the traveler's answer for one departure.
ShoppingAnswer answerShopping(const WLClient& client, std::string_view tripUuid, const ShoppingAnswerBody& answer,
                              std::stop_token stop = {});

}  // namespace wendlow
