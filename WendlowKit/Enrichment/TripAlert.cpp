/*
 * Classifies trip alerts and fetches them. A kind is normalised to lower-case letters only, so
 * "Gate Change" and "gate_change" both become "gatechange", and is then matched against fixed word
 * sets. tone checks the update, urgent and resolved kinds in that order and only then looks at the
 * severity. badge maps the kind to a label, or falls back to Alert or Update through tone. The
 * alert list comes through the authorised GET with the trip as a query value.
 */
#include "WendlowKit/Enrichment/TripAlert.h"

#include <algorithm>
#include <unordered_set>

#include "WendlowKit/Coding/EnrichText.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Enrichment/AuthorizedGet.h"
#include "WendlowKit/Enrichment/Enrich.h"

namespace wendlow {
namespace {

using WordSet = std::unordered_set<std::string_view>;

const WordSet& updateKinds() {
  static const WordSet set{"gate", "gatechange", "terminal", "terminalchange", "baggage",  "baggageclaim", "belt",
                           "time", "timechange", "schedule", "equipment",      "aircraft", "seat",         "boarding"};
  return set;
}

const WordSet& urgentKinds() {
  static const WordSet set{"cancelled", "canceled", "cancellation", "delayed", "delay", "diverted", "diversion"};
  return set;
}

const WordSet& resolvedKinds() {
  static const WordSet set{"landed", "arrived", "departed", "ontime", "onschedule", "early", "reinstated", "resolved"};
  return set;
}

// Severity counts only when the kind is in none of the three sets. For example, kind "notice" with
// severity "High" gives urgent, and with "low" gives update.
constexpr std::array<std::string_view, 4> kUrgentSeverities{"critical", "severe", "high", "urgent"};

struct BadgeRow {
  std::initializer_list<std::string_view> kinds;
  std::string_view badge;
};

}  // namespace

std::string TripAlert::normalize(std::string_view s) {
  std::string lowered = text::lower(s);
  std::string out;
  out.reserve(lowered.size());
  for (std::string_view c : text::graphemes(lowered))
    if (enrichtext::isLetter(c)) out += c;
  return out;
}

std::string TripAlert::id() const {
  // For example, an absent objUuid with seq 3 gives "?-3-" followed by detectedAt.
  return (objUuid ? *objUuid : std::string("?")) + "-" + std::to_string(seq) + "-" + detectedAt;
}

TripAlert::Tone TripAlert::tone() const {
  std::string k = normalize(kind);
  if (updateKinds().count(k)) return Tone::update;
  if (urgentKinds().count(k)) return Tone::urgent;
  if (resolvedKinds().count(k)) return Tone::resolved;
  std::string s = normalize(severity);
  if (std::find(kUrgentSeverities.begin(), kUrgentSeverities.end(), s) != kUrgentSeverities.end()) {
    return Tone::urgent;
  }
  return Tone::update;
}

std::string_view TripAlert::badge() const {
  // A kind appears in at most one row, so the row order does not change the result. "equipment",
  // "aircraft" and "seat" have no row and fall through to tone, which gives them Update.
  static const BadgeRow rows[] = {
      {{"cancelled", "canceled", "cancellation"}, "Canceled"},
      {{"delayed", "delay"}, "Delayed"},
      {{"diverted", "diversion"}, "Diverted"},
      {{"gate", "gatechange"}, "Gate"},
      {{"terminal", "terminalchange"}, "Terminal"},
      {{"baggage", "baggageclaim", "belt"}, "Baggage"},
      {{"time", "timechange", "schedule"}, "New time"},
      {{"boarding"}, "Boarding"},
      {{"landed", "arrived"}, "Landed"},
      {{"departed"}, "Departed"},
      {{"ontime", "onschedule", "early", "reinstated", "resolved"}, "On time"},
  };
  std::string k = normalize(kind);
  for (const auto& row : rows)
    if (std::find(row.kinds.begin(), row.kinds.end(), k) != row.kinds.end()) return row.badge;
  return tone() == Tone::urgent ? "Alert" : "Update";
}

std::string TripAlert::line() const { return subtitle ? title + ": " + *subtitle : title; }

bool TripAlert::isRelevant(std::optional<double> endEpoch, std::chrono::system_clock::time_point now) {
  if (!endEpoch) return true;
  double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
  // endEpoch is in milliseconds. For example, an end of 1,000,000,000 ms gives a limit of
  // 1,000,000 s plus the 3600 s grace, that is 1,003,600 s.
  double limit = *endEpoch / 1000.0 + static_cast<double>(afterEndGrace.count());
  return nowSeconds <= limit;
}

std::string stayName(const TripItem& item) { return Enrich::stayTitle(item.title); }

namespace {
struct AlertsReply {
  std::vector<TripAlert> alerts;
  static constexpr auto wire = fields(req(&AlertsReply::alerts, "alerts"));
};
}  // namespace

std::vector<TripAlert> alerts(const WLClient& client, const std::string& trip, std::stop_token stop) {
  return getAuthorized<AlertsReply>(client, "me/alerts", {{"trip", trip}}, stop).alerts;
}

}  // namespace wendlow
