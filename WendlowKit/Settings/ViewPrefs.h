#pragma once
// The person's display preferences, kept on the server so that every client shows trips alike.
// Decoding is lenient per key (absent, null or a wrong type gives that field's default) and
// normalises the values; it fails only when the value is not an object. Encoding writes all nine keys.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
  static constexpr std::string_view defaultHourFormat = "12";
  static constexpr std::string_view defaultWeightUnit = "lb";
  static constexpr std::string_view defaultCurrency = "USD";
  static constexpr std::array<std::int64_t, 4> calendarDayChoices{2, 3, 4, 5};
  static constexpr std::array<std::string_view, 2> hourFormatChoices{"12", "24"};
  static constexpr std::array<std::string_view, 2> weightUnitChoices{"lb", "kg"};
  static constexpr std::array<std::string_view, 18> currencyChoices{"USD", "EUR", "GBP", "CAD", "AUD", "NZD",
                                                                    "JPY", "CHF", "MXN", "BRL", "TRY", "SEK",
                                                                    "NOK", "DKK", "SGD", "HKD", "INR", "ZAR"};

  /// "JPY · Japanese yen" for a code of `currencyChoices`; any other text comes back unchanged.
  static std::string currencyLabel(std::string_view code);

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

/// A calendar month; `month` is 1...12.
struct YearMonth {
  std::int64_t year = 0;
  std::int64_t month = 1;
  friend bool operator==(const YearMonth&, const YearMonth&) = default;
};

/// The months to show for `months`: fewer than two come back as they are; otherwise, when the
/// earliest to the latest month spans at most `capMonths` months, every month of that span once,
/// else only the given months, sorted (duplicates kept).
std::vector<YearMonth> fillMonthGaps(std::vector<YearMonth> months, std::int64_t capMonths);

// Coded once, in ViewPrefs.cpp.
WL_CODING_EXTERN(ViewPrefs);

}  // namespace wendlow
