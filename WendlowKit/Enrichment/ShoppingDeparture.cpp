/*
 * Implements the airport-shopping calls and two helpers on a departure. The question list is a GET
 * and an answer is a POST, both to me/trip/<uuid>/shopping. The answer body writes its own JSON so
 * that minutes can be sent as null. answered builds an updated local copy of a departure, and
 * clockText turns a server date-time into a short 12-hour text.
 */
#include "WendlowKit/Enrichment/ShoppingDeparture.h"

#include <charconv>
#include <cstdio>

#include "WendlowKit/Coding/Text.h"

namespace wendlow {
namespace {

// A base-10 integer with an optional sign, nothing else.
std::optional<int> readDecimal(std::string_view s) {
  // from_chars does not accept a leading plus, so one is stripped here. A second one, as in "++5",
  // is refused on the next line, and a minus is left for from_chars to read.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
  // The whole text must be consumed, so "5x" fails, and a value out of int range fails through the
  // error code.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

}  // namespace

ShoppingDeparture ShoppingDeparture::answered(std::optional<std::int64_t> newMinutes,
                                              std::optional<std::string> newLeaveBy) const {
  ShoppingDeparture copy = *this;
  copy.minutes = newMinutes;
  // Minutes are replaced even by none, which clears the answer, but leave-by is replaced only when
  // a new one is given.
  if (newLeaveBy) copy.leaveBy = std::move(newLeaveBy);
  return copy;
}

std::optional<std::string> ShoppingDeparture::clockText(const std::optional<std::string>& dateTime) {
  if (!dateTime) return std::nullopt;
  std::string_view s = *dateTime;
  auto t = s.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  // At most five characters after the "T".
  std::string_view clock = s.substr(t + 1);
  auto chars = text::graphemes(clock);
  // Cuts at the start of the sixth grapheme, so "08:30:00Z" becomes "08:30". A bare hour, or
  // "8:3:0" with three pieces, then fails the piece count.
  if (chars.size() > 5) clock = clock.substr(0, static_cast<std::size_t>(chars[5].data() - clock.data()));
  auto pieces = text::splitDroppingEmpty(clock, ":");
  if (pieces.size() != 2) return std::nullopt;
  auto hour = readDecimal(pieces[0]);
  auto minute = readDecimal(pieces[1]);
  if (!hour || !minute) return std::nullopt;
  if (*hour < 0 || *hour > 23) return std::nullopt;
  if (*minute < 0 || *minute > 59) return std::nullopt;
  // Examples: hour 0 gives 12am, 12:00 gives 12pm, and 13:05 gives dial 1 and the text 1:05pm.
  int dial = *hour < 12 ? *hour : *hour - 12;
  if (dial == 0) dial = 12;
  std::string out = std::to_string(dial);
  if (*minute != 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ":%02d", *minute);
    out += buf;
  }
  out += *hour < 12 ? "am" : "pm";
  return out;
}

json::value ShoppingAnswerBody::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  o.emplace("legId", json::string(legId, sp));
  if (minutes) {
    o.emplace("minutes", *minutes);
  } else {
    o.emplace("minutes", nullptr);
  }
  return json::value(std::move(o));
}

ShoppingResponse shopping(const WLClient& client, std::string_view tripUuid, std::stop_token stop) {
  return client.get<ShoppingResponse>(ApiPath("me/trip").segment(tripUuid).then("shopping"), stop);
}

ShoppingAnswer answerShopping(const WLClient& client, std::string_view tripUuid, const ShoppingAnswerBody& answer,
                              std::stop_token stop) {
  return client.post<ShoppingAnswer>(ApiPath("me/trip").segment(tripUuid).then("shopping"), answer, stop);
}

}  // namespace wendlow
