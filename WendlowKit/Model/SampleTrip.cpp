/*
 * Builds the sample Lisbon trip with every date counted from the local day of a given instant in a
 * given zone. dayISO turns a day offset into "yyyy-MM-dd". summary and trip use the same offsets,
 * 24 and 29, for start and end so the list row and the full trip agree. trip builds its six items
 * through sampleItem.
 */
#include "WendlowKit/Model/SampleTrip.h"

#include <date/date.h>

#include <cstdio>

namespace wendlow {

namespace {

std::string format(date::local_days day) {
  date::year_month_day ymd{day};
  char buffer[32];
  // "%04d" pads early years, so year 1 prints as "0001"; the buffer is ample for the four-digit
  // years dayISO allows.
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buffer;
}

TripItem sampleItem(std::int64_t seq, std::string kind, std::string title, std::string sub, std::string startLocalTime,
                    std::string dayISO, std::string location, std::vector<std::vector<std::string>> details) {
  TripItem item;
  // Gives, for example, "sample-lisbon-flight-1"; the two flights stay distinct through their seq
  // values, 1 and 6.
  item.objUuid = std::string(SampleTrip::id) + "-" + kind + "-" + std::to_string(seq);
  item.kind = std::move(kind);
  item.seq = seq;
  item.title = std::move(title);
  item.sub = std::move(sub);
  item.startLocalTime = std::move(startLocalTime);
  item.dayISO = std::move(dayISO);
  item.location = std::move(location);
  item.details = std::move(details);
  return item;
}

}  // namespace

std::string SampleTrip::dayISO(std::int64_t offset, Instant now, const TimeZone& zone) {
  const CivilDay local = zone.day(now);
  // Turns the zone's civil day into a day count so that offsets can be added.
  const date::local_days today{date::year{local.year} / static_cast<unsigned>(local.month) /
                               static_cast<unsigned>(local.day)};
  // Days within the four-digit years; anything further out gives today.
  constexpr std::int64_t first = date::local_days{date::year{1} / 1 / 1}.time_since_epoch().count();
  constexpr std::int64_t last = date::local_days{date::year{9999} / 12 / 31}.time_since_epoch().count();
  const std::int64_t base = today.time_since_epoch().count();
  // Comparing offset with first - base and last - base instead of computing base + offset keeps
  // huge offsets from overflowing int64; an offset of a few million days therefore yields today.
  if (offset < first - base || offset > last - base) return format(today);
  return format(today + date::days{offset});
}

TripSummary SampleTrip::summary(Instant now, const TimeZone& zone) {
  TripSummary s;
  s.uuid = std::string(id);
  s.name = "Lisbon Getaway";
  // These match trip's start and end offsets.
  s.start = dayISO(24, now, zone);
  s.end = dayISO(29, now, zone);
  s.location = "Portugal";
  s.isPast = false;
  s.travelers = {"You", "Alex"};
  return s;
}

Trip SampleTrip::trip(Instant now, const TimeZone& zone) {
  // Every day is counted from the same now and zone, so one call cannot straddle midnight and mix
  // two different todays.
  auto day = [&](std::int64_t offset) { return dayISO(offset, now, zone); };
  Trip trip;
  trip.uuid = std::string(id);
  trip.name = "Lisbon Getaway";
  trip.start = day(24);
  trip.end = day(29);
  trip.location = "Portugal";
  trip.isPast = false;
  trip.travelers = {"You", "Alex"};
  // The seq values run 1 to 6 in day order, from day 24 to day 29.
  trip.items = {
      sampleItem(
          1, "flight", "Flight to Lisbon", "New York (JFK) \u2192 Lisbon (LIS) \u00B7 Business", "6:20 PM", day(24), "",
          {{"Route", "JFK \u2192 LIS"}, {"Cabin", "Business"}, {"Seats", "3A, 3B"}, {"Confirmation", "SAMPLE1"}}),
      sampleItem(2, "lodging-checkin", "Check in \u00B7 Hotel Aurora", "Alfama \u00B7 River-view room", "3:00 PM",
                 day(24), "Alfama, Lisbon",
                 {{"Nights", std::to_string(5)}, {"Room", "River-view king"}, {"Confirmation", "SAMPLE2"}}),
      sampleItem(3, "activity", "Alfama walking tour & Tram 28", "Old-town highlights on foot", "10:00 AM", day(25),
                 "Alfama, Lisbon", {}),
      sampleItem(4, "restaurant", "Dinner at Casa do Mar", "Seafood by the water", "8:00 PM", day(25),
                 "Cais do Sodr\u00E9, Lisbon", {}),
      sampleItem(5, "activity", "Day trip to Sintra", "Pena Palace & the Moorish castle", "9:00 AM", day(26), "Sintra",
                 {}),
      sampleItem(6, "flight", "Flight home", "Lisbon (LIS) \u2192 New York (JFK) \u00B7 Business", "11:10 AM", day(29),
                 "", {{"Route", "LIS \u2192 JFK"}, {"Cabin", "Business"}, {"Confirmation", "SAMPLE1"}}),
  };
  return trip;
}

}  // namespace wendlow
