// Feeds bytes to the decoders of every server reply the app reads. A record that decodes and has
// an encoder must encode, and the text it encodes to must decode back to the same fields and encode
// to the same text again. Records that are only read must refuse or accept without tripping a sanitizer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Assistant/AssistTurn.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/CalendarFeeds.h"
#include "WendlowKit/Model/SearchResults.h"
#include "WendlowKit/Model/Today.h"
#include "WendlowKit/Model/TodayHubFeed.h"
#include "WendlowKit/Model/Trip.h"
#include "WendlowKit/Model/TripList.h"
#include "WendlowKit/Model/Workspace.h"
#include "WendlowKit/Planning/Decisions.h"
#include "WendlowKit/Planning/Destinations.h"
#include "WendlowKit/Planning/Dreams.h"
#include "WendlowKit/Planning/TodoBoard.h"
#include "WendlowKit/Settings/ViewPrefs.h"

namespace {

using namespace wendlow;

[[noreturn]] void broken(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// Every field compares, also for records that do not compare as a whole.
template <class T>
bool sameFields(const T& a, const T& b) requires WireRecord<T> {
  return coding::recordEqual(a, b);
}
template <class T>
bool sameFields(const std::vector<T>& a, const std::vector<T>& b) requires WireRecord<T> {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!sameFields(a[i], b[i])) return false;
  return true;
}
// The today sections and days ahead do not compare: their trips and items do.
bool sameFields(const TodayResponse& a, const TodayResponse& b) {
  if (a.day != b.day || a.isToday != b.isToday || a.leaveBy != b.leaveBy || a.sections.size() != b.sections.size())
    return false;
  for (std::size_t i = 0; i < a.sections.size(); ++i)
    if (!(a.sections[i].trip == b.sections[i].trip) || a.sections[i].items != b.sections[i].items) return false;
  return true;
}

template <class T>
concept RoundTrips = requires(const T& a) {
  sameFields(a, a);
};

// The calendar feeds reply, as the client reads it.
struct FeedsReply {
  std::vector<CalendarFeed> feeds;
  static constexpr auto wire = fields(req(&FeedsReply::feeds, "feeds"));
};

template <class T>
void roundTrip(const json::value& document) {
  T first;
  try {
    first = decodeValue<T>(document);
  } catch (const DecodeError&) {
    return;  // refused input is fine
  }
  if constexpr (!RoundTrips<T>) {
    return;  // records that are only read: decoding without a finding is the check
  } else {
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
  roundTrip<Me>(document);
  roundTrip<AuthSession>(document);
  roundTrip<WorkspaceResponse>(document);
  roundTrip<PrincipalBoard>(document);
  roundTrip<WLTodoBoard>(document);
  roundTrip<WLTodoBadge>(document);
  roundTrip<TodayHubFeed>(document);
  roundTrip<ViewPrefs>(document);
  roundTrip<DreamsResponse>(document);
  roundTrip<DecisionsResponse>(document);
  roundTrip<FeedsReply>(document);
  roundTrip<std::vector<WLDestination>>(document);
  roundTrip<SearchResults>(document);
  roundTrip<AssistTurn>(document);
  roundTrip<ServerError>(document);
  return 0;
}
