#pragma once
// Changes the server reports on a trip's bookings (gate, delay, cancellation, landing) and the
// rules that give each one a tone, a badge word and a line of text.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/TripItem.h"

namespace wendlow {

struct TripAlert {
  enum class Tone { urgent, update, resolved };

  std::optional<std::string> objUuid;
  std::int64_t seq{};
  std::string kind;
  std::string title;
  std::optional<std::string> subtitle;
  std::string severity;
  std::string detectedAt;

  static constexpr auto wire =
      fields(opt(&TripAlert::objUuid, "objUuid"), req(&TripAlert::seq, "seq"), req(&TripAlert::kind, "kind"),
             req(&TripAlert::title, "title"), opt(&TripAlert::subtitle, "subtitle"),
             req(&TripAlert::severity, "severity"), req(&TripAlert::detectedAt, "detectedAt"));
  WL_EQUALITY(TripAlert)
  WL_HASHING(TripAlert)

  /// How long after an item's end its alerts still matter.
  static constexpr std::chrono::seconds afterEndGrace{3600};

  /// `objUuid` (or "?"), "-", `seq`, "-", `detectedAt`.
  std::string id() const;
  Tone tone() const;
  std::string_view badge() const;
  /// `title`, or `title` + ": " + `subtitle` when a subtitle is present (also an empty one).
  std::string line() const;

  /// Lower-cased, keeping only letters of any script.
  static std::string normalize(std::string_view s);
  /// True without an end; otherwise while now is at most the end (epoch milliseconds) plus the grace.
  static bool isRelevant(std::optional<double> endEpoch, std::chrono::system_clock::time_point now);
};

constexpr EnumTable<TripAlert::Tone, 3> wireTexts(TripAlert::Tone) {
  return {{{{TripAlert::Tone::urgent, "urgent"},
            {TripAlert::Tone::update, "update"},
            {TripAlert::Tone::resolved, "resolved"}}},
          "alert tone"};
}

/// A stay item's title without its leading check-in or check-out label: the hotel's name.
std::string stayName(const TripItem& item);

/// The alerts of one trip ("me/alerts?trip=…"), through the look-ups' authorised GET.
std::vector<TripAlert> alerts(const WLClient& client, const std::string& trip, std::stop_token stop = {});

}  // namespace wendlow
