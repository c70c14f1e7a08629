// Feeds bytes to the readers of the snapshot files in the shared folder ("glance.json",
// "upnext.json", which other programs may write) and of live-activity content, and plans what a
// glance file holds. Whatever decodes
// must encode, and decode again to the same records; nothing may crash or trip a sanitizer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Glance/GlanceRecords.h"
#include "WendlowKit/Glance/TripActivityPlanner.h"
#include "WendlowKit/Glance/TripActivityRecords.h"
#include "WendlowKit/Glance/UpNext.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace {

using namespace wendlow;

[[noreturn]] void broken(const char* what) {
  (void)what;
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const TimeZone zone = TimeZone::utc();
  const Instant now = referenceTime::instant(800000000);

  if (auto glance = Glance::decoded(text)) {
    auto bytes = glance->encodedData();
    if (!bytes) broken("a decoded glance does not encode");
    auto again = Glance::decoded(*bytes);
    if (!again || again->moments != glance->moments || again->trips != glance->trips) broken("glance round trip");
    (void)glance->focus(now, zone);
    (void)glance->relevance(now, zone);
    (void)glance->refreshDates(now, 86400, zone);
    (void)UpNextSnapshot(*glance, "24", now, 10);
    static const DefaultsStore noPreference(std::nullopt);
    (void)TripActivityPlanner::plans(*glance, now, 3, zone, &noPreference);
  }
  if (auto snapshot = UpNextSnapshot::decoded(text)) {
    auto bytes = snapshot->encoded();
    if (!bytes) broken("a decoded snapshot does not encode");
    if (UpNextSnapshot::decoded(*bytes) != snapshot) broken("snapshot round trip");
    for (const UpNextMoment& m : snapshot->moments) {
      (void)m.dayText(now, zone);
      (void)m.timeText("24", zone);
    }
  }
  try {
    const TripActivityState state = decodeJson<TripActivityState>(text);
    (void)state.glance();
    (void)encodeJson(state);
  } catch (const DecodeError&) {
  } catch (const EncodeError&) {
  }
  (void)GlanceFormat::instant(std::nullopt, text, text, std::string(text), zone);
  (void)GlanceFormat::daysUntil(text, now, zone);
  return 0;
}
