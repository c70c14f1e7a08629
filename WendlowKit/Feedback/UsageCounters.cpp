/*
 * Keeps usage counters in a key-value store reached through defaults_. Each counter's total and
 * the part already reported live under separate keys built from the counter's raw value, next to
 * the time of the first bump. A report reads pendingDeltas, sends them, then passes the same
 * deltas to markSent to advance the marks. UsageReport::payload turns counts into one event JSON
 * whose object keys are written in sorted order.
 */
#include "WendlowKit/Feedback/UsageCounters.h"

#include <algorithm>

namespace wendlow {

namespace {

constexpr EnumTable<UsageCounter, 12> labels{{{
    {UsageCounter::appOpened, "App opened"},
    {UsageCounter::tripOpened, "Trip pages opened"},
    {UsageCounter::todayOpened, "Today opened"},
    {UsageCounter::assistantAsked, "Questions to the assistant"},
    {UsageCounter::signinShown, "Sign-in screen shown"},
    {UsageCounter::signinCodeSent, "Sign-in codes sent"},
    {UsageCounter::signinCodeRejected, "Codes that did not work"},
    {UsageCounter::signinNotLinked, "Apple or Google sign-ins with no account yet"},
    {UsageCounter::signinCompleted, "Sign-ins completed"},
    {UsageCounter::signinGoogleStarted, "Google sign-ins started"},
    {UsageCounter::signinHalvornStarted, "Halvorn sign-ins started"},
    {UsageCounter::signinPasskeyStarted, "Passkey sign-ins started"},
}}};

constexpr std::string_view sinceKey = "usage.since";
std::string countKey(UsageCounter c) { return "usage.count." + std::string(rawValue(c)); }
std::string sentKey(UsageCounter c) { return "usage.sent." + std::string(rawValue(c)); }

/// JSON text with the keys of every object in sorted order.
void writeSorted(std::string& out, const boost::json::value& value) {
  // Only objects are rewritten; any other value, arrays included, is serialised as is, so objects
  // nested inside arrays keep their stored key order.
  if (!value.is_object()) {
    out += boost::json::serialize(value);
    return;
  }
  const boost::json::object& object = value.get_object();
  std::vector<std::string_view> keys;
  for (const auto& entry : object) keys.push_back(entry.key());
  // Keys sort by byte value, so the output text depends only on content and not on insertion
  // order.
  std::sort(keys.begin(), keys.end());
  out.push_back('{');
  bool first = true;
  for (std::string_view key : keys) {
    if (!first) out.push_back(',');
    first = false;
    out += boost::json::serialize(boost::json::value(boost::json::string(key)));
    out.push_back(':');
    writeSorted(out, *object.if_contains(key));
  }
  out.push_back('}');
}

}  // namespace

std::string_view label(UsageCounter counter) { return labels.text(counter); }

// A counter counts as a sign-in counter when its raw value begins with signin_; its label plays no
// part.
bool isSignIn(UsageCounter counter) { return rawValue(counter).starts_with("signin_"); }

void UsageCounters::bump(UsageCounter counter, Instant now) const {
  // The since time is written only at the first bump after a reset and is never moved later.
  if (!defaults_->contains(sinceKey)) defaults_->setString(sinceKey, IsoDate::format(now));
  defaults_->setInteger(countKey(counter), count(counter) + 1);
}

std::int64_t UsageCounters::count(UsageCounter counter) const {
  return defaults_->integer(countKey(counter)).value_or(0);
}

std::int64_t UsageCounters::sentMark(UsageCounter counter) const {
  return defaults_->integer(sentKey(counter)).value_or(0);
}

std::optional<Instant> UsageCounters::since() const {
  auto text = defaults_->string(sinceKey);
  if (!text) return std::nullopt;
  return IsoDate::parse(*text);
}

UsageCounts UsageCounters::allCounts() const {
  UsageCounts out;
  for (UsageCounter c : enumCases<UsageCounter>()) out.emplace_back(c, count(c));
  return out;
}

boost::json::object UsageCounters::snapshot() const {
  boost::json::object out;
  for (UsageCounter c : enumCases<UsageCounter>()) out[rawValue(c)] = count(c);
  if (auto start = since()) out["since"] = IsoDate::format(*start);
  return out;
}

// Totals, marks and the since time are all removed, so the next bump starts a new period and
// pendingDeltas reports from zero.
void UsageCounters::reset() const {
  for (UsageCounter c : enumCases<UsageCounter>()) {
    defaults_->remove(countKey(c));
    defaults_->remove(sentKey(c));
  }
  defaults_->remove(sinceKey);
}

UsageCounts UsageCounters::pendingDeltas() const {
  UsageCounts out;
  for (UsageCounter c : enumCases<UsageCounter>()) {
    std::int64_t counted = count(c);
    std::int64_t mark = sentMark(c);
    // When the mark exceeds the count, the whole count is taken as unsent: count 7 and mark 4 give
    // 3, count 2 and mark 5 give 2; zero deltas are left out.
    std::int64_t delta = counted >= mark ? counted - mark : counted;
    if (delta > 0) out.emplace_back(c, delta);
  }
  return out;
}

void UsageCounters::markSent(const UsageCounts& deltas) const {
  for (const auto& [c, delta] : deltas) {
    std::int64_t counted = count(c);
    std::int64_t mark = sentMark(c);
    // The new mark is the old one plus the delta, capped at the current count: count 9, mark 4 and
    // delta 3 set the mark to 7, leaving 2 pending for the next report.
    std::int64_t base = counted < mark ? 0 : mark;
    defaults_->setInteger(sentKey(c), std::min(base + delta, counted));
  }
}

const std::set<std::string>& UsageReport::propertyKeys() {
  // The fixed property names plus each counter's raw value, which is every key payload can put in
  // properties.
  static const std::set<std::string> keys = [] {
    std::set<std::string> k{"product",       "environment", "platform", "app_version", "$process_person_profile",
                            "$geoip_disable"};
    for (UsageCounter c : enumCases<UsageCounter>()) k.emplace(rawValue(c));
    return k;
  }();
  return keys;
}

std::optional<std::string> UsageReport::payload(std::string_view apiKey, std::string_view distinctId,
                                                const UsageCounts& counts, std::string_view environment,
                                                std::string_view platform, std::string_view appVersion, Instant now) {
  try {
    boost::json::object properties;
    properties["product"] = "wendlow";
    properties["environment"] = environment;
    properties["platform"] = platform;
    properties["app_version"] = appVersion;
    properties["$process_person_profile"] = false;
    properties["$geoip_disable"] = true;
    for (const auto& [c, n] : counts) properties[rawValue(c)] = n;
    boost::json::object event;
    event["api_key"] = apiKey;
    event["event"] = eventName;
    event["distinct_id"] = distinctId;
    event["timestamp"] = IsoDate::format(now);
    event["properties"] = std::move(properties);
    std::string out;
    writeSorted(out, event);
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace wendlow
