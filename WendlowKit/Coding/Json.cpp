#include "WendlowKit/Coding/Json.h"

#include <boost/json/detail/format.hpp>

#include <bit>
#include <cstring>

namespace wendlow {

DecodeError::DecodeError(std::string reason, std::string path) : reason_(std::move(reason)), path_(std::move(path)) {
  rebuild();
}

void DecodeError::rebuild() { message_ = path_.empty() ? reason_ : path_ + ": " + reason_; }

void DecodeError::prependKey(std::string_view key) {
  std::string p(key);
  if (!path_.empty() && path_.front() != '[') p += '.';
  path_ = p + path_;
  rebuild();
}

void DecodeError::prependIndex(std::size_t index) {
  std::string p = "[" + std::to_string(index) + "]";
  if (!path_.empty() && path_.front() != '[') p += '.';
  path_ = p + path_;
  rebuild();
}

EncodeError::EncodeError(std::string reason, std::string path) : reason_(std::move(reason)), path_(std::move(path)) {
  message_ = path_.empty() ? reason_ : path_ + ": " + reason_;
}

void EncodeError::prependKey(std::string_view key) {
  path_ = path_.empty() ? std::string(key) : std::string(key) + "." + path_;
  message_ = path_ + ": " + reason_;
}

// ---------------------------------------------------------------------------------------------
// JsonWriter: the escapes and number forms of json::serialize (Boost.JSON 1.81).

namespace coding {

namespace {
// 0: copied as it is; 'u': written as \u00XX; any other: a backslash and that letter.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[static_cast<std::size_t>(c)] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();
}  // namespace

void JsonWriter::string(std::string_view s) {
  out_.reserve(out_.size() + s.size() + 2);
  out_.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char e = kEscapes[static_cast<unsigned char>(s[i])];
    if (!e) continue;
    out_.append(s.data() + run, i - run);
    run = i + 1;
    if (e != 'u') {
      const char pair[2] = {'\\', e};
      out_.append(pair, 2);
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(s[i]);
      const char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out_.append(code, 6);
    }
  }
  out_.append(s.data() + run, s.size() - run);
  out_.push_back('"');
}

void JsonWriter::integer(std::int64_t i) {
  char buffer[json::detail::max_number_chars + 1];
  out_.append(buffer, json::detail::format_int64(buffer, i));
}

void JsonWriter::number(double d) {
  if (!std::isfinite(d)) throw EncodeError("non-finite number cannot be written as JSON");
  char buffer[json::detail::max_number_chars + 1];
  out_.append(buffer, json::detail::format_double(buffer, d));
}

void JsonWriter::value(const json::value& v) { out_ += json::serialize(v); }

}  // namespace coding

json::value parseJson(std::string_view text, json::storage_ptr sp) {
  boost::system::error_code ec;
  json::parse_options options;  // strict RFC 8259
  json::value v = json::parse(text, ec, std::move(sp), options);
  if (ec) throw DecodeError("malformed JSON (" + ec.message() + ")");
  return v;
}

namespace coding {

void fail(std::string reason) { throw DecodeError(std::move(reason)); }

void failUnknown(std::string_view name) { fail("unknown " + std::string(name)); }

const char* kindName(const json::value& v) {
  switch (v.kind()) {
    case json::kind::null:
      return "null";
    case json::kind::bool_:
      return "a Boolean";
    case json::kind::int64:
    case json::kind::uint64:
    case json::kind::double_:
      return "a number";
    case json::kind::string:
      return "a string";
    case json::kind::array:
      return "an array";
    case json::kind::object:
      return "an object";
  }
  return "an unknown value";
}

namespace {
[[noreturn]] void wrongType(const char* expected, const json::value& v) {
  fail(std::string("expected ") + expected + ", found " + kindName(v));
}
}  // namespace

const json::object& asObject(const json::value& v) {
  if (const json::object* o = v.if_object()) return *o;
  wrongType("an object", v);
}

const json::array& asArray(const json::value& v) {
  if (const json::array* a = v.if_array()) return *a;
  wrongType("an array", v);
}

std::string readString(const json::value& v) {
  if (const json::string* s = v.if_string()) return std::string(s->data(), s->size());
  wrongType("a string", v);
}

bool readBool(const json::value& v) {
  if (const bool* b = v.if_bool()) return *b;
  wrongType("a Boolean", v);
}

std::int64_t readInt(const json::value& v) {
  if (const std::int64_t* i = v.if_int64()) return *i;
  if (const std::uint64_t* u = v.if_uint64()) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(*u);
    fail("integer out of range");
  }
  if (const double* d = v.if_double()) {
    // 2^63 is exactly representable; the valid range is [-2^63, 2^63).
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(*d)) fail("non-finite number");
    if (*d != std::trunc(*d)) fail("expected an integer, found a fraction");
    if (*d < -limit || *d >= limit) fail("integer out of range");
    return static_cast<std::int64_t>(*d);
  }
  wrongType("an integer", v);
}

double readDouble(const json::value& v) {
  double d;
  if (const double* p = v.if_double())
    d = *p;
  else if (const std::int64_t* i = v.if_int64())
    d = static_cast<double>(*i);
  else if (const std::uint64_t* u = v.if_uint64())
    d = static_cast<double>(*u);
  else
    wrongType("a number", v);
  if (!std::isfinite(d)) fail("non-finite number");
  return d;
}

std::int64_t readRoundedInt(const json::value& v) {
  if (const std::int64_t* i = v.if_int64()) return *i;
  double d = readDouble(v);
  double r = std::round(d);  // halves away from zero
  constexpr double limit = 9223372036854775808.0;
  if (r < -limit || r >= limit) fail("integer out of range");
  return static_cast<std::int64_t>(r);
}

json::value writeDouble(double d, json::storage_ptr sp) {
  if (!std::isfinite(d)) throw EncodeError("non-finite number cannot be written as JSON");
  return json::value(d, std::move(sp));
}

void hashField(Hasher& h, double d) {
  if (d == 0.0) d = 0.0;  // both zeros hash as +0.0
  h.feed(std::bit_cast<std::uint64_t>(d));
}

}  // namespace coding
}  // namespace wendlow
