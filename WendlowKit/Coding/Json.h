#pragma once
// The coding layer: a record lists its wire fields once, in declaration order, and decoding,
// encoding, equality and hashing are generated from that list.
//
//   struct AccountEmail {
//     std::string email; bool verified{}; ...
//     static constexpr auto wire = fields(req(&AccountEmail::email, "email"), ...);
//     WL_EQUALITY(AccountEmail)
//     WL_HASHING(AccountEmail)
//   };
//
// Field terms:
//   req      missing key, null or wrong type fails the record
//   def      missing key or null keeps the member's initial value; a wrong type fails
//   keep     missing key, null or a value that does not decode keeps the member's initial value
//            (a nested record or array that fails part-way leaves nothing of itself behind)
//   opt      std::optional member: missing or null leaves it absent; a wrong type fails
//   lenient  std::optional member: missing, null or a value that does not decode leaves it absent
//   lossy    array member (or optional array): elements that do not decode are dropped;
//            missing or null gives the initial value (or absent); a non-array fails
//   salvage  as lossy, but a value that is not an array keeps the initial value instead of failing
//   local    not coded at all, but compared and hashed (a field kept on the device only)
//
// Two optional arguments after the key: a member of the same type the field takes when its key is
// missing or null (`def(&Room::who, "who", &Room::travelers)`), or a reader function used instead of
// the member's coder (`lenient(&Weather::code, "code", coding::readRoundedInt)`; a member type
// without a coder of its own, such as an instant in a file's own form, is read by its reader only).
// A record may also
// declare `void afterDecode()`, run once its fields have decoded (normalising steps). A record that
// declares `void placedAt(std::size_t)` learns, before its fields decode, its place in the array it
// is an element of (counting the elements before it that a lossy list dropped).
//
// A record with a hand-written decoder declares `static T fromJson(const json::value&)` and
// `json::value toJson(json::storage_ptr) const` instead of (or beside) `wire`; `wire` still drives
// equality and hashing when present. Such a decoder can read the listed fields with
// `coding::decodeFields(object, record)` and add only its own steps (normalising, fallbacks).
//
// A record that many units code, or that other records hold, declares `WL_CODING_EXTERN(T)` after
// its definition and `WL_CODING_INSTANCE(T)` in its own source file: its coding is then compiled once
// there, and every other unit calls that copy.
//
// Errors carry the field path and a reason, never the value: values can be tokens.

#include <boost/json.hpp>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace json = boost::json;

/// A value that could not be decoded: where (a path such as `trips[3].items[0].seq`) and why.
class DecodeError : public std::exception {
 public:
  explicit DecodeError(std::string reason, std::string path = {});
  const std::string& path() const noexcept { return path_; }
  const std::string& reason() const noexcept { return reason_; }
  const char* what() const noexcept override { return message_.c_str(); }
  void prependKey(std::string_view key);
  void prependIndex(std::size_t index);

 private:
  void rebuild();
  std::string reason_;
  std::string path_;
  std::string message_;
};

/// A value that cannot be written as JSON (a non-finite number).
class EncodeError : public std::exception {
 public:
  explicit EncodeError(std::string reason, std::string path = {});
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& path() const noexcept { return path_; }
  void prependKey(std::string_view key);

 private:
  std::string reason_;
  std::string path_;
  std::string message_;
};

// ---------------------------------------------------------------------------------------------
// Field terms

enum class Term { required, defaulted, kept, optional, lenient, lossy, salvaged, local };

template <class M>
struct FieldValue {
  using type = M;
};
template <class M>
struct FieldValue<std::optional<M>> {
  using type = M;
};

template <class T, class M, Term K>
struct Field {
  using Record = T;
  using Member = M;
  /// What the value under the key decodes to (the member, or what its optional holds).
  using Value = typename FieldValue<M>::type;
  static constexpr Term term = K;
  M T::*member;
  std::string_view key;
  /// The member whose value this one takes when its key is missing or null.
  M T::*orElse = nullptr;
  /// Reads the value instead of the member's coder.
  Value (*read)(const json::value&) = nullptr;
};

