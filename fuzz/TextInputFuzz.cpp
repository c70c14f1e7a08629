// Feeds bytes to the readers of outside text that are not whole server records: app links, the
// calendar return address, typed clock times, confirmation numbers, Today routes, and the small
// documents read leniently (Today feed, view and leave-by preferences) or strictly (launch
// snapshot), and the title rules. Every reader must refuse or accept without crashing or tripping a
// sanitizer; a launch snapshot that is accepted must re-encode to text that reads back and encodes to
// the same text; the title rules, which scan from the end, must remove what the patterns they stand
// for remove (checked on short texts, where the patterns' own cost stays small).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "WendlowKit/API/WLDeepLink.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/Clock/WLClock.h"
#include "WendlowKit/Clock/WLWallClock.h"
#include "WendlowKit/Coding/EnrichText.h"
#include "WendlowKit/Coding/Json.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Days/TodayRoute.h"
#include "WendlowKit/Documents/WLDocuments.h"
#include "WendlowKit/Enrichment/ConfirmationFormat.h"
#include "WendlowKit/Model/CalendarFeeds.h"
#include "WendlowKit/Model/LeaveByPrefs.h"
#include "WendlowKit/Model/TodayHubFeed.h"
#include "WendlowKit/Settings/ViewPrefs.h"

namespace {

using namespace wendlow;

template <class T>
void decodeLeniently(std::string_view text) {
  try {
    T value = decodeJson<T>(text);
    (void)encodeJson(value);
  } catch (const DecodeError&) {
  } catch (const EncodeError&) {
  }
}

void snapshotRoundTrip(std::string_view text) {
  auto first = LaunchSnapshot::decode(text);
  if (!first) return;
  const std::string encoded = json::serialize(first->toJson());
  auto second = LaunchSnapshot::decode(encoded);
  if (!second) {
    std::fputs("re-encoded launch snapshot does not decode\n", stderr);
    std::abort();
  }
  if (json::serialize(second->toJson()) != encoded) {
    std::fputs("launch snapshot encodes differently after a round trip\n", stderr);
    std::abort();
  }
}

void titleRulesAgree(std::string_view text) {
  const std::string_view rooms = enrichtext::beforeRoomCount(text);
  const std::string_view note = enrichtext::beforeToDoNote(text);
  if (text.size() > 512 || !text::isValidUtf8(text)) return;
  if (rooms != enrichtext::removeMatches(R"(\s*\(\s*\d+\s+[Rr]ooms?\s*\)\s*$)", text, false)) {
    std::fputs("the room-count scan and its pattern disagree\n", stderr);
    std::abort();
  }
  if (note != enrichtext::removeMatches("\\s*[:\xE2\x80\x94-]\\s*TO\\s+(BOOK|DO|REGISTER)\\s*$", text, true)) {
    std::fputs("the to-do note scan and its pattern disagree\n", stderr);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)WLDeepLink::parse(text);
  (void)GoogleCalendarCallback::fromUrl(text, "attempt-1");
  (void)WLClock::parseTime(text);
  (void)WLWallClock::parseTime(text);
  (void)WLClock::display(text, "24");
  (void)ConfirmationFormat::format(text);
  (void)ConfirmationFormat::label(text);
  (void)TodayRoute::appURL(text);
  decodeLeniently<TodayHubFeed>(text);
  decodeLeniently<ViewPrefs>(text);
  decodeLeniently<LeaveByPrefs>(text);
  (void)LaunchSnapshot::decode(text);
  (void)WLDocuments::isSupported(text);
  (void)WLDocuments::mimeType(text);
  (void)WLDocuments::multipartForm("%PDF", text, std::nullopt, "other", std::string("WLBoundary-fuzz"));
  snapshotRoundTrip(text);
  titleRulesAgree(text);
  return 0;
}
