#include "WendlowKit/Model/TripItem.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <memory>

namespace wendlow {

// Every record here compares and hashes.
static_assert(std::equality_comparable<TripItem> && HashableRecord<TripItem>);
static_assert(std::equality_comparable<ItemArrival> && HashableRecord<ItemArrival>);
static_assert(std::equality_comparable<ItemBoardingTimes> && HashableRecord<ItemBoardingTimes>);
static_assert(std::equality_comparable<ItemWifi> && HashableRecord<ItemWifi>);
static_assert(std::equality_comparable<ItemWifiSource> && HashableRecord<ItemWifiSource>);
static_assert(std::equality_comparable<ItemLogo> && HashableRecord<ItemLogo>);
static_assert(std::equality_comparable<ItemMedia> && HashableRecord<ItemMedia>);
static_assert(std::equality_comparable<TripWeather> && HashableRecord<TripWeather>);

namespace {

std::string joinedKey(const TripItem& item, char separator) {
  std::string out;
  out.reserve(item.objUuid.size() + item.kind.size() + 24);
  out += item.objUuid;
  out += separator;
  out += std::to_string(item.seq);
  out += separator;
  out += item.kind;
  return out;
}

// A trailing parenthesised room count with the white space around it. \d and \s are the
// Unicode classes. The compiled pattern is immutable and shared; each call gets its own matcher.
const icu::RegexPattern* roomCountPattern() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString(R"(\s*\(\s*\d+\s+[Rr]ooms?\s*\)\s*$)", -1, US_INV), 0, status));
    if (U_FAILURE(status)) p.reset();
    return p;
  }();
  return pattern.get();
}

}  // namespace

std::string TripItem::id() const { return joinedKey(*this, '-'); }

std::string TripItem::stayKey() const { return joinedKey(*this, ':'); }

std::string TripItem::strippingRoomCount(std::string_view text) {
  const icu::RegexPattern* pattern = roomCountPattern();
  if (!pattern) return std::string(text);
  std::string_view kept = text;
  // Nothing can match without a closing parenthesis.
  if (text.find(')') != std::string_view::npos) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    if (U_SUCCESS(status)) {
      matcher->reset(ut);
      // The match runs to the end of the text, so there is at most one; native indices of a
      // UTF-8 text are byte offsets.
      if (matcher->find(status) && U_SUCCESS(status)) {
        int64_t start = matcher->start64(status);
        if (U_SUCCESS(status) && start >= 0 && static_cast<std::size_t>(start) <= text.size())
          kept = text.substr(0, static_cast<std::size_t>(start));
      }
    }
    matcher.reset();
    utext_close(ut);
  }
  return std::string(text::trimWhitespace(kept));
}

std::string TripItem::displayTitle() const { return isLodgingKind(kind) ? strippingRoomCount(title) : title; }

WL_CODING_INSTANCE(TripWeather);
WL_CODING_INSTANCE(TripItem);

}  // namespace wendlow
