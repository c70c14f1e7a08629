/*
 * Checks and converts trip day strings; every entry point goes through strictDay, so text failing
 * its length test or the locale parser yields false or none.
 */
#include "WendlowKit/Time/TripDay.h"

#include "WendlowKit/Time/Locale.h"

namespace wendlow {

namespace {

std::optional<CivilDay> strictDay(std::string_view text) {
  // The length test runs first, so "2024-3-5" (eight characters) is refused before it reaches the
  // parser.
  if (text.size() != 10) return std::nullopt;
  return locale::parseISODay(text);
}

}  // namespace

bool TripDay::isISODay(std::string_view text) { return strictDay(text).has_value(); }

std::optional<Instant> TripDay::startOfDay(std::string_view iso, const TimeZone& zone) {
  const auto day = strictDay(iso);
  if (!day) return std::nullopt;
  return zone.startOfDay(*day);
}

std::optional<Instant> TripDay::dayAfter(std::string_view iso, const TimeZone& zone) {
  const auto day = strictDay(iso);
  if (!day) return std::nullopt;
  return zone.startOfDay(day->addingDays(1));
}

}  // namespace wendlow
