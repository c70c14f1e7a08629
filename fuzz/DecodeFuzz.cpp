// Feeds bytes to the decoders of the records that come from the server and are kept in the
// launch snapshot. Whatever decodes must encode, and the text it encodes to must decode back to
// the same fields and encode to the same text again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"

namespace {

using namespace wendlow;

[[noreturn]] void broken(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// Every field compares, also for records that do not compare as a whole.
template <class T>
bool sameFields(const T& a, const T& b) {
  return coding::recordEqual(a, b);
}
// The today sections and days ahead do not compare: their trips and items do.
template <>
bool sameFields(const TodayResponse& a, const TodayResponse& b) {
  if (a.day != b.day || a.isToday != b.isToday || a.leaveBy != b.leaveBy || a.sections.size() != b.sections.size())
    return false;
  for (std::size_t i = 0; i < a.sections.size(); ++i)
    if (!(a.sections[i].trip == b.sections[i].trip) || a.sections[i].items != b.sections[i].items) return false;
  return true;
}

template <class T>
void roundTrip(const json::value& document) {
  T first;
  try {
    first = decodeValue<T>(document);
  } catch (const DecodeError&) {
    return;  // refused input is fine
  }
  const std::string text = encodeJson(first);  // must not throw for a decoded value
  if (text != json::serialize(encodeValue(first))) broken("text and document encodings differ");
  T second;
  try {
    second = decodeJson<T>(text);
  } catch (const DecodeError& e) {
    std::fputs(e.what(), stderr);
    broken("re-encoded text does not decode");
  }
  if (!sameFields(first, second)) broken("re-decoded value differs");
  if (encodeJson(second) != text) broken("second encoding differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  json::value document;
  try {
    document = parseJson(text);
  } catch (const DecodeError&) {
    return 0;
  }
  roundTrip<Trip>(document);
  roundTrip<TripsResponse>(document);
  roundTrip<TodayResponse>(document);
  roundTrip<TripItem>(document);
  roundTrip<TripWeather>(document);
  return 0;
}
