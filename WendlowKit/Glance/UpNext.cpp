/*
 * Turns a glance into a sorted, self-contained snapshot of upcoming moments, and gives each moment
 * its removal time, deep link and display texts. A glance passes through the filtering
 * constructor, which keeps moments still up, then through the sorting constructor. The snapshot is
 * then encoded and written by UpNextStore, and load decodes it back. upcoming and refreshDates
 * filter again at read time against a new `now`, so a stored snapshot stays usable as moments
 * pass.
 */
#include "WendlowKit/Glance/UpNext.h"

#include <algorithm>
#include <charconv>
#include <concepts>
#include <set>

#include "WendlowKit/API/WLDeepLink.h"
#include "WendlowKit/Clock/WLClock.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Glance/GlanceFormat.h"
#include "WendlowKit/Glance/GlanceStore.h"
#include "WendlowKit/Platform/AtomicFile.h"

namespace wendlow {

namespace {

// If an instant fails to encode, its key is added to the error's path before the error is
// rethrown, so the failure names the field.
json::value instantValue(Instant t, std::string_view key, json::storage_ptr sp) {
  try {
    return referenceTime::encode(t, std::move(sp));
  } catch (EncodeError& e) {
    e.prependKey(key);
    throw;
  }
}

/// Still shown at `now`.
bool isUp(const UpNextMoment& m, Instant now) { return m.goneAt() > now; }

// A stable sort keeps glance order among moments with the same start.
void sortByStart(std::vector<UpNextMoment>& moments) {
  std::stable_sort(moments.begin(), moments.end(),
                   [](const UpNextMoment& a, const UpNextMoment& b) { return a.start < b.start; });
}

}  // namespace

// 11 is the most keys written. "end" and "tz" are left out when absent, not written as null.
json::value UpNextMoment::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  o.reserve(11);
  o.emplace("id", json::string(id, sp));
  o.emplace("tripUuid", json::string(tripUuid, sp));
  o.emplace("tripName", json::string(tripName, sp));
  o.emplace("kind", json::string(kind, sp));
  o.emplace("title", json::string(title, sp));
  o.emplace("place", json::string(place, sp));
  o.emplace("startLocal", json::string(startLocal, sp));
  o.emplace("start", instantValue(start, "start", sp));
  if (end) o.emplace("end", instantValue(*end, "end", sp));
  o.emplace("dayISO", json::string(dayISO, sp));
  if (tz) o.emplace("tz", json::string(*tz, sp));
  return json::value(std::move(o));
}

// Offsets are seconds. A flight leaves one hour after its end, or four hours after its start if it
// has no end. Lodging check-in and check-out leave 45 minutes after start, even when they have an
// end. Other moments leave at an end later than start, else 45 minutes after start. For example, a
// start at 1000 with an end at 900 gives 3700.
Instant UpNextMoment::goneAt() const {
  if (kind == "flight") return end ? shifted(*end, 3600) : shifted(start, 14400);
  if (kind == "lodging-checkin" || kind == "lodging-checkout") return shifted(start, 2700);
  if (end && *end > start) return *end;
  return shifted(start, 2700);
}

std::optional<std::string> UpNextMoment::deepLink() const {
  if (!WLDeepLink::isValidTripID(tripUuid)) return std::nullopt;
  return "wendlow://trip/" + tripUuid;
}

// A stored startLocal wins. Otherwise the clock is computed from start in the moment's zone,
// falling back to the device zone, and it is reformatted only for "24".
std::string UpNextMoment::timeText(std::string_view hourFormat, const TimeZone& deviceZone) const {
  if (!startLocal.empty()) return WLClock::display(startLocal, hourFormat);
  const std::string clock = GlanceFormat::clock(start, tz, "", deviceZone);
  if (hourFormat == "24") return WLClock::display(clock, "24");
  return clock;
}

std::string UpNextMoment::dayText(Instant now, const TimeZone& deviceZone) const {
  if (dayISO == GlanceFormat::dayISO(now, deviceZone)) return "Today";
  if (dayISO == GlanceFormat::dayISO(shifted(now, 86400), deviceZone)) return "Tomorrow";
  std::string head;
  std::size_t count = 0;
  // Only the first ten graphemes are checked, the length of a YYYY-MM-DD day.
  for (std::string_view g : text::graphemes(dayISO)) {
    if (count++ == 10) break;
    head += g;
  }
  // Only pieces that parse wholly as integers are kept, so a piece like "3a" is dropped.
  std::vector<int> numbers;
  for (std::string_view piece : text::splitDroppingEmpty(head, "-")) {
    int n = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    if (ec == std::errc() && end == piece.data() + piece.size()) numbers.push_back(n);
  }
  // Anything other than three numbers with a month of 1 to 12 returns the stored text unchanged; a
  // month piece of 13 does so.
  if (numbers.size() != 3 || numbers[1] < 1 || numbers[1] > 12) return dayISO;
  const std::string label = WLClock::dayLabel(dayISO);
  std::vector<std::string_view> pieces;
  // The label is split on commas and each piece is trimmed before the weekday and month are
  // shortened.
  for (std::string_view p : text::splitDroppingEmpty(label, ",")) pieces.push_back(text::trimWhitespace(p));
  // This applies only when the label's second comma piece is exactly two words. The weekday and
  // month are cut to three graphemes each and the second word is kept whole. Any other shape
  // returns the full label.
  if (pieces.size() >= 2) {
    const auto words = text::splitDroppingEmpty(pieces[1], " ");
    if (words.size() == 2) {
      auto first3 = [](std::string_view s) {
        std::string out;
        std::size_t n = 0;
        for (std::string_view g : text::graphemes(s)) {
          if (n++ == 3) break;
          out += g;
        }
        return out;
      };
      return first3(pieces[0]) + ", " + first3(words[0]) + " " + std::string(words[1]);
    }
  }
  return label;
}

