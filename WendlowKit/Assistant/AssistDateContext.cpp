/*
 * Builds a paragraph that states today's weekday, date, ISO date and time zone as seen in `zone`,
 * and puts it in front of the newest user message of a conversation, followed by a blank line.
 */
#include "WendlowKit/Assistant/AssistDateContext.h"

#include <array>
#include <cstdio>

namespace wendlow {

namespace {

constexpr std::array<const char*, 7> weekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> months{"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string AssistDateContext::line(Instant now, const TimeZone& zone) {
  CivilDay day = zone.day(now);
  char year[16];
  // %04d pads the year to four digits, so year 987 prints as "0987".
  std::snprintf(year, sizeof year, "%04d", day.year);
  std::string out = "Context from the app: today is ";
  // Index is weekday() minus one, so weekday() 1 maps to "Sunday" and 7 to "Saturday".
  out += weekdays[static_cast<std::size_t>(day.weekday() - 1)];
  out += ", ";
  out += months[static_cast<std::size_t>(day.month - 1)];
  out += " " + std::to_string(day.day) + ", " + year;
  out += " (" + day.iso() + ") ";
  out += "in the traveler's time zone, ";
  out += zone.identifier();
  out += ". A date written without a year ";
  out += "means the next time that date comes around, on or after today, unless they are ";
  out += "plainly asking about the past.";
  return out;
}

std::vector<AssistMessageIn> AssistDateContext::apply(std::vector<AssistMessageIn> messages, Instant now,
                                                      const TimeZone& zone) {
  // Walking from the back finds the newest "user" message; the break keeps every earlier one
  // unchanged.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role != "user") continue;
    it->content = line(now, zone) + "\n\n" + it->content;
    break;
  }
  return messages;
}

}  // namespace wendlow
