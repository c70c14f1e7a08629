#pragma once
// A single-pass typed decode on simdjson's On-Demand API, driven by the coding layer's field lists:
// each object's keys are matched to the field list once and every value is read straight from the
// bytes into its member. Records with a hand-written decoder (and coders of their own, such as
// enums) get a document of their subtree only, so every rule they apply stays theirs. A trial of
// the engine for the benchmarks: the app decodes through Json.h.

#include <simdjson.h>

#include <array>
#include <string>
#include <string_view>

#include "WendlowKit/Coding/Json.h"

namespace wendlow::stream {

namespace od = simdjson::ondemand;

inline void check(simdjson::error_code e) {
  if (e) throw DecodeError(std::string("malformed JSON (") + simdjson::error_message(e) + ")");
}

inline const char* kindName(od::json_type t) {
  switch (t) {
    case od::json_type::null:
      return "null";
    case od::json_type::boolean:
      return "a Boolean";
    case od::json_type::number:
      return "a number";
    case od::json_type::string:
      return "a string";
    case od::json_type::array:
      return "an array";
    case od::json_type::object:
      return "an object";
  }
  return "an unknown value";
}

inline od::json_type typeOf(od::value& v) {
  od::json_type t;
  check(v.type().get(t));
  return t;
}

[[noreturn]] inline void wrongType(const char* expected, od::value& v) {
  coding::fail(std::string("expected ") + expected + ", found " + kindName(typeOf(v)));
}

/// A document of the value, as parseJson would build it (last duplicate key wins).
inline json::value toDocument(od::value v, json::storage_ptr sp) {
  switch (typeOf(v)) {
    case od::json_type::object: {
      json::object o(sp);
      for (auto field : v.get_object()) {
        std::string_view key;
        check(field.unescaped_key().get(key));
        o.insert_or_assign(key, toDocument(field.value(), sp));
      }
      return json::value(std::move(o));
    }
    case od::json_type::array: {
      json::array a(sp);
      for (auto element : v.get_array()) a.push_back(toDocument(element.value(), sp));
      return json::value(std::move(a));
    }
    case od::json_type::string: {
      std::string_view s;
      check(v.get_string().get(s));
      return json::value(json::string(s, sp));
    }
    case od::json_type::number: {
      od::number_type nt;
      check(v.get_number_type().get(nt));
      if (nt == od::number_type::signed_integer) return json::value(std::int64_t(v.get_int64()), sp);
      if (nt == od::number_type::unsigned_integer) return json::value(std::uint64_t(v.get_uint64()), sp);
      return json::value(double(v.get_double()), sp);
    }
    case od::json_type::boolean:
      return json::value(bool(v.get_bool()), sp);
    case od::json_type::null:
      return json::value(nullptr, sp);
  }
  return json::value(sp);
}

template <class T, class = void>
struct Reader {
  // Any coder of its own: decode a document of the subtree.
  static void read(od::value v, T& out) {
    json::monotonic_resource mr;
    out = Coder<T>::decode(toDocument(v, &mr));
  }
};

template <>
struct Reader<std::string> {
  static void read(od::value v, std::string& out) {
    std::string_view s;
    if (v.get_string().get(s)) wrongType("a string", v);
    out.assign(s);
  }
};
template <>
struct Reader<bool> {
  static void read(od::value v, bool& out) {
    if (v.get_bool().get(out)) wrongType("a Boolean", v);
  }
};
template <>
struct Reader<std::int64_t> {
  static void read(od::value v, std::int64_t& out) {
    od::number_type nt;
    if (typeOf(v) != od::json_type::number) wrongType("an integer", v);
    check(v.get_number_type().get(nt));
    if (nt == od::number_type::signed_integer) {
      out = v.get_int64();
    } else if (nt == od::number_type::unsigned_integer) {
      std::uint64_t u = v.get_uint64();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        coding::fail("integer out of range");
      out = static_cast<std::int64_t>(u);
    } else {
      double d = v.get_double();
      constexpr double limit = 9223372036854775808.0;
      if (!std::isfinite(d)) coding::fail("non-finite number");
      if (d != std::trunc(d)) coding::fail("expected an integer, found a fraction");
      if (d < -limit || d >= limit) coding::fail("integer out of range");
      out = static_cast<std::int64_t>(d);
    }
  }
};
template <>
struct Reader<double> {
  static void read(od::value v, double& out) {
    if (typeOf(v) != od::json_type::number || v.get_double().get(out)) wrongType("a number", v);
    if (!std::isfinite(out)) coding::fail("non-finite number");
  }
};
template <>
struct Reader<json::value> {
  static void read(od::value v, json::value& out) { out = toDocument(v, {}); }
};

template <class E>
struct Reader<std::vector<E>> {
  static void read(od::value v, std::vector<E>& out) {
    od::array a;
    if (v.get_array().get(a)) wrongType("an array", v);
    out.clear();
    std::size_t count = 0;
    check(a.count_elements().get(count));  // a walk of the structural index, not of the bytes
    out.reserve(count);
    std::size_t i = 0;
    for (auto element : a) {
      try {
        Reader<E>::read(element.value(), out.emplace_back());
      } catch (DecodeError& err) {
        err.prependIndex(i);
        throw;
      }
      ++i;
    }
  }
  static void readLossy(od::value v, std::vector<E>& out) {
    od::array a;
    if (v.get_array().get(a)) wrongType("an array", v);
    out.clear();
    std::size_t count = 0;
    check(a.count_elements().get(count));  // a walk of the structural index, not of the bytes
    out.reserve(count);
    for (auto element : a) {
      E e{};
      try {
        Reader<E>::read(element.value(), e);
      } catch (const DecodeError&) {
        continue;
      }
      out.push_back(std::move(e));
    }
  }
};

template <class T, class F>
void readField(od::value v, bool isNull, T& record, const F& f) {
  using M = typename F::Member;
  constexpr Term term = F::term;
  if constexpr (term == Term::required) {
    if (isNull) coding::fail("null in a required field");
    Reader<M>::read(v, record.*(f.member));
  } else if constexpr (term == Term::defaulted) {
    if (!isNull) Reader<M>::read(v, record.*(f.member));
  } else if constexpr (term == Term::kept) {
    if (!isNull) {
      M m{};
      try {
        Reader<M>::read(v, m);
        record.*(f.member) = std::move(m);
      } catch (const DecodeError&) {
      }
    }
  } else if constexpr (term == Term::optional) {
    if (isNull)
      record.*(f.member) = std::nullopt;
    else
      Reader<typename IsOptional<M>::Inner>::read(v, (record.*(f.member)).emplace());
  } else if constexpr (term == Term::lenient) {
    record.*(f.member) = std::nullopt;
    if (!isNull) {
      typename IsOptional<M>::Inner m{};
      try {
        Reader<typename IsOptional<M>::Inner>::read(v, m);
        record.*(f.member) = std::move(m);
      } catch (const DecodeError&) {
      }
    }
  } else if constexpr (term == Term::lossy) {
    if constexpr (IsOptional<M>::value) {
      if (!isNull) Reader<typename IsOptional<M>::Inner>::readLossy(v, (record.*(f.member)).emplace());
    } else {
      if (!isNull) Reader<M>::readLossy(v, record.*(f.member));
    }
  }
}

/// Records with a field list and no hand-written decoder: one pass over the object's keys.
template <class T>
struct Reader<T, std::enable_if_t<WireRecord<T> && !CustomDecoded<T>>> {
  using Keys = coding::WireKeys<T>;
  static constexpr std::size_t n = Keys::count;