template <class T, class M>
constexpr auto req(M T::*m, std::string_view key) {
  return Field<T, M, Term::required>{m, key};
}
template <class T, class M>
constexpr auto req(M T::*m, std::string_view key, M T::*orElse) {
  return Field<T, M, Term::required>{m, key, orElse};
}
template <class T, class M>
constexpr auto req(M T::*m, std::string_view key, typename FieldValue<M>::type (*read)(const json::value&)) {
  return Field<T, M, Term::required>{m, key, nullptr, read};
}
template <class T, class M>
constexpr auto def(M T::*m, std::string_view key) {
  return Field<T, M, Term::defaulted>{m, key};
}
template <class T, class M>
constexpr auto def(M T::*m, std::string_view key, M T::*orElse) {
  return Field<T, M, Term::defaulted>{m, key, orElse};
}
template <class T, class M>
constexpr auto def(M T::*m, std::string_view key, typename FieldValue<M>::type (*read)(const json::value&)) {
  return Field<T, M, Term::defaulted>{m, key, nullptr, read};
}
template <class T, class M>
constexpr auto keep(M T::*m, std::string_view key) {
  return Field<T, M, Term::kept>{m, key};
}
template <class T, class M>
constexpr auto keep(M T::*m, std::string_view key, M T::*orElse) {
  return Field<T, M, Term::kept>{m, key, orElse};
}
template <class T, class M>
constexpr auto keep(M T::*m, std::string_view key, typename FieldValue<M>::type (*read)(const json::value&)) {
  return Field<T, M, Term::kept>{m, key, nullptr, read};
}
template <class T, class M>
constexpr auto opt(M T::*m, std::string_view key) {
  return Field<T, M, Term::optional>{m, key};
}
template <class T, class M>
constexpr auto opt(M T::*m, std::string_view key, M T::*orElse) {
  return Field<T, M, Term::optional>{m, key, orElse};
}
template <class T, class M>
constexpr auto opt(M T::*m, std::string_view key, typename FieldValue<M>::type (*read)(const json::value&)) {
  return Field<T, M, Term::optional>{m, key, nullptr, read};
}
template <class T, class M>
constexpr auto lenient(M T::*m, std::string_view key) {
  return Field<T, M, Term::lenient>{m, key};
}
template <class T, class M>
constexpr auto lenient(M T::*m, std::string_view key, M T::*orElse) {
  return Field<T, M, Term::lenient>{m, key, orElse};
}
template <class T, class M>
constexpr auto lenient(M T::*m, std::string_view key, typename FieldValue<M>::type (*read)(const json::value&)) {
  return Field<T, M, Term::lenient>{m, key, nullptr, read};
}
template <class T, class M>
constexpr auto lossy(M T::*m, std::string_view key) {
  return Field<T, M, Term::lossy>{m, key};
}
template <class T, class M>
constexpr auto salvage(M T::*m, std::string_view key) {
  return Field<T, M, Term::salvaged>{m, key};
}
template <class T, class M>
constexpr auto local(M T::*m) {
  return Field<T, M, Term::local>{m, {}};
}

/// One field of a record's field list, at its place in the list.
template <std::size_t I, class F>
struct FieldSlot {
  F field;
};
template <class Indices, class... F>
struct FieldListOf;
/// A record's field list, in declaration order. Not a std::tuple: every unit that includes a
/// record's header builds its list, and the standard tuple's constructors cost that unit several
/// times more to compile than these plain slots.
template <std::size_t... I, class... F>
struct FieldListOf<std::index_sequence<I...>, F...> : FieldSlot<I, F>... {
  static constexpr std::size_t size = sizeof...(F);
  constexpr explicit FieldListOf(F... f) : FieldSlot<I, F>{f}... {}
};
template <class... F>
using FieldList = FieldListOf<std::index_sequence_for<F...>, F...>;

template <class... F>
constexpr auto fields(F... f) {
  return FieldList<F...>{f...};
}

namespace coding {
/// The field at place I of a field list.
template <std::size_t I, class F>
constexpr const F& fieldAt(const FieldSlot<I, F>& slot) {
  return slot.field;
}
/// Calls fn with every field of a list, in order.
template <class Fn, std::size_t... I, class... F>
constexpr decltype(auto) applyFields(Fn&& fn, const FieldListOf<std::index_sequence<I...>, F...>& list) {
  return fn(static_cast<const FieldSlot<I, F>&>(list).field...);
}
/// How many fields a record's list has.
template <class T>
inline constexpr std::size_t fieldCount = std::decay_t<decltype(T::wire)>::size;
}  // namespace coding

// ---------------------------------------------------------------------------------------------
// Concepts

