/*
 * Converts between instants, wire epoch numbers, calendar days and wall-clock readings, using the
 * date library's day arithmetic and its tz database. Civil days become day counts since 1970
 * (sysDays and civilDay), and the add, weekday and difference methods work on those counts. A
 * TimeZone holds a database zone pointer, with null meaning UTC; it turns an instant into a
 * reading by adding the offset in force, and a reading into an instant through the zone's
 * local-time lookup. FixedClock guards its instant and zone with one mutex.
 */
#include "WendlowKit/Clock/Clock.h"

#include <date/date.h>
#include <date/tz.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "WendlowKit/Platform/OutsideFile.h"

namespace wendlow {

namespace {

using std::chrono::seconds;

date::sys_days sysDays(const CivilDay& d) {
  return date::sys_days(date::year{d.year} / date::month{static_cast<unsigned>(d.month)} /
                        date::day{static_cast<unsigned>(d.day)});
}

CivilDay civilDay(date::sys_days days) {
  const date::year_month_day ymd(days);
  return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

// Flooring to whole days keeps times before 1970 on the earlier day: -1 s gives day -1
// (1969-12-31) with a remainder of 86399 s, which reads as 23:59:59.
CivilTime civilFromSeconds(seconds sinceEpoch) {
  const auto days = date::floor<date::days>(sinceEpoch);
  const auto rest = sinceEpoch - days;
  CivilTime t;
  t.date = civilDay(date::sys_days(days));
  t.hour = static_cast<int>(std::chrono::duration_cast<std::chrono::hours>(rest).count());
  t.minute = static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(rest).count() % 60);
  t.second = static_cast<int>(rest.count() % 60);
  return t;
}

seconds secondsFromCivil(const CivilTime& t) {
  return sysDays(t.date).time_since_epoch() + std::chrono::hours(t.hour) + std::chrono::minutes(t.minute) +
         seconds(t.second);
}

/// The zone name inside a path of the zone database ("/usr/share/zoneinfo/Europe/Paris" -> "Europe/Paris").
std::string zoneNameFromPath(std::string_view path) {
  // Only the last "zoneinfo/" counts, and a "posix/" or "right/" subtree is dropped, so
  // "/usr/share/zoneinfo/posix/Europe/Paris" gives "Europe/Paris". A path without the marker gives
  // an empty name, which named() rejects.
  constexpr std::string_view marker = "zoneinfo/";
  const auto at = path.rfind(marker);
  if (at == std::string_view::npos) return {};
  std::string_view name = path.substr(at + marker.size());
  for (std::string_view prefix : {"posix/", "right/"})
    if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
  return std::string(name);
}

// Text that is all blanks gives empty, and inner spaces are kept.
std::string trimmed(std::string s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

}  // namespace

namespace {

// Compares the count against the tick range divided by ticks-per-Unit before multiplying, so the
// product can never overflow. Counts past either end return Instant::max() or Instant::min().
template <class Unit>
Instant saturatingInstant(std::int64_t count) {
  using Tick = Instant::duration;
  constexpr std::int64_t perUnit = std::chrono::duration_cast<Tick>(Unit(1)).count();
  if (count > Tick::max().count() / perUnit) return Instant::max();
  if (count < Tick::min().count() / perUnit) return Instant::min();
  return Instant(Tick(count * perUnit));
}

/// Seconds since 1970 that an instant can hold, with a day of margin on each side.
bool representable(seconds s) {
  // The one-day margin leaves room for TimeZone::instant to subtract a zone offset from a wall
  // reading without leaving the instant's range.
  constexpr auto limit = std::chrono::duration_cast<seconds>(Instant::duration::max()) - date::days(1);
  return s < limit && s > -limit;
}

}  // namespace

Instant instantFromEpochSeconds(std::int64_t s) { return saturatingInstant<std::chrono::seconds>(s); }

Instant instantFromEpochMillis(std::int64_t ms) { return saturatingInstant<std::chrono::milliseconds>(ms); }

std::int64_t epochMillis(Instant t) {
  // floor rounds toward negative infinity, so one tick before 1970 gives -1, not 0.
  return std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

double epochSecondsDouble(Instant t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// ---------------------------------------------------------------------------------------------

bool CivilDay::isValid() const {
  // The range test comes first so that a negative month or day is never cast to a huge unsigned
  // value. ok() then rejects days past the month's end, such as February 29, 2023.
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  return date::year_month_day(date::year{year}, date::month{static_cast<unsigned>(month)},
                              date::day{static_cast<unsigned>(day)})
      .ok();
}

CivilDay CivilDay::addingDays(int days) const { return civilDay(sysDays(*this) + date::days{days}); }

CivilDay CivilDay::addingMonths(int months) const {
  // year_month arithmetic carries into the year (November + 3 is February of the next year). The
  // day is then clamped to that month's last day, so March 31 - 1 month is February 28 or 29.
  auto ym = date::year{year} / date::month{static_cast<unsigned>(month)} + date::months{months};
  const unsigned last =
      static_cast<unsigned>(date::year_month_day_last(ym.year(), date::month_day_last(ym.month())).day());
  const unsigned d = std::min(static_cast<unsigned>(day), last);
  return {static_cast<int>(ym.year()), static_cast<int>(static_cast<unsigned>(ym.month())), static_cast<int>(d)};
}

// c_encoding counts Sunday as 0, so adding 1 gives 1 = Sunday.
int CivilDay::weekday() const { return static_cast<int>(date::weekday(sysDays(*this)).c_encoding()) + 1; }

std::int64_t CivilDay::daysUntil(const CivilDay& other) const { return (sysDays(other) - sysDays(*this)).count(); }

std::string CivilDay::iso() const {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  return buf;
}

// ---------------------------------------------------------------------------------------------

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
  if (identifier.empty()) return std::nullopt;
  // locate_zone throws for an unknown name. Turning that into an absent result lets resolve go on
  // to its next source.
  try {
    return TimeZone(date::locate_zone(identifier));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

TimeZone TimeZone::resolve(const Sources& sources) {
  if (sources.tz && !sources.tz->empty()) {
    std::string name = *sources.tz;
    // A leading ':' (POSIX TZ ":Europe/Paris") is dropped, and an absolute path is cut down to the
    // zone name inside it. A value that still names no zone falls through to the link.
    if (name.front() == ':') name.erase(0, 1);
    if (!name.empty() && name.front() == '/') name = zoneNameFromPath(name);
    if (auto zone = named(name)) return *zone;
  }
  std::error_code ec;
  // The error_code overload lets a missing file, or a file that is not a link, fall through
  // instead of throwing.
  const auto target = std::filesystem::read_symlink(sources.localtimeLink, ec);
  if (!ec) {
    if (auto zone = named(zoneNameFromPath(target.string()))) return *zone;
  }
  // An unreadable file reads as empty, so getline fails and resolution ends at UTC.
  std::istringstream file(OutsideFile::read(sources.timezoneFile).value_or(""));
  std::string line;
  if (std::getline(file, line)) {
    if (auto zone = named(trimmed(line))) return *zone;
  }
  return utc();
}

TimeZone TimeZone::current() {
  Sources sources;
  // An unset TZ leaves tz absent; a set but empty TZ is passed over by resolve.
  if (const char* tz = std::getenv("TZ")) sources.tz = tz;
  return resolve(sources);
}

const std::string& TimeZone::identifier() const {
  static const std::string utcName = "UTC";
  return zone_ ? zone_->name() : utcName;
}

std::chrono::seconds TimeZone::offset(Instant t) const {
  if (!zone_) return seconds(0);
  return zone_->get_info(date::floor<seconds>(t)).offset;
}

CivilTime TimeZone::civil(Instant t) const {
  const auto s = date::floor<seconds>(t);
  // The offset is added before the split into day and time, so 23:30 UTC at +02:00 reads 01:30 on
  // the next day.
  return civilFromSeconds(s.time_since_epoch() + offset(t));
}

std::optional<Instant> TimeZone::instant(const CivilTime& local) const {
  // Years beyond ±30000 are refused before any arithmetic, keeping the seconds count far from
  // overflow; representable then checks the exact range.
  if (local.date.year < -30000 || local.date.year > 30000) return std::nullopt;
  const seconds wall = secondsFromCivil(local);
  if (!representable(wall)) return std::nullopt;
  if (!zone_) return Instant(wall);
  const date::local_seconds lt{wall};
  const date::local_info info = zone_->get_info(lt);
  switch (info.result) {
    case date::local_info::nonexistent:
      // A skipped reading, such as 02:30 when clocks jump from 02:00 to 03:00, maps to the start
      // of the later period, which is the instant of the jump.
      return Instant(info.second.begin.time_since_epoch());
    case date::local_info::ambiguous:
    case date::local_info::unique:
    default:
      // The offset used is first, the one in force before the change. For example, 01:30 with
      // offsets -04:00 then -05:00 gives 05:30 UTC, the earlier of 05:30 and 06:30.
      return Instant(wall - info.first.offset);
  }
}

// ---------------------------------------------------------------------------------------------

const SystemClock& SystemClock::shared() {
  // A function-local static is built once on first use, even when threads race to call this.
  static const SystemClock clock;
  return clock;
}

Instant FixedClock::now() const {
  // Each accessor takes the mutex, so one thread may set or advance the clock while another reads
  // it.
  std::lock_guard lock(mutex_);
  return now_;
}

TimeZone FixedClock::zone() const {
  std::lock_guard lock(mutex_);
  return zone_;
}

void FixedClock::set(Instant now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

void FixedClock::advance(std::chrono::system_clock::duration by) {
  std::lock_guard lock(mutex_);
  now_ += by;
}

void FixedClock::setZone(TimeZone zone) {
  std::lock_guard lock(mutex_);
  zone_ = zone;
}

}  // namespace wendlow