  static void read(od::value v, T& record) {
    od::object o;
    if (v.get_object().get(o)) wrongType("an object", v);
    // A field's last occurrence decides, as in a document: an earlier failure is forgotten when a
    // later value of the same key decodes.
    std::array<bool, n> seen{};
    std::array<std::optional<DecodeError>, n> failed;
    std::size_t next = 0;
    for (auto field : o) {
      std::string_view key;
      check(field.unescaped_key().get(key));
      std::size_t i = next;
      bool matched = false;
      for (std::size_t step = 0; step < n; ++step) {
        if (Keys::coded[i] && Keys::keys[i] == key) {
          matched = true;
          break;
        }
        i = i + 1 == n ? 0 : i + 1;
      }
      if (!matched) continue;
      next = i + 1 == n ? 0 : i + 1;
      seen[i] = true;
      failed[i].reset();
      od::value value = field.value();
      bool isNull = false;
      check(value.is_null().get(isNull));
      try {
        dispatch(i, value, isNull, record, std::make_index_sequence<n>{});
      } catch (DecodeError& err) {
        failed[i] = std::move(err);
      }
    }
    // Reported in field order, as the document decode reports them.
    [&]<std::size_t... I>(std::index_sequence<I...>) { (finish<I>(seen[I], failed[I]), ...); }
    (std::make_index_sequence<n>{});
  }

 private:
  template <std::size_t... I>
  static void dispatch(std::size_t i, od::value& value, bool isNull, T& record, std::index_sequence<I...>) {
    ((i == I ? (readField(value, isNull, record, std::get<I>(T::wire)), 0) : 0), ...);
  }
  template <std::size_t I>
  static void finish(bool seen, std::optional<DecodeError>& failed) {
    const auto& f = std::get<I>(T::wire);
    if constexpr (std::decay_t<decltype(f)>::term == Term::required) {
      if (!seen) {
        DecodeError err("missing required key");
        err.prependKey(f.key);
        throw err;
      }
    }
    if (failed) {
      failed->prependKey(f.key);
      throw *failed;
    }
  }
};

/// Decodes a whole document. The input is copied once into a padded buffer.
template <class T>
T decode(std::string_view text) {
  simdjson::padded_string padded(text);
  od::parser parser;
  od::document doc;
  check(parser.iterate(padded).get(doc));
  od::value root;
  check(doc.get_value().get(root));
  T out{};
  Reader<T>::read(root, out);
  // Not checked in this trial: text after the root value, and the syntax of values it skips.
  return out;
}

}  // namespace wendlow::stream
