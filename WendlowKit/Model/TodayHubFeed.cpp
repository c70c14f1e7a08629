#include "WendlowKit/Model/TodayHubFeed.h"

namespace wendlow {

namespace {

/// The value under `key` decoded as T, or `fallback` when it is absent, null or does not decode.
template <class T>
T tolerant(const json::object& o, std::string_view key, T fallback) {
  const json::value* v = coding::present(o, key);
  if (!v) return fallback;
  try {
    return Coder<T>::decode(*v);
  } catch (const DecodeError&) {
    return fallback;
  }
}

/// The list under `key`, or empty when it is absent, not a list, or any element fails.
template <class T>
std::vector<T> wholeList(const json::object& o, std::string_view key) {
  const json::value* v = coding::present(o, key);
  if (!v) return {};
  try {
    return Coder<std::vector<T>>::decode(*v);
  } catch (const DecodeError&) {
    return {};
  }
}

std::string required(const json::object& o, std::string_view key) {
  try {
    const json::value* v = coding::present(o, key);
    if (!v) coding::fail(o.contains(key) ? "null in a required field" : "missing required key");
    return coding::readString(*v);
  } catch (DecodeError& err) {
    err.prependKey(key);
    throw;
  }
}

}  // namespace

TodayHubEntry TodayHubEntry::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  TodayHubEntry e;
  e.id = required(o, "id");
  e.kind = tolerant(o, "kind", TodayKind::other);
  e.severity = tolerant(o, "severity", TodaySeverity::info);
  e.title = required(o, "title");
  e.detail = tolerant<std::string>(o, "detail", {});
  e.reason = tolerant<std::string>(o, "reason", {});
  e.href = tolerant<std::string>(o, "href", {});
  e.cta = tolerant<std::string>(o, "cta", {});
  e.whenISO = tolerant<std::string>(o, "whenISO", {});
  e.daysOut = tolerant<std::int64_t>(o, "daysOut", 0);
  return e;
}

std::optional<std::string> TodayHubEntry::taskID() const {
  constexpr std::string_view prefix = "task:";
  if (kind != TodayKind::task || whenISO.empty() || !std::string_view(id).starts_with(prefix)) return std::nullopt;
  std::string rest = id.substr(prefix.size());
  if (rest.empty()) return std::nullopt;
  return rest;
}

TodayGap TodayGap::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  TodayGap g;
  g.source = tolerant(o, "source", TodayKind::other);
  g.note = tolerant<std::string>(o, "note", {});
  return g;
}

std::string TodayGap::id() const { return std::string(rawValue(source)) + note; }

TodayCounts TodayCounts::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  TodayCounts c;
  c.critical = tolerant<std::int64_t>(o, "critical", 0);
  c.warning = tolerant<std::int64_t>(o, "warning", 0);
  c.info = tolerant<std::int64_t>(o, "info", 0);
  c.total = tolerant<std::int64_t>(o, "total", 0);
  return c;
}

TodayHubFeed TodayHubFeed::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  TodayHubFeed f;
  f.entries = wholeList<TodayHubEntry>(o, "entries");
  f.counts = tolerant(o, "counts", TodayCounts{});
  f.gaps = wholeList<TodayGap>(o, "gaps");
  f.allClear = tolerant(o, "allClear", false);
  f.badge = tolerant<std::int64_t>(o, "badge", 0);
  return f;
}

std::vector<TodayHubEntry> TodayHubFeed::entriesWith(TodaySeverity severity) const {
  std::vector<TodayHubEntry> out;
  for (const auto& e : entries)
    if (e.severity == severity) out.push_back(e);
  return out;
}

}  // namespace wendlow