template <class T>
concept WireRecord = requires {
  T::wire;
};

template <class T>
concept CustomDecoded = requires(const json::value& v) {
  { T::fromJson(v) } -> std::same_as<T>;
};

template <class T>
concept CustomEncoded = requires(const T& t, json::storage_ptr sp) {
  { t.toJson(sp) } -> std::same_as<json::value>;
};

/// A type decoded through a record of another type: `using WireForm = X;` and `static T fromWire(X&&)`.
template <class T>
concept HasWireForm = requires(typename T::WireForm&& w) {
  { T::fromWire(std::move(w)) } -> std::same_as<T>;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Inner = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {
  using Element = T;
};

// ---------------------------------------------------------------------------------------------
// Scalar readers (shared by hand-written decoders)

namespace coding {

[[noreturn]] void fail(std::string reason);
const char* kindName(const json::value& v);

const json::object& asObject(const json::value& v);
const json::array& asArray(const json::value& v);
std::string readString(const json::value& v);
bool readBool(const json::value& v);
/// A JSON integer, or a finite double that is exactly integral and within signed 64-bit range.
std::int64_t readInt(const json::value& v);
/// Any finite JSON number.
double readDouble(const json::value& v);
/// Any finite JSON number, rounded to the nearest integer with halves away from zero;
/// fails when the result does not fit a signed 64-bit integer.
std::int64_t readRoundedInt(const json::value& v);
/// A finite double as JSON; fails (EncodeError) for NaN and infinities.
json::value writeDouble(double d, json::storage_ptr sp = {});

/// The value under key, or nullptr when the key is missing or null.
inline const json::value* present(const json::object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || it->value().is_null()) return nullptr;
  return &it->value();
}

}  // namespace coding

namespace coding {

/// Writes JSON text straight into a string, without building a document first. The text is byte
/// for byte what json::serialize writes for the same value.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}
  void raw(char c) { out_.push_back(c); }
  void raw(std::string_view s) { out_.append(s); }
  void string(std::string_view s);
  void key(std::string_view k) {
    string(k);
    out_.push_back(':');
  }
  void integer(std::int64_t i);
  /// A finite double; fails (EncodeError) for NaN and infinities.
  void number(double d);
  void boolean(bool b) { out_.append(b ? "true" : "false"); }
  /// A document subtree, as json::serialize writes it.
  void value(const json::value& v);

 private:
  std::string& out_;
};

}  // namespace coding

// ---------------------------------------------------------------------------------------------
// Coder<T>: decode a value of T from JSON, encode it back.

template <class T, class = void>
struct Coder;

template <>
struct Coder<std::string> {
  static std::string decode(const json::value& v) { return coding::readString(v); }
  static json::value encode(const std::string& s, json::storage_ptr sp) { return json::value(json::string(s, sp)); }
  static void write(coding::JsonWriter& w, const std::string& s) { w.string(s); }
};
template <>
struct Coder<bool> {
  static bool decode(const json::value& v) { return coding::readBool(v); }
  static json::value encode(bool b, json::storage_ptr sp) { return json::value(b, sp); }
  static void write(coding::JsonWriter& w, bool b) { w.boolean(b); }
};
template <>
struct Coder<std::int64_t> {
  static std::int64_t decode(const json::value& v) { return coding::readInt(v); }
  static json::value encode(std::int64_t i, json::storage_ptr sp) { return json::value(i, sp); }
  static void write(coding::JsonWriter& w, std::int64_t i) { w.integer(i); }
};
template <>
struct Coder<double> {
  static double decode(const json::value& v) { return coding::readDouble(v); }
  static json::value encode(double d, json::storage_ptr sp) { return coding::writeDouble(d, std::move(sp)); }
  static void write(coding::JsonWriter& w, double d) { w.number(d); }
};
/// Raw JSON kept as it came (free-form payloads).
template <>
struct Coder<json::value> {
  // A deep copy into the default resource: the parsed document's resource (decodeJson's
  // monotonic buffer) ends with the call, and a copy that kept it would dangle.
  static json::value decode(const json::value& v) { return json::value(v, json::storage_ptr()); }
  static json::value encode(const json::value& v, json::storage_ptr sp) { return json::value(v, sp); }
  static void write(coding::JsonWriter& w, const json::value& v) { w.value(v); }
};

namespace coding {
[[noreturn]] void failUnknown(std::string_view name);
}  // namespace coding

