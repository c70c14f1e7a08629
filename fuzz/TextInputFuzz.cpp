// Feeds bytes to the readers of outside text that are not whole server records: app links, the
// calendar return address, typed clock times, confirmation numbers, Today routes, dropped file
// names on their way into an upload's form, and the small documents read leniently (Today feed,
// view and leave-by preferences) or strictly (launch snapshot). Every reader must refuse or
// accept without crashing or tripping a sanitizer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "WendlowKit/API/WLDeepLink.h"
#include "WendlowKit/AppSupport/LaunchSnapshot.h"
#include "WendlowKit/Clock/WLClock.h"
#include "WendlowKit/Clock/WLWallClock.h"
#include "WendlowKit/Coding/Json.h"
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
  return 0;
}