// Sorting happens here, so every snapshot built by either constructor is in start order.
UpNextSnapshot::UpNextSnapshot(Instant generatedAt_, std::string_view hourFormat_, std::vector<UpNextMoment> moments_)
    : generatedAt(generatedAt_), hourFormat(hourFormat_ == "24" ? "24" : "12"), moments(std::move(moments_)) {
  sortByStart(moments);
}

// The limit counts kept moments in glance order and is checked before a moment is read, so later
// moments are never looked at and a limit of 0 keeps none. Moments without a start are skipped,
// and moments no longer up at `now` do not count toward the limit.
UpNextSnapshot::UpNextSnapshot(const Glance& glance, std::string_view hourFormat_, Instant now, std::size_t limit) {
  std::vector<UpNextMoment> kept;
  for (const GlanceMoment& g : glance.moments) {
    if (kept.size() >= limit) break;
    if (!g.start) continue;
    UpNextMoment m{
        g.id,     g.tripUuid, g.tripName, g.kind, g.cleanTitle(), g.location, GlanceFormat::clock(g.startLocal),
        *g.start, g.end,      g.dayISO,   g.tz};
    if (isUp(m, now)) kept.push_back(std::move(m));
  }
  *this = UpNextSnapshot(now, hourFormat_, std::move(kept));
}

// One shared instance, created on first use, with the distant past as its time and no moments.
const UpNextSnapshot& UpNextSnapshot::empty() {
  static const UpNextSnapshot e(referenceTime::distantPast, "12", {});
  return e;
}

json::value UpNextSnapshot::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  o.emplace("generatedAt", instantValue(generatedAt, "generatedAt", sp));
  o.emplace("hourFormat", json::string(hourFormat, sp));
  try {
    o.emplace("moments", encodeValue(moments, sp));
  } catch (EncodeError& e) {
    e.prependKey("moments");
    throw;
  }
  return json::value(std::move(o));
}

// Moments gone since the snapshot was made are filtered out again here, and stored order is kept.
std::vector<UpNextMoment> UpNextSnapshot::upcoming(Instant now, std::size_t limit) const {
  std::vector<UpNextMoment> out;
  for (const UpNextMoment& m : moments) {
    if (out.size() >= limit) break;
    if (isUp(m, now)) out.push_back(m);
  }
  return out;
}

// The set removes duplicates and sorts. `now` is always included, while other instants count only
// when after `now` and no later than now + horizonSeconds.
std::vector<Instant> UpNextSnapshot::refreshDates(Instant now, double horizonSeconds,
                                                  const TimeZone& deviceZone) const {
  std::set<Instant> set{now};
  const Instant limit = shifted(now, horizonSeconds);
  auto add = [&](std::optional<Instant> t) {
    if (t && *t > now && *t <= limit) set.insert(*t);
  };
  for (const UpNextMoment& m : moments) {
    add(m.start);
    add(m.end);
    add(m.goneAt());
  }
  for (Instant boundary : GlanceFormat::dayBoundaries(now, limit, deviceZone)) add(boundary);
  return {set.begin(), set.end()};
}

std::optional<std::string> UpNextSnapshot::encoded() const { return encodeJsonOrNone(*this); }

std::optional<UpNextSnapshot> UpNextSnapshot::decoded(std::string_view bytes) {
  return decodeJsonOrNone<UpNextSnapshot>(bytes);
}

// With no shared folder the path stays empty, which turns load, save and clear into no-ops.
UpNextStore::UpNextStore(const std::optional<std::string>& group)
    : directory_(sharedSnapshotFolder(group).value_or(std::filesystem::path())) {}

std::optional<UpNextSnapshot> UpNextStore::load() const {
  if (directory_.empty()) return std::nullopt;
  auto bytes = AtomicFile::read(fileURL());
  if (!bytes) return std::nullopt;
  return UpNextSnapshot::decoded(*bytes);
}

// Encoding is tried before the folder is checked; either failure returns false.
bool UpNextStore::save(const UpNextSnapshot& snapshot) const {
  auto bytes = snapshot.encoded();
  if (!bytes || directory_.empty()) return false;
  return writeSnapshotFile(fileURL(), *bytes);
}

// With no folder there is nothing to remove.
void UpNextStore::clear() const {
  if (!directory_.empty()) AtomicFile::remove(fileURL());
}

}  // namespace wendlow

namespace wendlow {
// Snapshots compare but do not hash; their moments do both.
static_assert(std::equality_comparable<UpNextSnapshot> && !HashableRecord<UpNextSnapshot>);
// Checks at compile time that moments satisfy HashableRecord, matching the assertion above for
// snapshots.
static_assert(HashableRecord<UpNextMoment>);
WL_CODING_INSTANCE(UpNextSnapshot);

}  // namespace wendlow