/// An enum with a table of wire texts (EnumTable.h).
template <WireEnum E>
struct Coder<E, void> {
  static E decode(const json::value& v) {
    if (const json::string* s = v.if_string()) return fromText(std::string_view(s->data(), s->size()));
    return fromText(coding::readString(v));  // throws: not a string
  }
  static E fromText(std::string_view raw) {
    constexpr auto table = wireTexts(E{});
    std::optional<E> e;
    if constexpr (table.lowerCase) {
      e = table.find(text::lower(raw));
    } else {
      e = table.find(raw);
    }
    if (e) return *e;
    if constexpr (table.fallback.has_value()) {
      return *table.fallback;
    } else {
      coding::failUnknown(table.name);
    }
  }
  static json::value encode(E e, json::storage_ptr sp) { return json::value(json::string(rawValue(e), sp)); }
  static void write(coding::JsonWriter& w, E e) { w.string(rawValue(e)); }
};

// The entry points below are function templates of their own (not members of a coder), and the
// coders reach the values they hold through them: a record declared with WL_CODING_EXTERN has them
// instantiated once, in its own source file, and every other unit calls that copy.
template <class T>
json::value encodeValue(const T& value, json::storage_ptr sp = {});
template <class T>
T decodeValue(const json::value& v);

namespace coding {
/// Writes a value as JSON text: straight through its coder when it can, through a document otherwise.
template <class T>
void writeValue(JsonWriter& w, const T& value);
/// Decodes a value-initialised record in place (array elements).
template <class T>
void decodeRecordInto(const json::value& v, T& record);
}  // namespace coding

namespace coding::engine {
class Engine;
struct Event;
/// Opens the frame of a record being decoded from text (JsonEngine.h).
template <class M>
void readFramed(Engine& engine, M& out, const Event& e);
}  // namespace coding::engine

template <class E>
struct Coder<std::vector<E>> {
  static std::vector<E> decode(const json::value& v) {
    const json::array& a = coding::asArray(v);
    std::vector<E> out;
    out.reserve(a.size());
    std::size_t i = 0;
    for (const json::value& e : a) {
      try {
        if constexpr (requires(E & slot) { Coder<E>::decodeInto(e, slot); }) {
          // Records decode in place: no temporary to move and destroy.
          E& slot = out.emplace_back();
          if constexpr (requires { slot.placedAt(i); }) slot.placedAt(i);
          coding::decodeRecordInto(e, slot);
        } else {
          out.push_back(decodeValue<E>(e));
        }
      } catch (DecodeError& err) {
        err.prependIndex(i);
        throw;
      }
      ++i;
    }
    return out;
  }
  /// Elements that fail are dropped.
  static std::vector<E> decodeLossy(const json::value& v) {
    const json::array& a = coding::asArray(v);
    std::vector<E> out;
    out.reserve(a.size());
    std::size_t i = 0;
    for (const json::value& e : a) {
      if constexpr (requires(E & slot) { slot.placedAt(i); }) {
        E& slot = out.emplace_back();
        slot.placedAt(i);
        try {
          coding::decodeRecordInto(e, slot);
        } catch (const DecodeError&) {
          out.pop_back();
        }
      } else {
        try {
          out.push_back(decodeValue<E>(e));
        } catch (const DecodeError&) {
        }
      }
      ++i;
    }
    return out;
  }
  static json::value encode(const std::vector<E>& values, json::storage_ptr sp) {
    json::array a(sp);
    a.reserve(values.size());
    for (const E& e : values) a.push_back(encodeValue(e, sp));
    return json::value(std::move(a));
  }
  static void write(coding::JsonWriter& w, const std::vector<E>& values) {
    w.raw('[');
    bool first = true;
    for (const E& e : values) {
      if (!first) w.raw(',');
      first = false;
      coding::writeValue(w, e);
    }
    w.raw(']');
  }
};

