#include "WendlowKit/Model/StayProposal.h"
#include "WendlowKit/Coding/Uuid.h"

#include <openssl/rand.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

namespace wendlow {
namespace {

template <class T>
std::optional<T> readOrNothing(const json::object& o, std::string_view key) {
  const json::value* v = coding::present(o, key);
  if (!v) return std::nullopt;
  try {
    return Coder<T>::decode(*v);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

struct DayFormats {
  std::unique_ptr<icu::SimpleDateFormat> parse;
  std::unique_ptr<icu::SimpleDateFormat> format;
};

DayFormats makeDayFormats() {
  DayFormats f;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale posix("en_US_POSIX");
  auto parse = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd"), posix, status);
  auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"EEE, MMM d"), posix, status);
  if (U_FAILURE(status)) return f;
  parse->setLenient(false);
  parse->setTimeZone(*icu::TimeZone::getGMT());
  format->setTimeZone(*icu::TimeZone::getGMT());
  f.parse = std::move(parse);
  f.format = std::move(format);
  return f;
}

}  // namespace

WLStayOption WLStayOption::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  WLStayOption option;
  // Every keyless option gets an identity of its own.
  if (auto s = readOrNothing<std::string>(o, "key"))
    option.key = std::move(*s);
  else
    option.key = randomUuid();
  if (auto s = readOrNothing<std::string>(o, "kind")) option.kind = std::move(*s);
  if (auto s = readOrNothing<std::string>(o, "title")) option.title = std::move(*s);
  if (auto s = readOrNothing<std::string>(o, "detail")) option.detail = std::move(*s);
  if (auto s = readOrNothing<std::string>(o, "why")) option.why = std::move(*s);
  if (auto s = readOrNothing<std::string>(o, "url")) option.url = std::move(*s);
  if (auto r = readOrNothing<std::int64_t>(o, "rank")) option.rank = *r;
  option.status = readOrNothing<std::string>(o, "status");
  return option;
}

WLStayProposal WLStayProposal::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  WLStayProposal proposal;
  if (auto n = readOrNothing<std::vector<std::string>>(o, "nights")) proposal.nights = std::move(*n);
  if (auto s = readOrNothing<std::string>(o, "checkout")) proposal.checkout = std::move(*s);
  if (auto s = readOrNothing<std::string>(o, "city")) proposal.city = std::move(*s);
  if (auto s = readOrNothing<std::string>(o, "posture")) proposal.posture = std::move(*s);
  if (auto s = readOrNothing<std::string>(o, "postureWhy")) proposal.postureWhy = std::move(*s);
  if (const json::value* options = coding::present(o, "options"); options && options->is_array()) {
    for (const json::value& element : options->get_array())
      if (element.is_object()) proposal.options.push_back(WLStayOption::fromJson(element));
  }
  std::stable_sort(proposal.options.begin(), proposal.options.end(),
                   [](const WLStayOption& a, const WLStayOption& b) { return a.rank < b.rank; });
  return proposal;
}

std::string WLStayProposal::dayLabel(std::string_view day) {
  thread_local DayFormats formats = makeDayFormats();
  if (!formats.parse || !text::isValidUtf8(day)) return std::string(day);
  icu::UnicodeString input =
      icu::UnicodeString::fromUTF8(icu::StringPiece(day.data(), static_cast<int32_t>(day.size())));
  icu::ParsePosition pos(0);
  UDate date = formats.parse->parse(input, pos);
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::string(day);
  icu::UnicodeString out;
  formats.format->format(date, out);
  std::string result;
  out.toUTF8String(result);
  return result;
}

std::string WLStayProposal::nightsLabel() const {
  if (nights.empty()) return {};
  if (nights.size() == 1) return "the night of " + dayLabel(nights.front());
  return std::to_string(nights.size()) + " nights, " + dayLabel(nights.front()) + " to " + dayLabel(nights.back());
}

}  // namespace wendlow
