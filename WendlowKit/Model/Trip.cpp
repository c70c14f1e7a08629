/*
 * Derived views of a decoded trip: day buckets without the items that stays absorb, the multi-room
 * stay behind an item, and the cancelled items folded into bookings. Key comparisons go through
 * canonical text equivalence, so equivalent spellings count as one key. canceledBookings groups
 * the items, orders each group, builds one row per group and then sorts the rows.
 */
#include "WendlowKit/Model/Trip.h"

#include <algorithm>
#include <tuple>

namespace wendlow {

// These checks pin which records support == and hashing, so changing either macro's use fails the
// build here.
static_assert(std::equality_comparable<WLStay> && HashableRecord<WLStay>);
static_assert(std::equality_comparable<WLStayRoom> && HashableRecord<WLStayRoom>);
static_assert(std::equality_comparable<CanceledBooking> && !HashableRecord<CanceledBooking>);
static_assert(!std::equality_comparable<Trip> && !HashableRecord<Trip>);

// ---------------------------------------------------------------------------------------------
// Stays

std::string WLStayRoom::whoLine() const {
  std::string out;
  for (const std::string& name : who) {
    // Empty names are skipped so no stray separators appear: Ann, an empty name and Bo give "Ann,
    // Bo".
    if (name.empty()) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string WLStay::roomCountLabel() const { return std::to_string(roomCount) + (roomCount == 1 ? " room" : " rooms"); }

// ---------------------------------------------------------------------------------------------
// Derived values

std::set<std::string, CanonicalLess> Trip::absorbedKeys() const {
  std::set<std::string, CanonicalLess> keys;
  // A trip without stays adds nothing, and the canonical set merges equivalent spellings of one
  // key.
  if (stays)
    for (const WLStay& s : *stays) keys.insert(s.absorbedItemKeys.begin(), s.absorbedItemKeys.end());
  return keys;
}

std::vector<std::pair<std::string, std::vector<TripItem>>> Trip::itemsByDay() const {
  const auto absorbed = absorbedKeys();
  std::vector<std::pair<std::string, std::vector<TripItem>>> buckets;
  std::map<std::string, std::size_t, CanonicalLess> indexOfDay;
  for (const TripItem& item : items) {
    // The emptiness test skips calling stayKey when no stay absorbs anything.
    if (!absorbed.empty() && absorbed.contains(item.stayKey())) continue;
    std::string day = item.dayISO.empty() ? std::string(kUndatedDay) : item.dayISO;
    // Each new day takes the next bucket index, so days follow their first item: items on 06-04,
    // 06-03, 06-04 give the bucket 06-04, then 06-03.
    auto [it, inserted] = indexOfDay.try_emplace(day, buckets.size());
    if (inserted) buckets.emplace_back(std::move(day), std::vector<TripItem>{});
    buckets[it->second].second.push_back(item);
  }
  return buckets;
}

std::optional<WLStay> Trip::stay(const TripItem& item) const {
  if (!stays) return std::nullopt;
  const std::string key = item.stayKey();
  for (const WLStay& s : *stays) {
    // Single-room stays are passed over, so only a multi-room stay is returned, and the first
    // match wins.
    if (s.roomCount <= 1) continue;
    if (text::canonicalEqual(s.primaryItemKey, key)) return s;
  }
  return std::nullopt;
}

std::vector<CanceledBooking> Trip::canceledBookings() const {
  if (!cancelledItems || cancelledItems->empty()) return {};
  const std::vector<TripItem>& cancelled = *cancelledItems;

  // Group keys: a lodging booking is one group; other items of a booking stand alone; items
  // without a booking never group together.
  std::map<std::string, std::vector<const TripItem*>, CanonicalLess> groups;
  for (std::size_t i = 0; i < cancelled.size(); ++i) {
    const TripItem& item = cancelled[i];
    std::string key;
    // The check-in and check-out of one lodging booking share its objUuid and so fall in one
    // group.
    if (!item.objUuid.empty() && isLodgingKind(item.kind))
      key = item.objUuid;
    else if (!item.objUuid.empty())
      key = item.id();
    else
      key = "-" + std::to_string(item.seq) + "-" + item.kind + "#" + std::to_string(i);
    groups[key].push_back(&item);
  }

  struct Row {
    CanceledBooking booking;
    std::int64_t firstSeq;
  };
  std::vector<Row> rows;
  rows.reserve(groups.size());
  for (auto& [key, members] : groups) {
    // Booking-item order: by day, then seq; ties keep their list order.
    std::stable_sort(members.begin(), members.end(), [](const TripItem* a, const TripItem* b) {
      int byDay = text::canonicalCompare(a->dayISO, b->dayISO);
      if (byDay != 0) return byDay < 0;
      return a->seq < b->seq;
    });
    const TripItem& first = *members.front();
    const TripItem& last = *members.back();
    bool hasCheckIn = false, hasCheckOut = false;
    for (const TripItem* m : members) {
      hasCheckIn = hasCheckIn || m->kind == "lodging-checkin";
      hasCheckOut = hasCheckOut || m->kind == "lodging-checkout";
    }
    const bool bothEnds = hasCheckIn && hasCheckOut;

    std::string title = isLodgingKind(first.kind) ? TripItem::strippingRoomCount(first.title) : first.title;
    if (bothEnds) {
      // The prefixes are stripped only when both ends are present, so the title keeps just what
      // follows the check-in or check-out prefix.
      constexpr std::string_view checkIn = "Check in \xC2\xB7 ";
      constexpr std::string_view checkOut = "Check out \xC2\xB7 ";
      if (title.starts_with(checkIn)) title.erase(0, checkIn.size());
      if (title.starts_with(checkOut)) title.erase(0, checkOut.size());
    }
    std::optional<std::string> toDay;
    // A check-in on 06-03 and a check-out on 06-05 give toDay 06-05; ends on the same day leave it
    // absent.
    if (bothEnds && !text::canonicalEqual(last.dayISO, first.dayISO)) toDay = last.dayISO;

    rows.push_back(Row{CanceledBooking{key, first.kind, std::move(title), first.dayISO, std::move(toDay)}, first.seq});
  }

  // Booking order: fromDay, toDay (absent as empty), first-item seq, id.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (int c = text::canonicalCompare(a.booking.fromDay, b.booking.fromDay); c != 0) return c < 0;
    // An absent toDay compares as empty and so sorts before any present day.
    if (int c = text::canonicalCompare(a.booking.toDay.value_or(""), b.booking.toDay.value_or("")); c != 0)
      return c < 0;
    if (a.firstSeq != b.firstSeq) return a.firstSeq < b.firstSeq;
    return text::canonicalCompare(a.booking.id, b.booking.id) < 0;
  });

  std::vector<CanceledBooking> out;
  out.reserve(rows.size());
  for (Row& r : rows) out.push_back(std::move(r.booking));
  return out;
}

WL_CODING_INSTANCE(WLStay);
WL_CODING_INSTANCE(Trip);

}  // namespace wendlow