/// Text-keyed maps (bodies such as a map of text to Boolean); keys are written in map order.
template <class V>
struct Coder<std::map<std::string, V>> {
  static std::map<std::string, V> decode(const json::value& v) {
    std::map<std::string, V> out;
    for (const auto& kv : coding::asObject(v)) {
      try {
        out.emplace(std::string(kv.key()), decodeValue<V>(kv.value()));
      } catch (DecodeError& err) {
        err.prependKey(kv.key());
        throw;
      }
    }
    return out;
  }
  static json::value encode(const std::map<std::string, V>& values, json::storage_ptr sp) {
    json::object o(sp);
    o.reserve(values.size());
    for (const auto& [k, v] : values) o.emplace(k, encodeValue(v, sp));
    return json::value(std::move(o));
  }
  static void write(coding::JsonWriter& w, const std::map<std::string, V>& values) {
    w.raw('{');
    bool first = true;
    for (const auto& [k, v] : values) {
      if (!first) w.raw(',');
      first = false;
      w.key(k);
      coding::writeValue(w, v);
    }
    w.raw('}');
  }
};

/// A type with a coder that decodes it.
template <class T>
concept Decodable = requires(const json::value& v) {
  Coder<T>::decode(v);
};

namespace coding {

/// The field's value read from a document: by its reader when it names one, by its coder otherwise.
template <class F>
typename F::Value readFieldValue(const F& f, const json::value& v) {
  if constexpr (Decodable<typename F::Value>) {
    if (f.read) return f.read(v);
    return decodeValue<typename F::Value>(v);
  } else {
    if (!f.read) fail("no reader for this field");
    return f.read(v);
  }
}

/// Decodes one field from the value under its key: `raw` is null when the key is missing.
template <class T, class F>
void decodeFieldValue(const json::value* raw, T& record, const F& f) {
  using M = typename F::Member;
  constexpr Term term = F::term;
  if constexpr (term == Term::local) {
    return;
  } else {
    const json::value* v = raw && !raw->is_null() ? raw : nullptr;
    try {
      if constexpr (term == Term::required) {
        if (!v) fail(!raw ? "missing required key" : "null in a required field");
        record.*(f.member) = readFieldValue(f, *v);
      } else if constexpr (term == Term::defaulted) {
        if (v) record.*(f.member) = readFieldValue(f, *v);
      } else if constexpr (term == Term::kept) {
        if (v) {
          // Decoded whole before it is stored, so a value that fails part-way changes nothing.
          try {
            record.*(f.member) = readFieldValue(f, *v);
          } catch (const DecodeError&) {
          }
        }
      } else if constexpr (term == Term::optional) {
        static_assert(IsOptional<M>::value, "opt() needs a std::optional member");
        if (v) record.*(f.member) = readFieldValue(f, *v);
      } else if constexpr (term == Term::lenient) {
        static_assert(IsOptional<M>::value, "lenient() needs a std::optional member");
        if (v) {
          try {
            record.*(f.member) = readFieldValue(f, *v);
          } catch (const DecodeError&) {
            record.*(f.member) = std::nullopt;
          }
        }
      } else if constexpr (term == Term::lossy || term == Term::salvaged) {
        if (term == Term::salvaged && v && !v->is_array()) return;
        if constexpr (IsOptional<M>::value) {
          using V = typename IsOptional<M>::Inner;
          static_assert(IsVector<V>::value, "lossy() needs an array member");
          if (v) record.*(f.member) = Coder<V>::decodeLossy(*v);
        } else {
          static_assert(IsVector<M>::value, "lossy() needs an array member");
          if (v) record.*(f.member) = Coder<M>::decodeLossy(*v);
        }
      }
    } catch (DecodeError& err) {
      err.prependKey(f.key);
      throw;
    }
  }
}

/// Decodes one field, looking its key up in the object (for hand-written decoders).
template <class T, class F>
void decodeField(const json::object& o, T& record, const F& f) {
  if constexpr (F::term != Term::local) {
    auto it = o.find(f.key);
    decodeFieldValue(it == o.end() ? nullptr : &it->value(), record, f);
  }
}

/// The keys of a record's field list, for matching an object's keys to fields in one pass.
template <class T>
struct WireKeys {
  static constexpr std::size_t count = coding::fieldCount<T>;
  static constexpr std::array<std::string_view, count> keys =
      coding::applyFields([](const auto&... f) { return std::array<std::string_view, count>{f.key...}; }, T::wire);
  static constexpr std::array<bool, count> coded = coding::applyFields(
      [](const auto&... f) { return std::array<bool, count>{(std::decay_t<decltype(f)>::term != Term::local)...}; },
      T::wire);
};

/// Finds the value of every field of T in the object, walking its keys once. Keys usually come
/// in field order, so each search starts after the field matched last.
template <class T>
void matchFields(const json::object& o, std::array<const json::value*, WireKeys<T>::count>& found) {
  constexpr std::size_t n = WireKeys<T>::count;
  found.fill(nullptr);
  if constexpr (n > 0) {
    std::size_t next = 0;
    for (const json::key_value_pair& kv : o) {
      const std::string_view key = kv.key();
      std::size_t i = next;
      for (std::size_t step = 0; step < n; ++step) {
        if (WireKeys<T>::coded[i] && WireKeys<T>::keys[i] == key) {
          if (!found[i]) found[i] = &kv.value();
          next = i + 1 == n ? 0 : i + 1;
          break;
        }
        i = i + 1 == n ? 0 : i + 1;
      }
    }
  }
}

/// Decodes every field of a record from an object, in declaration order.
template <class T>
void decodeFields(const json::object& o, T& record) {
  std::array<const json::value*, WireKeys<T>::count> found;
  matchFields<T>(o, found);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (decodeFieldValue(found[I], record, coding::fieldAt<I>(T::wire)), ...);
    // Fields that take another member's value when their key is missing or null.
    (
        [&] {
          constexpr auto f = coding::fieldAt<I>(T::wire);
          if constexpr (f.orElse != nullptr) {
            if (!found[I] || found[I]->is_null()) record.*(f.member) = record.*(f.orElse);
          }
        }(),
        ...);
  }
  (std::make_index_sequence<WireKeys<T>::count>{});
}

