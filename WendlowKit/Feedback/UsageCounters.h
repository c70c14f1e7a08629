#pragma once
// Local usage counts kept in a defaults store, and the body of an analytics event that reports
// them. This app only counts and shows the counts; nothing here sends anything.
//
// Keys: "usage.since" (the first count's time, written once), "usage.count.<raw value>" (how often
// the counter was bumped) and "usage.sent.<raw value>" (how much of that count has been reported).
// A bump reads and then writes, with no lock of its own: two bumps of one counter at the same
// moment on two threads can count once.

#include <boost/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WendlowKit/Clock/IsoDate.h"
#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Platform/DefaultsStore.h"

namespace wendlow {

enum class UsageCounter {
  appOpened,
  tripOpened,
  todayOpened,
  assistantAsked,
  signinShown,
  signinCodeSent,
  signinCodeRejected,
  signinNotLinked,
  signinCompleted,
  signinGoogleStarted,
  signinHalvornStarted,
  signinPasskeyStarted,
};

/// The counters' wire texts ("usage.count." + text in the defaults, keys of the usage event); every
/// counter in case order is `enumCases<UsageCounter>()`.
constexpr EnumTable<UsageCounter, 12> wireTexts(UsageCounter) {
  return {{{{UsageCounter::appOpened, "app_opened"},
            {UsageCounter::tripOpened, "trip_opened"},
            {UsageCounter::todayOpened, "today_opened"},
            {UsageCounter::assistantAsked, "assistant_asked"},
            {UsageCounter::signinShown, "signin_shown"},
            {UsageCounter::signinCodeSent, "signin_code_sent"},
            {UsageCounter::signinCodeRejected, "signin_code_rejected"},
            {UsageCounter::signinNotLinked, "signin_not_linked"},
            {UsageCounter::signinCompleted, "signin_completed"},
            {UsageCounter::signinGoogleStarted, "signin_google_started"},
            {UsageCounter::signinHalvornStarted, "signin_halvorn_started"},
            {UsageCounter::signinPasskeyStarted, "signin_passkey_started"}}},
          "usage counter"};
}

/// The counter's label in the settings window.
std::string_view label(UsageCounter counter);
/// True for the sign-in counters (raw values beginning with "signin_").
bool isSignIn(UsageCounter counter);

using UsageCounts = std::vector<std::pair<UsageCounter, std::int64_t>>;

class UsageCounters {
 public:
  explicit UsageCounters(DefaultsStore& defaults) : defaults_(&defaults) {}
  /// Counting in the app's standard defaults.
  static UsageCounters standardDefaults() { return UsageCounters(DefaultsStore::standard()); }

  /// Counts one occurrence; sets "usage.since" to `now` when the store holds nothing under it.
  void bump(UsageCounter counter, Instant now) const;
  std::int64_t count(UsageCounter counter) const;
  /// The time under "usage.since"; none when missing or not a time.
  std::optional<Instant> since() const;
  /// The twelve counters with their counts, in case order.
  UsageCounts allCounts() const;
  /// {"<raw value>": count, ...} for every counter, plus "since" when a start time is kept.
  boost::json::object snapshot() const;
  /// Forgets every count, report mark and the start time.
  void reset() const;
  /// What is not reported yet, per counter with a delta above 0, in case order. A count below its
  /// report mark (the counts were reset) is pending as a whole.
  UsageCounts pendingDeltas() const;
  /// Advances the report marks by the deltas a report carried; a mark never passes its count.
  void markSent(const UsageCounts& deltas) const;

  DefaultsStore& defaults() const { return *defaults_; }

 private:
  std::int64_t sentMark(UsageCounter counter) const;
  DefaultsStore* defaults_;
};

struct UsageReport {
  static constexpr std::string_view eventName = "usage_counts";
  /// The six fixed property keys and the twelve raw values.
  static const std::set<std::string>& propertyKeys();
  /// The event's JSON bytes with sorted keys; none when it cannot be encoded.
  static std::optional<std::string> payload(std::string_view apiKey, std::string_view distinctId,
                                            const UsageCounts& counts, std::string_view environment,
                                            std::string_view platform, std::string_view appVersion, Instant now);
};

}  // namespace wendlow
