#include "WendlowKit/AppSupport/LaunchSnapshot.h"

#include "WendlowKit/AppSupport/LaunchCache.h"

namespace wendlow {
namespace {

Instant readDate(const json::value& v) {
  auto t = IsoDate::parse(coding::readString(v));
  if (!t) coding::fail("not an internet date-time in UTC with whole seconds");
  return *t;
}

template <class T, class Read>
void readOptional(const json::object& o, std::string_view key, std::optional<T>& out, Read read) {
  const json::value* v = coding::present(o, key);
  if (!v) return;
  try {
    out = read(*v);
  } catch (DecodeError& e) {
    e.prependKey(key);
    throw;
  }
}

template <class T>
T readRequired(const json::object& o, std::string_view key, T (*read)(const json::value&)) {
  const json::value* v = coding::present(o, key);
  try {
    if (!v) coding::fail("missing required key");
    return read(*v);
  } catch (DecodeError& e) {
    e.prependKey(key);
    throw;
  }
}

}  // namespace

LaunchSnapshot LaunchSnapshot::fromJson(const json::value& v) {
  const json::object& o = coding::asObject(v);
  LaunchSnapshot s;
  s.account = readRequired<std::string>(o, "account", &coding::readString);
  s.savedAt = readRequired<Instant>(o, "savedAt", &readDate);
  s.todoBadge = readRequired<std::int64_t>(o, "todoBadge", &coding::readInt);
  readOptional(o, "trips", s.trips, [](const json::value& x) { return decodeValue<TripsResponse>(x); });
  readOptional(o, "today", s.today, [](const json::value& x) { return decodeValue<TodayResponse>(x); });
  readOptional(o, "hub", s.hub, [](const json::value& x) { return decodeValue<TodayHubFeed>(x); });
  readOptional(o, "me", s.me, [](const json::value& x) { return decodeValue<Me>(x); });
  readOptional(o, "workspace", s.workspace, [](const json::value& x) { return decodeValue<WorkspaceResponse>(x); });
  readOptional(o, "viewPrefs", s.viewPrefs, [](const json::value& x) { return decodeValue<ViewPrefs>(x); });
  readOptional(o, "details", s.details,
               [](const json::value& x) { return decodeValue<std::map<std::string, Trip>>(x); });
  readOptional(o, "detailsSavedAt", s.detailsSavedAt, [](const json::value& x) {
    std::map<std::string, Instant> out;
    for (const auto& kv : coding::asObject(x)) {
      try {
        out.emplace(std::string(kv.key()), readDate(kv.value()));
      } catch (DecodeError& e) {
        e.prependKey(kv.key());
        throw;
      }
    }
    return out;
  });
  readOptional(o, "todo", s.todo, [](const json::value& x) { return decodeValue<WLTodoBoard>(x); });
  readOptional(o, "todoSavedAt", s.todoSavedAt, &readDate);
  return s;
}

json::value LaunchSnapshot::toJson(json::storage_ptr sp) const {
  json::object o(sp);
  o["account"] = json::string(account, sp);
  o["savedAt"] = json::string(IsoDate::format(savedAt), sp);
  if (trips) o["trips"] = encodeValue(*trips, sp);
  if (today) o["today"] = encodeValue(*today, sp);
  if (hub) o["hub"] = encodeValue(*hub, sp);
  if (me) o["me"] = encodeValue(*me, sp);
  if (workspace) o["workspace"] = encodeValue(*workspace, sp);
  if (viewPrefs) o["viewPrefs"] = encodeValue(*viewPrefs, sp);
  o["todoBadge"] = todoBadge;
  if (details) o["details"] = encodeValue(*details, sp);
  if (detailsSavedAt) {
    json::object dates(sp);
    for (const auto& [id, t] : *detailsSavedAt) dates[id] = json::string(IsoDate::format(t), sp);
    o["detailsSavedAt"] = std::move(dates);
  }
  if (todo) o["todo"] = encodeValue(*todo, sp);
  if (todoSavedAt) o["todoSavedAt"] = json::string(IsoDate::format(*todoSavedAt), sp);
  return json::value(std::move(o));
}

std::optional<LaunchSnapshot> LaunchSnapshot::decode(std::string_view bytes) {
  try {
    return decodeJson<LaunchSnapshot>(bytes);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

std::optional<LaunchSnapshot> LaunchSnapshot::load(const std::string& account) {
  if (account.empty()) return std::nullopt;
  auto bytes = LaunchCache::read();
  if (!bytes) return std::nullopt;
  auto snapshot = decode(*bytes);
  if (!snapshot || snapshot->account != account) return std::nullopt;
  return snapshot;
}

void LaunchSnapshot::save(LaunchSnapshot snapshot) {
  LaunchCache::save([snapshot = std::move(snapshot)]() -> std::optional<std::string> {
    try {
      return encodeJson(snapshot);
    } catch (const EncodeError&) {
      return std::nullopt;
    }
  });
}

}  // namespace wendlow
