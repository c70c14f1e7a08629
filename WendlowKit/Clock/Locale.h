#pragma once
// The reader's locale for month and weekday words, and fixed-pattern date formatting and parsing.
//
// Formatting always uses a Gregorian calendar and an offset the caller computed from the tz database
// (ICU's own zone data is never consulted). Parsing is strict: no leniency, and the whole text must be used.

#include <unicode/locid.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/Clock.h"

namespace wendlow::locale {

/// The locale settings of the environment, each absent when unset.
struct Sources {
  std::optional<std::string> lcAll;
  std::optional<std::string> lcTime;
  std::optional<std::string> lang;
};

/// "en_US_POSIX": fixed English words for fixed formats.
const icu::Locale& posix();
/// The first non-empty of LC_ALL, LC_TIME and LANG, without its codeset and modifier ("de_DE.UTF-8@euro"
/// gives de_DE); "C", "POSIX", nothing set, or a name ICU cannot use give en_US_POSIX.
icu::Locale resolve(const Sources& sources);
/// `resolve` over the process environment.
icu::Locale current();

/// `t` shifted by `offset` and formatted with a fixed pattern ("EEEE", "MMM d") in `locale` and a
/// Gregorian calendar. Patterns are not localised templates: the locale only changes the words.
std::string format(Instant t, std::string_view pattern, const icu::Locale& locale,
                   std::chrono::seconds offset = std::chrono::seconds(0));

/// The day `day` (as its 00:00 in GMT) formatted like `format`; works for any year.
std::string format(const CivilDay& day, std::string_view pattern, const icu::Locale& locale);

/// A "yyyy-MM-dd" day of ASCII digits read by a non-lenient parser in en_US_POSIX that must use the whole text;
/// impossible days (February 30) are refused.
std::optional<CivilDay> parseISODay(std::string_view text);

}  // namespace wendlow::locale
