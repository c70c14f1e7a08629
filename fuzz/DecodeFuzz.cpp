// Feeds bytes to the decoders of every server reply the app reads. The one-pass decode of the text
// (decodeJson) must agree with the document path (decodeValue on parseJson's document): both refuse
// with the same path and reason, or both accept and encode to the same text. A record that decodes
// and has an encoder must encode, and the text it encodes to must decode back to the same fields and
// encode to the same text again. Records that are only read must refuse or accept without tripping a
// sanitizer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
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

// Records read through a decoder of their own or a wire form, with no encoder, are only read.
template <class T>
constexpr bool encodable() {
  if constexpr (IsVector<T>::value)
    return encodable<typename IsVector<T>::Element>();
  else
    return !((CustomDecoded<T> || HasWireForm<T>)&&!WireRecord<T> && !CustomEncoded<T>);
}

// The record's text when it has an encoder, or just that it decoded.
template <class T>
std::string outcome(const T& value) {
  if constexpr (encodable<T>()) {
    return encodeJson(value);
  } else {
    return "decoded";
  }
}

template <class T>
void sameAsDocument(std::string_view text, const json::value* document) {
  std::string viaDocument, viaText;
  try {
    if (!document) throw DecodeError("malformed");
    viaDocument = outcome(decodeValue<T>(*document));
  } catch (const DecodeError& e) {
    viaDocument = std::string("error: ") + e.what();
  }
  try {
    viaText = outcome(decodeJson<T>(text));
  } catch (const DecodeError& e) {
    viaText = std::string("error: ") + e.what();
  }
  if (!document) {
    if (!viaText.starts_with("error: malformed JSON")) broken("text the parser refuses decoded");
    return;
  }
  if (viaDocument != viaText) {
    std::fprintf(stderr, "document: %s\ntext: %s\n", viaDocument.substr(0, 500).c_str(),
                 viaText.substr(0, 500).c_str());
    broken("the one-pass decode and the document path disagree");
  }
}

template <class T>
void roundTrip(std::string_view text, const json::value* document) {
  sameAsDocument<T>(text, document);
  if (!document) return;
  T first;
  try {
    first = decodeValue<T>(*document);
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
  json::value parsed;
  const json::value* document = nullptr;
  try {
    parsed = parseJson(text);
    document = &parsed;
  } catch (const DecodeError&) {
  }
  roundTrip<Trip>(text, document);
  roundTrip<TripsResponse>(text, document);
  roundTrip<TodayResponse>(text, document);
  roundTrip<TripItem>(text, document);
  roundTrip<TripWeather>(text, document);
  roundTrip<Me>(text, document);
  roundTrip<AuthSession>(text, document);
  roundTrip<WorkspaceResponse>(text, document);
  roundTrip<PrincipalBoard>(text, document);
  roundTrip<WLTodoBoard>(text, document);
  roundTrip<WLTodoBadge>(text, document);
  roundTrip<TodayHubFeed>(text, document);
  roundTrip<ViewPrefs>(text, document);
  roundTrip<DreamsResponse>(text, document);
  roundTrip<DecisionsResponse>(text, document);
  roundTrip<FeedsReply>(text, document);
  roundTrip<std::vector<WLDestination>>(text, document);
  roundTrip<SearchResults>(text, document);
  roundTrip<AssistTurn>(text, document);
  roundTrip<ServerError>(text, document);
  roundTrip<LaunchSnapshot>(text, document);
  return 0;
}
