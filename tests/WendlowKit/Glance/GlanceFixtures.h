#pragma once
// Small builders shared by the glance tests: instants in UTC or a named zone, and moments.

#include <optional>
#include <string>

#include "WendlowKit/Glance/GlanceRecords.h"

namespace wendlow::glancetest {

inline Instant utcAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return *TimeZone::utc().instant(CivilTime{{y, mo, d}, h, mi, s});
}

inline TimeZone zone(const char* id) { return TimeZone::named(id).value(); }

inline Instant localAt(const char* id, int y, int mo, int d, int h = 0, int mi = 0) {
  return *zone(id).instant(CivilTime{{y, mo, d}, h, mi, 0});
}

inline Instant at(Instant base, double seconds) { return shifted(base, seconds); }

/// A moment of trip "T1" with a start and an optional end.
inline GlanceMoment moment(std::string id, std::string kind, std::optional<Instant> start,
                           std::optional<Instant> end = std::nullopt) {
  GlanceMoment m;
  m.id = std::move(id);
  m.tripUuid = "T1";
  m.tripName = "Porto";
  m.kind = std::move(kind);
  m.title = "Title";
  m.start = start;
  m.end = end;
  m.dayISO = "2026-03-14";
  return m;
}

}  // namespace wendlow::glancetest
