#pragma once
// The person's display preferences, kept on the server so that every client shows trips alike.
// Decoding is lenient per key (absent, null or a wrong type gives that field's default) and
// normalises the values; it fails only when the value is not an object. Encoding writes all nine keys.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

struct ViewPrefs {
  bool showEmptyMonths = false;
  bool actionItemsCollapsed = false;
  bool hideActionItems = false;
  bool rememberTripView = false;
  std::int64_t tripCalendarDays = 3;  // 2...5
  bool tripActionLabels = false;
  std::string hourFormat = "12";  // "12" or "24"
  std::string weightUnit = "lb";  // "lb" or "kg"
  std::string currency = "USD";   // one of currencyChoices

  static constexpr std::int64_t defaultCalendarDays = 3;
  static constexpr std::array<std::string_view, 18> currencyChoices{"USD", "EUR", "GBP", "CAD", "AUD", "NZD",
                                                                    "JPY", "CHF", "MXN", "BRL", "TRY", "SEK",
                                                                    "NOK", "DKK", "SGD", "HKD", "INR", "ZAR"};

  static const ViewPrefs defaultPrefs;

  static constexpr auto wire = fields(
      keep(&ViewPrefs::showEmptyMonths, "showEmptyMonths"),
      keep(&ViewPrefs::actionItemsCollapsed, "actionItemsCollapsed"),
      keep(&ViewPrefs::hideActionItems, "hideActionItems"), keep(&ViewPrefs::rememberTripView, "rememberTripView"),
      keep(&ViewPrefs::tripCalendarDays, "tripCalendarDays"), keep(&ViewPrefs::tripActionLabels, "tripActionLabels"),
      keep(&ViewPrefs::hourFormat, "hourFormat"), keep(&ViewPrefs::weightUnit, "weightUnit"),
      keep(&ViewPrefs::currency, "currency"));

  /// Decoding reads the listed fields, then normalises.
  void afterDecode() { *this = normalized(); }

  /// The days clamped into 2...5; an hour format, weight unit or currency outside its list
  /// becomes the default (compared exactly, case counts).
  ViewPrefs normalized() const;

  WL_EQUALITY(ViewPrefs)
};

inline const ViewPrefs ViewPrefs::defaultPrefs{};

}  // namespace wendlow
