#include "WendlowKit/AppSupport/LaunchSnapshot.h"

#include "WendlowKit/AppSupport/LaunchCache.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>

#include <functional>

namespace wendlow {
namespace {

// Builds the document's value, leaving out the members of the top-level object whose keys `keep`
// refuses. Left-out members are still checked as JSON but never built, so a large member costs
// only the scan.
class FilteringHandler {
 public:
  static constexpr std::size_t max_object_size = json::object::max_size();
  static constexpr std::size_t max_array_size = json::array::max_size();
  static constexpr std::size_t max_key_size = json::string::max_size();
  static constexpr std::size_t max_string_size = json::string::max_size();

  FilteringHandler(json::storage_ptr sp, std::function<bool(std::string_view)> keep) : keep_(std::move(keep)) {
    stack_.reset(std::move(sp));
  }
  json::value release() { return stack_.release(); }

  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }
  bool on_object_begin(boost::system::error_code&) { return open(); }
  bool on_object_end(std::size_t, boost::system::error_code&) {
    if (skipping()) return close();
    stack_.push_object(counts_.back());
    counts_.pop_back();
    return counted();
  }
  bool on_array_begin(boost::system::error_code&) { return open(); }
  bool on_array_end(std::size_t, boost::system::error_code&) {
    if (skipping()) return close();
    stack_.push_array(counts_.back());
    counts_.pop_back();
    return counted();
  }
  bool on_key_part(json::string_view part, std::size_t, boost::system::error_code&) {
    if (!skipping()) key_.append(part.data(), part.size());
    return true;
  }
  bool on_key(json::string_view part, std::size_t, boost::system::error_code&) {
    if (skipping()) return true;
    key_.append(part.data(), part.size());
    if (counts_.size() == 1 && !keep_(key_)) {
      skipNext_ = true;  // the member's value is left out
    } else {
      stack_.push_key(key_);
    }
    key_.clear();
    return true;
  }
  bool on_string_part(json::string_view part, std::size_t, boost::system::error_code&) {
    if (!skipping() && !skipNext_) stack_.push_chars(part);
    return true;
  }
  bool on_string(json::string_view part, std::size_t, boost::system::error_code&) {
    if (scalarSkipped()) return true;
    stack_.push_string(part);
    return counted();
  }
  bool on_number_part(json::string_view, boost::system::error_code&) { return true; }
  bool on_int64(std::int64_t v, json::string_view, boost::system::error_code&) {
    if (scalarSkipped()) return true;
    stack_.push_int64(v);
    return counted();
  }
  bool on_uint64(std::uint64_t v, json::string_view, boost::system::error_code&) {
    if (scalarSkipped()) return true;
    stack_.push_uint64(v);
    return counted();
  }
  bool on_double(double v, json::string_view, boost::system::error_code&) {
    if (scalarSkipped()) return true;
    stack_.push_double(v);
    return counted();
  }
  bool on_bool(bool v, boost::system::error_code&) {
    if (scalarSkipped()) return true;
    stack_.push_bool(v);
    return counted();
  }
  bool on_null(boost::system::error_code&) {
    if (scalarSkipped()) return true;
    stack_.push_null();
    return counted();
  }
  bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
  bool on_comment(json::string_view, boost::system::error_code&) { return true; }

 private:
  bool skipping() const { return skipDepth_ > 0; }
  bool open() {
    if (skipping() || skipNext_) {
      skipNext_ = false;
      ++skipDepth_;
      return true;
    }
    counts_.push_back(0);
    return true;
  }
  bool close() {
    --skipDepth_;  // a left-out member is not counted in its object
    return true;
  }
  bool scalarSkipped() {
    if (skipping()) return true;
    if (skipNext_) {
      skipNext_ = false;
      return true;
    }
    return false;
  }
  bool counted() {
    if (!counts_.empty()) ++counts_.back();
    return true;
  }

  json::value_stack stack_;
  std::function<bool(std::string_view)> keep_;
  std::vector<std::size_t> counts_;  // values kept so far in each open container
  std::string key_;
  std::size_t skipDepth_ = 0;
  bool skipNext_ = false;
};

json::value parseFiltered(std::string_view text, json::storage_ptr sp, std::function<bool(std::string_view)> keep) {
  json::basic_parser<FilteringHandler> parser(json::parse_options{}, std::move(sp), std::move(keep));
  boost::system::error_code ec;
  parser.write_some(false, text.data(), text.size(), ec);
  if (ec) throw DecodeError("malformed JSON (" + ec.message() + ")");
  return parser.handler().release();
}

bool isDetailsKey(std::string_view key) { return key == "details" || key == "detailsSavedAt"; }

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

std::optional<LaunchSnapshot> LaunchSnapshot::decodeWithoutDetails(std::string_view bytes) {
  try {
    json::monotonic_resource mr;
    return fromJson(parseFiltered(bytes, &mr, [](std::string_view key) { return !isDetailsKey(key); }));
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

std::optional<LaunchSnapshot::Details> LaunchSnapshot::decodeDetails(std::string_view bytes) {
  try {
    json::monotonic_resource mr;
    json::value v = parseFiltered(bytes, &mr, [](std::string_view key) { return isDetailsKey(key); });
    // The details alone, read by the same rules as the whole snapshot.
    json::object& o = v.as_object();
    o["account"] = "";
    o["savedAt"] = "1970-01-01T00:00:00Z";
    o["todoBadge"] = 0;
    LaunchSnapshot s = fromJson(v);
    return Details{std::move(s.details), std::move(s.detailsSavedAt)};
  } catch (const DecodeError&) {
    return std::nullopt;
  } catch (const std::exception&) {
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