/// Runs a record's `afterDecode` step, if it has one.
template <class T>
void afterDecode(T& record) {
  if constexpr (requires { record.afterDecode(); }) record.afterDecode();
}

template <class T, class F>
void encodeField(json::object& o, const T& record, const F& f, json::storage_ptr sp) {
  using M = typename F::Member;
  constexpr Term term = F::term;
  if constexpr (term == Term::local) {
    return;
  } else {
    const M& m = record.*(f.member);
    try {
      if constexpr (IsOptional<M>::value) {
        if (m) o.emplace(f.key, encodeValue(*m, sp));
      } else {
        o.emplace(f.key, encodeValue(m, sp));
      }
    } catch (EncodeError& err) {
      err.prependKey(f.key);
      throw;
    }
  }
}

template <class T, class F>
void writeField(JsonWriter& w, const T& record, const F& f, bool& first) {
  using M = typename F::Member;
  if constexpr (F::term != Term::local) {
    const M& m = record.*(f.member);
    try {
      if constexpr (IsOptional<M>::value) {
        if (!m) return;
        if (!first) w.raw(',');
        first = false;
        w.key(f.key);
        writeValue(w, *m);
      } else {
        if (!first) w.raw(',');
        first = false;
        w.key(f.key);
        writeValue(w, m);
      }
    } catch (EncodeError& err) {
      err.prependKey(f.key);
      throw;
    }
  }
}

}  // namespace coding

/// Records with a field list, records decoded through a wire form, and records with hand-written coding.
template <class T>
struct Coder<T, std::enable_if_t<WireRecord<T> || HasWireForm<T> || CustomDecoded<T> || CustomEncoded<T>>> {
  static T decode(const json::value& v) {
    if constexpr (CustomDecoded<T>) {
      return T::fromJson(v);
    } else if constexpr (HasWireForm<T>) {
      return T::fromWire(decodeValue<typename T::WireForm>(v));
    } else {
      T record{};
      decodeInto(v, record);
      return record;
    }
  }
  /// Decodes into a value-initialised record.
  static void decodeInto(const json::value& v, T& record) requires(!CustomDecoded<T> && !HasWireForm<T>) {
    coding::decodeFields(coding::asObject(v), record);
    coding::afterDecode(record);
  }
  static json::value encode(const T& record, json::storage_ptr sp) {
    if constexpr (CustomEncoded<T>) {
      return record.toJson(sp);
    } else {
      json::object o(sp);
      o.reserve(coding::fieldCount<T>);
      coding::applyFields([&](const auto&... f) { (coding::encodeField(o, record, f, sp), ...); }, T::wire);
      return json::value(std::move(o));
    }
  }
  static void write(coding::JsonWriter& w, const T& record) {
    if constexpr (CustomEncoded<T>) {
      json::monotonic_resource mr;
      w.value(record.toJson(&mr));
    } else {
      w.raw('{');
      bool first = true;
      coding::applyFields([&](const auto&... f) { (coding::writeField(w, record, f, first), ...); }, T::wire);
      w.raw('}');
    }
  }
};

