#include "WendlowKit/Assistant/AssistTurn.h"

#include <cmath>

namespace wendlow {

namespace {

json::value normalised(const json::value& v) {
  switch (v.kind()) {
    case json::kind::int64:
      return json::value(static_cast<double>(v.get_int64()));
    case json::kind::uint64:
      return json::value(static_cast<double>(v.get_uint64()));
    case json::kind::array: {
      json::array out;
      out.reserve(v.get_array().size());
      for (const json::value& e : v.get_array()) out.push_back(normalised(e));
      return out;
    }
    case json::kind::object: {
      json::object out;
      out.reserve(v.get_object().size());
      for (const auto& kv : v.get_object()) out.emplace(kv.key(), normalised(kv.value()));
      return out;
    }
    default:
      // A deep copy into the default storage: decoding runs on a short-lived arena.
      return json::value(v, json::storage_ptr());
  }
}

// Whole numbers within the exact range of a double go out as integers ("2", not "2E0").
json::value written(const json::value& v, json::storage_ptr sp) {
  switch (v.kind()) {
    case json::kind::double_: {
      double d = v.get_double();
      constexpr double exact = 9007199254740992.0;  // 2^53
      if (std::trunc(d) == d && std::fabs(d) <= exact) return json::value(static_cast<std::int64_t>(d), sp);
      return coding::writeDouble(d, sp);
    }
    case json::kind::array: {
      json::array out(sp);
      out.reserve(v.get_array().size());
      for (const json::value& e : v.get_array()) out.push_back(written(e, sp));
      return out;
    }
    case json::kind::object: {
      json::object out(sp);
      out.reserve(v.get_object().size());
      for (const auto& kv : v.get_object()) out.emplace(kv.key(), written(kv.value(), sp));
      return out;
    }
    default:
      return json::value(v, sp);
  }
}

}  // namespace

JSONValue::JSONValue(const json::value& v) : value_(normalised(v)) {}

json::value JSONValue::toJson(json::storage_ptr sp) const { return written(value_, std::move(sp)); }

}  // namespace wendlow
