#pragma once
// The injected clock and zone. Kit code never reads the machine's time or zone directly: callers
// pass a `Clock` (the system one in the app, a `FixedClock` in tests) or an instant and a `TimeZone`.
//
// Zones come from the system tz database. Local times that a change of offset skips resolve to the
// instant of that change; local times that occur twice resolve to the earlier of the two.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "WendlowKit/Clock/Instant.h"

namespace date {
class time_zone;
}

namespace wendlow {

/// Instants from and to the wire's epoch forms. An instant holds about 1678 to 2262; epochs
/// beyond that saturate at `Instant::min()` or `Instant::max()`.
Instant instantFromEpochSeconds(std::int64_t seconds);
Instant instantFromEpochMillis(std::int64_t millis);
/// Whole milliseconds since 1970, rounded towards negative infinity.
std::int64_t epochMillis(Instant t);
/// Seconds since 1970 as a fraction (no rounding).
double epochSecondsDouble(Instant t);

/// A calendar day in the proleptic Gregorian calendar.
struct CivilDay {
  int year = 0;
  int month = 0;  // 1...12
  int day = 0;    // 1...31
  friend bool operator==(const CivilDay&, const CivilDay&) = default;
  friend auto operator<=>(const CivilDay&, const CivilDay&) = default;

  bool isValid() const;
  /// The day `days` calendar days later (earlier when negative). Needs a valid day.
  CivilDay addingDays(int days) const;
  /// The same day `months` later, held within the target month (January 31 + 1 month is the last of February).
  CivilDay addingMonths(int months) const;
  /// 1 = Sunday ... 7 = Saturday. Needs a valid day.
  int weekday() const;
  /// Whole days from this day to `other` (negative when `other` is earlier).
  std::int64_t daysUntil(const CivilDay& other) const;
  /// "%04d-%02d-%02d".
  std::string iso() const;
};

/// A wall-clock reading: a day and a time of day, without a zone.
struct CivilTime {
  CivilDay date;
  int hour = 0;    // 0...23
  int minute = 0;  // 0...59
  int second = 0;  // 0...59
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
  int weekday() const { return date.weekday(); }
};

/// A zone of the system tz database (or UTC). Cheap to copy; valid for the life of the process.
class TimeZone {
 public:
  /// UTC.
  TimeZone() = default;
  static TimeZone utc() { return {}; }
  /// The zone with that IANA identifier ("Europe/Lisbon", "UTC"), or none when the database has no such zone.
  static std::optional<TimeZone> named(std::string_view identifier);

  /// Where the machine's zone setting is read from; tests pass their own.
  struct Sources {
    std::optional<std::string> tz;  // the TZ variable, when set
    std::string localtimeLink = "/etc/localtime";
    std::string timezoneFile = "/etc/timezone";
  };
  /// The machine's current zone: TZ, else the /etc/localtime link, else /etc/timezone, else UTC.
  /// An entry that names no known zone is passed over.
  static TimeZone current();
  static TimeZone resolve(const Sources& sources);

  /// The IANA identifier ("UTC" for the default zone).
  const std::string& identifier() const;
  /// The offset from UTC in force at `t`.
  std::chrono::seconds offset(Instant t) const;
  /// The wall-clock reading of `t` in this zone.
  CivilTime civil(Instant t) const;
  /// The calendar day of `t` in this zone.
  CivilDay day(Instant t) const { return civil(t).date; }
  /// The instant at which the wall clock of this zone reads `local`. A skipped reading gives the
  /// instant of the change; a repeated one gives the earlier instant. None when the reading lies
  /// outside what an instant can hold.
  std::optional<Instant> instant(const CivilTime& local) const;
  /// The first instant of `day` in this zone.
  std::optional<Instant> startOfDay(const CivilDay& day) const { return instant(CivilTime{day, 0, 0, 0}); }

  friend bool operator==(const TimeZone& a, const TimeZone& b) { return a.zone_ == b.zone_; }

 private:
  explicit TimeZone(const date::time_zone* zone) : zone_(zone) {}
  const date::time_zone* zone_ = nullptr;  // nullptr: UTC
};

/// The injected source of "now" and of the reader's zone.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  virtual TimeZone zone() const = 0;
};

/// The machine's clock and its current zone (read afresh on every call, so a zone change applies at once).
class SystemClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::system_clock::now(); }
  TimeZone zone() const override { return TimeZone::current(); }
  static const SystemClock& shared();
};

/// A clock that shows a set instant and zone until told otherwise (tests).
class FixedClock final : public Clock {
 public:
  explicit FixedClock(Instant now, TimeZone zone = {}) : now_(now), zone_(zone) {}
  Instant now() const override;
  TimeZone zone() const override;
  void set(Instant now);
  void advance(std::chrono::system_clock::duration by);
  void setZone(TimeZone zone);

 private:
  mutable std::mutex mutex_;
  Instant now_;
  TimeZone zone_;
};

}  // namespace wendlow