namespace coding {

/// Lenient per-key reading: the value under key when it is present and decodes; otherwise the
/// field keeps what it holds.
template <class T>
void readOrKeep(const json::object& o, std::string_view key, T& field) {
  const json::value* v = present(o, key);
  if (!v) return;
  try {
    field = Coder<T>::decode(*v);
  } catch (const DecodeError&) {
  }
}

}  // namespace coding

// ---------------------------------------------------------------------------------------------
// Entry points

template <class T>
T decodeValue(const json::value& v) {
  return Coder<T>::decode(v);
}

template <class T>
void coding::decodeRecordInto(const json::value& v, T& record) {
  if constexpr (requires { Coder<T>::decodeInto(v, record); }) {
    Coder<T>::decodeInto(v, record);
  } else {
    record = Coder<T>::decode(v);
  }
}

template <class T>
json::value encodeValue(const T& value, json::storage_ptr sp) {
  return Coder<T>::encode(value, std::move(sp));
}

/// The deepest nesting of arrays and objects a document may have.
inline constexpr std::size_t maxJsonDepth = 1000;
/// Parses strict RFC 8259 JSON, numbers read exactly; malformed or deeper text throws DecodeError.
json::value parseJson(std::string_view text, json::storage_ptr sp = {});

namespace coding::engine {
template <class T>
T decode(std::string_view text);
}  // namespace coding::engine

/// Decodes JSON text straight into a value, in one pass over the text (JsonEngine.h); the rules are
/// decodeValue's on the parsed document, errors included.
template <class T>
T decodeJson(std::string_view text) {
  return coding::engine::decode<T>(text);
}

namespace coding {
template <class T>
void writeValue(JsonWriter& w, const T& value) {
  if constexpr (requires { Coder<T>::write(w, value); }) {
    Coder<T>::write(w, value);
  } else {
    json::monotonic_resource mr;
    w.value(Coder<T>::encode(value, &mr));
  }
}
}  // namespace coding

/// The JSON text of a value: the same text as json::serialize(encodeValue(value)).
template <class T>
std::string encodeJson(const T& value) {
  std::string out;
  coding::JsonWriter w(out);
  coding::writeValue(w, value);
  return out;
}

