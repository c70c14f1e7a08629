/*
 * Compares and writes the JSON held by JSONValue. sameValue walks arrays by index and objects by
 * key, and hands pairs of numbers to sameNumber. sameNumber compares across int64, uint64 and
 * double without rounding integers. toJson rebuilds the value through written, which writes whole
 * doubles as integers and copies everything else into the given storage.
 */
#include "WendlowKit/Assistant/AssistTurn.h"

#include <cmath>
#include <cstdint>

namespace wendlow {

namespace {

// Booleans are not numbers here, so true never equals 1.
bool isNumber(const json::value& v) { return v.is_int64() || v.is_uint64() || v.is_double(); }

// Compares two JSON numbers by value without rounding an integer through a double.
bool sameNumber(const json::value& a, const json::value& b) {
  if (a.is_double() || b.is_double()) {
    if (a.is_double() && b.is_double()) return a.get_double() == b.get_double();
    const json::value& d = a.is_double() ? a : b;
    const json::value& i = a.is_double() ? b : a;
    double x = d.get_double();
    // Example: 2.5 can never equal an integer.
    if (std::trunc(x) != x) return false;
    // Only doubles inside the signed 64-bit range can equal an integer; compare in the integer domain.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
      auto xi = static_cast<std::int64_t>(x);
      // Example: 2.0 against the int 2 casts to 2 and matches; -1.0 against a uint64 fails the xi
      // >= 0 check.
      return i.is_int64() ? i.get_int64() == xi : (xi >= 0 && i.get_uint64() == static_cast<std::uint64_t>(xi));
    }
    // Between 2^63 and 2^64 only a uint64 can match, for example 2^63 as a double against the
    // uint64 9223372036854775808.
    if (x >= 9223372036854775808.0 && x < 18446744073709551616.0 && i.is_uint64())
      return i.get_uint64() == static_cast<std::uint64_t>(x);
    return false;
  }
  if (a.is_int64() && b.is_int64()) return a.get_int64() == b.get_int64();
  if (a.is_uint64() && b.is_uint64()) return a.get_uint64() == b.get_uint64();
  // Mixed integer kinds: the int64 side must be non-negative before it is compared as a uint64.
  const json::value& s = a.is_int64() ? a : b;
  const json::value& u = a.is_int64() ? b : a;
  return s.get_int64() >= 0 && static_cast<std::uint64_t>(s.get_int64()) == u.get_uint64();
}

// Whole numbers within the exact range of a double go out as integers ("2", not "2E0").
json::value written(const json::value& v, json::storage_ptr sp) {
  switch (v.kind()) {
    case json::kind::double_: {
      double d = v.get_double();
      constexpr double exact = 9007199254740992.0;  // 2^53
      // Example: 2.0 is written as 2 and -0.0 as 0, while 2.5 goes through coding::writeDouble.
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

// A deep copy into the default storage: decoding runs on a short-lived arena.
JSONValue::JSONValue(const json::value& v) : value_(v, json::storage_ptr()) {}

bool JSONValue::sameValue(const json::value& a, const json::value& b) {
  if (isNumber(a) && isNumber(b)) return sameNumber(a, b);
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case json::kind::array: {
      const auto& x = a.get_array();
      const auto& y = b.get_array();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!sameValue(x[i], y[i])) return false;
      return true;
    }
    case json::kind::object: {
      const auto& x = a.get_object();
      const auto& y = b.get_object();
      if (x.size() != y.size()) return false;
      // With equal sizes, finding every key of x in y with an equal value proves the key sets are
      // the same, whatever their order.
      for (const auto& kv : x) {
        const json::value* other = y.if_contains(kv.key());
        if (!other || !sameValue(kv.value(), *other)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

json::value JSONValue::toJson(json::storage_ptr sp) const { return written(value_, std::move(sp)); }

WL_CODING_INSTANCE(AssistTurn);

}  // namespace wendlow
