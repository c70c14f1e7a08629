// Feeds bytes to the readers of the planning records and the planning helpers that take outside
// text: to-do boards, stay proposals (the same bytes must decode to equal proposals, generated
// option keys included), deck and destinations, daily-summary settings, travelers, the share
// memory map, fixture dates and SMS addresses. Every reader must refuse or accept without
// crashing or tripping a sanitizer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Planning/DailySummaryPrefs.h"
#include "WendlowKit/Planning/Destinations.h"
#include "WendlowKit/Planning/FixtureSeed.h"
#include "WendlowKit/Planning/SMSCompose.h"
#include "WendlowKit/Planning/ShareMemory.h"
#include "WendlowKit/Model/StayProposal.h"
#include "WendlowKit/Planning/TodoBoard.h"
#include "WendlowKit/Planning/Travelers.h"

namespace {

using namespace wendlow;

[[noreturn]] void broken(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

template <class T>
void decodeLeniently(const json::value& document) {
  try {
    T value = decodeValue<T>(document);
    (void)encodeJson(value);
  } catch (const DecodeError&) {
  } catch (const EncodeError&) {
  }
}

/// Decodes twice and once more from its own encoding: all three must be equal.
template <class T>
void decodesStably(const json::value& document) {
  try {
    const T first = decodeValue<T>(document);
    const T second = decodeValue<T>(document);
    if (!(first == second)) broken("the same bytes decode to different values");
    if (!(decodeJson<T>(encodeJson(first)) == first)) broken("the encoding does not decode to the same value");
  } catch (const DecodeError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)FixtureSeed::parseDate(text);
  if (const auto url = SMSCompose::url(text, text); !url || url->query || url->fragment || url->hasAuthority)
    broken("an SMS address gained a query, a fragment or an authority");

  json::value document;
  try {
    document = parseJson(text);
  } catch (const DecodeError&) {
    return 0;
  }
  decodesStably<WLStayProposal>(document);
  decodesStably<WLTodoBoard>(document);
  decodesStably<DailySummaryPrefs>(document);
  decodesStably<WLDeckPref>(document);
  decodesStably<WLDestinationsResponse>(document);
  decodeLeniently<ShareMemory::Map>(document);
  try {
    const TravelerCard card = decodeValue<TravelerCard>(document);
    (void)card.cityLine();
    (void)card.principal.companionTagLine();
    for (const HomeAirport& airport : card.airports) (void)airport.driveLine();
  } catch (const DecodeError&) {
  }
  try {
    (void)FixtureSeed::decodeDate(document);
  } catch (const DecodeError&) {
  }
  return 0;
}