/// The value decoded from JSON text, or none when the text is not a valid T.
template <class T>
std::optional<T> decodeJsonOrNone(std::string_view text) {
  try {
    return decodeJson<T>(text);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

/// A JSON value decoded as T, or none when it is not a valid T.
template <class T>
std::optional<T> decodeValueOrNone(const json::value& v) {
  try {
    return decodeValue<T>(v);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

/// The JSON text of a value, or none when it cannot be encoded (a non-finite number, say).
template <class T>
std::optional<std::string> encodeJsonOrNone(const T& value) {
  try {
    return encodeJson(value);
  } catch (const EncodeError&) {
    return std::nullopt;
  }
}

// ---------------------------------------------------------------------------------------------
// Equality: every field in declaration order; text under canonical equivalence.

namespace coding {

// The container overloads call each other for nested types (an optional array, an array of
// optionals), so all of them are declared before any is defined.
template <class T>
bool fieldEqual(const std::optional<T>& a, const std::optional<T>& b);
template <class T>
bool fieldEqual(const std::vector<T>& a, const std::vector<T>& b);
template <class V>
bool fieldEqual(const std::map<std::string, V>& a, const std::map<std::string, V>& b);

inline bool fieldEqual(const std::string& a, const std::string& b) { return text::canonicalEqual(a, b); }
inline bool fieldEqual(bool a, bool b) { return a == b; }
inline bool fieldEqual(std::int64_t a, std::int64_t b) { return a == b; }
inline bool fieldEqual(double a, double b) { return a == b; }
inline bool fieldEqual(const json::value& a, const json::value& b) { return a == b; }
template <class T>
bool fieldEqual(const T& a, const T& b) requires requires {
  a == b;
}
{ return a == b; }
template <class T>
bool fieldEqual(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || fieldEqual(*a, *b);
}
template <class T>
bool fieldEqual(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!fieldEqual(a[i], b[i])) return false;
  return true;
}
template <class V>
bool fieldEqual(const std::map<std::string, V>& a, const std::map<std::string, V>& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
    if (!fieldEqual(ia->first, ib->first) || !fieldEqual(ia->second, ib->second)) return false;
  return true;
}

template <class T>
bool recordEqual(const T& a, const T& b) {
  return coding::applyFields([&](const auto&... f) { return (fieldEqual(a.*(f.member), b.*(f.member)) && ...); },
                             T::wire);
}

}  // namespace coding

// ---------------------------------------------------------------------------------------------
// Hashing: every field in declaration order into one hasher.

class Hasher {
 public:
  void feed(std::uint64_t v) {
    state_ ^= v + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
    state_ = mix(state_);
  }
  std::uint64_t value() const { return state_; }

 private:
  static std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0x7fb5d329728ea185ULL;
    h ^= h >> 27;
    h *= 0x81dadef4bc2dd44dULL;
    h ^= h >> 33;
    return h;
  }
  std::uint64_t state_ = 0x2545F4914F6CDD1DULL;
};

/// An enum with a table of wire texts hashes its wire text.
template <WireEnum E>
void hashAppend(Hasher& h, E e) {
  h.feed(text::canonicalHash(rawValue(e)));
}

namespace coding {

template <class T>
void hashField(Hasher& h, const std::optional<T>& v);
template <class T>
void hashField(Hasher& h, const std::vector<T>& v);

inline void hashField(Hasher& h, const std::string& s) { h.feed(text::canonicalHash(s)); }
inline void hashField(Hasher& h, bool b) { h.feed(b ? 1 : 0); }
inline void hashField(Hasher& h, std::int64_t i) { h.feed(static_cast<std::uint64_t>(i)); }
void hashField(Hasher& h, double d);
template <class T>
void hashField(Hasher& h, const T& v) requires requires {
  hashAppend(h, v);
}
{ hashAppend(h, v); }
template <class T>
void hashField(Hasher& h, const std::optional<T>& v) {
  if (!v) {
    h.feed(0);
  } else {
    h.feed(1);
    hashField(h, *v);
  }
}
template <class T>
void hashField(Hasher& h, const std::vector<T>& v) {
  h.feed(v.size());
  for (const T& e : v) hashField(h, e);
}

template <class T>
void recordHash(Hasher& h, const T& r) {
  coding::applyFields([&](const auto&... f) { (hashField(h, r.*(f.member)), ...); }, T::wire);
}

}  // namespace coding

template <class T>
concept HashableRecord = requires(Hasher& h, const T& v) {
  hashAppend(h, v);
};

template <HashableRecord T>
std::uint64_t hashOf(const T& v) {
  Hasher h;
  hashAppend(h, v);
  return h.value();
}

}  // namespace wendlow

/// Generated equality over the record's field list (text under canonical equivalence).
#define WL_EQUALITY(T) \
  friend bool operator==(const T& a, const T& b) { return ::wendlow::coding::recordEqual(a, b); }

/// Generated hashing over the record's field list.
#define WL_HASHING(T) \
  friend void hashAppend(::wendlow::Hasher& h, const T& v) { ::wendlow::coding::recordHash(h, v); }

/// Declares, after a record (in namespace wendlow), that its decoder and encoder are instantiated
/// once, in its own source file, by WL_CODING_INSTANCE. Units that code the record, and records that
/// hold it, then call that copy instead of instantiating the coding of its fields again.
#define WL_CODING_EXTERN(T) WL_CODING_INSTANTIATION_(extern, T)
/// Instantiates a record's decoder and encoder (in the record's source file, in namespace wendlow).
#define WL_CODING_INSTANCE(T) WL_CODING_INSTANTIATION_(, T)
#define WL_CODING_INSTANTIATION_(ext, T)                                  \
  ext template T decodeValue<T>(const json::value&);                      \
  ext template json::value encodeValue<T>(const T&, json::storage_ptr);   \
  ext template T decodeJson<T>(std::string_view);                         \
  ext template std::string encodeJson<T>(const T&);                       \
  ext template void coding::writeValue<T>(coding::JsonWriter&, const T&); \
  ext template void coding::decodeRecordInto<T>(const json::value&, T&);  \
  ext template void coding::engine::readFramed<T>(coding::engine::Engine&, T&, const coding::engine::Event&)

template <wendlow::HashableRecord T>
struct std::hash<T> {
  std::size_t operator()(const T& v) const { return static_cast<std::size_t>(wendlow::hashOf(v)); }
};

#include "WendlowKit/Coding/JsonEngine.h"  // IWYU pragma: export
