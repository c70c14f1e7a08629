/*
 * Implements the out-of-line half of the JSON coding layer. It has the error types that build a
 * field path as an exception passes outward, a text writer that matches json::serialize's escapes
 * and number forms, and strict parsing that rereads non-integer numbers exactly with
 * std::from_chars. It also has the scalar readers that check kinds and ranges, and the Engine
 * handler that Boost's basic_parser drives for one-pass decoding. Engine keeps a stack of frames,
 * each with its ops and target, and hands every parser event to the top frame. A skip counter or a
 * building counter can divert those events first. Failures below the root go to the frame's failed
 * op. At the root the first failure is kept and thrown only after the whole text has parsed, so
 * malformed syntax is reported ahead of it.
 */
#include "WendlowKit/Coding/Json.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/detail/format.hpp>

#include <bit>
#include <charconv>
#include <cstring>

namespace wendlow {

DecodeError::DecodeError(std::string reason, std::string path) : reason_(std::move(reason)), path_(std::move(path)) {
  rebuild();
}

// The message is the reason alone when there is no path, or "path: reason" otherwise. For example,
// path "trips[3].seq" and reason "missing required key" give "trips[3].seq: missing required key".
void DecodeError::rebuild() { message_ = path_.empty() ? reason_ : path_ + ": " + reason_; }

void DecodeError::prependKey(std::string_view key) {
  std::string p(key);
  // A dot is added only when the existing path starts with a key. Prepending "trips" to "[3].seq"
  // gives "trips[3].seq", while prepending it to "seq" gives "trips.seq".
  if (!path_.empty() && path_.front() != '[') p += '.';
  path_ = p + path_;
  rebuild();
}

void DecodeError::prependIndex(std::size_t index) {
  std::string p = "[" + std::to_string(index) + "]";
  // Index 3 before "seq" gives "[3].seq", and index 3 before "[0]" gives "[3][0]".
  if (!path_.empty() && path_.front() != '[') p += '.';
  path_ = p + path_;
  rebuild();
}

EncodeError::EncodeError(std::string reason, std::string path) : reason_(std::move(reason)), path_(std::move(path)) {
  message_ = path_.empty() ? reason_ : path_ + ": " + reason_;
}

void EncodeError::prependKey(std::string_view key) {
  // Encode paths only ever grow by keys, so they are always dot-joined. After any prepend the path
  // is non-empty, which is why the message always carries it.
  path_ = path_.empty() ? std::string(key) : std::string(key) + "." + path_;
  message_ = path_ + ": " + reason_;
}

// ---------------------------------------------------------------------------------------------
// JsonWriter: the escapes and number forms of json::serialize (Boost.JSON 1.81).

namespace coding {

namespace {
// 0: copied as it is; 'u': written as \u00XX; any other: a backslash and that letter.
constexpr std::array<char, 256> kEscapes = [] {
  // Every byte below 0x20 is first marked 'u', then the five with short escapes are overwritten.
  // Bytes from 0x80 up stay 0, so UTF-8 sequences are copied unchanged.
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
  // The reserve assumes no escapes; each escape grows the string further.
  out_.reserve(out_.size() + s.size() + 2);
  out_.push_back('"');
  // run marks the start of the bytes not yet copied. They are appended in one piece before each
  // escape and once more at the end.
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
  // format_int64 writes into the buffer and returns the count of characters, which is exactly what
  // gets appended.
  char buffer[json::detail::max_number_chars + 1];
  out_.append(buffer, json::detail::format_int64(buffer, i));
}

void JsonWriter::number(double d) {
  // JSON has no form for NaN or infinity, so these are refused before any formatting.
  if (!std::isfinite(d)) throw EncodeError("non-finite number cannot be written as JSON");
  char buffer[json::detail::max_number_chars + 1];
  out_.append(buffer, json::detail::format_double(buffer, d));
}

// Goes through json::serialize's own string, so the output matches it byte for byte.
void JsonWriter::value(const json::value& v) { out_ += json::serialize(v); }

}  // namespace coding

namespace {

// Builds the document like Boost's own parser, but reads every non-integer number from its text with
// std::from_chars: Boost 1.81's fast reader can land one unit in the last place off for long
// mantissas, so a number the kit wrote would not read back as the same double.
class ExactNumberHandler {
 public:
  // basic_parser reads these limits from its handler; they are the limits of Boost's own document
  // types.
  static constexpr std::size_t max_object_size = json::object::max_size();
  static constexpr std::size_t max_array_size = json::array::max_size();
  static constexpr std::size_t max_key_size = json::string::max_size();
  static constexpr std::size_t max_string_size = json::string::max_size();

  // Values are pushed in event order. push_object(n) and push_array(n) then gather the last n
  // entries into one container.
  json::value_stack st;

  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }
  bool on_object_begin(boost::system::error_code&) { return true; }
  bool on_object_end(std::size_t n, boost::system::error_code&) {
    st.push_object(n);
    return true;
  }
  bool on_array_begin(boost::system::error_code&) { return true; }
  bool on_array_end(std::size_t n, boost::system::error_code&) {
    st.push_array(n);
    return true;
  }
  bool on_key_part(json::string_view s, std::size_t, boost::system::error_code&) {
    st.push_chars(s);
    return true;
  }
  bool on_key(json::string_view s, std::size_t, boost::system::error_code&) {
    st.push_key(s);
    return true;
  }
  bool on_string_part(json::string_view s, std::size_t, boost::system::error_code&) {
    st.push_chars(s);
    return true;
  }
  bool on_string(json::string_view s, std::size_t, boost::system::error_code&) {
    st.push_string(s);
    return true;
  }
  // Collects pieces of a number's text so that on_double can read the whole number.
  bool on_number_part(json::string_view s, boost::system::error_code&) {
    number_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(std::int64_t i, json::string_view, boost::system::error_code&) {
    // Integers keep the parser's own value, and any gathered text is dropped so it cannot leak
    // into the next number.
    number_.clear();
    st.push_int64(i);
    return true;
  }
  bool on_uint64(std::uint64_t u, json::string_view, boost::system::error_code&) {
    number_.clear();
    st.push_uint64(u);
    return true;
  }
  bool on_double(double d, json::string_view s, boost::system::error_code&) {
    // The final piece is appended so that number_ holds the full text before it is reread.
    number_.append(s.data(), s.size());
    double exact = 0;
    const char* end = number_.data() + number_.size();
    auto [stop, ec] = std::from_chars(number_.data(), end, exact);
    // Out of range (overflow or underflow): Boost's own reading stands.
    if (ec == std::errc() && stop == end) d = exact;
    number_.clear();
    st.push_double(d);
    return true;
  }
  bool on_bool(bool b, boost::system::error_code&) {
    st.push_bool(b);
    return true;
  }
  bool on_null(boost::system::error_code&) {
    st.push_null();
    return true;
  }
  // Comments are ignored. The default parse options never accept them, but basic_parser still
  // needs these handlers.
  bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
  bool on_comment(json::string_view, boost::system::error_code&) { return true; }

 private:
  std::string number_;
};

}  // namespace

json::value parseJson(std::string_view text, json::storage_ptr sp) {
  json::parse_options options;  // strict RFC 8259
  // Far deeper than any reply nests (unknown keys included); the parser refuses anything deeper
  // at once, so its recursion and the document's destruction stay shallow.
  options.max_depth = maxJsonDepth;
  json::basic_parser<ExactNumberHandler> parser(options);
  // The value stack allocates the document in the caller's resource.
  parser.handler().st.reset(std::move(sp));
  boost::system::error_code ec;
  // With more=false the text is taken as the complete input in one call.
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  // Bytes left after the first complete value, as in "1 2", are reported as extra_data.
  if (!ec && used < text.size()) ec = json::error::extra_data;
  if (ec) throw DecodeError("malformed JSON (" + ec.message() + ")");
  return parser.handler().st.release();
}

namespace coding {

// The error starts with an empty path; callers further up add keys and indexes as it passes
// through them.
void fail(std::string reason) { throw DecodeError(std::move(reason)); }

void failUnknown(std::string_view name) { fail("unknown " + std::string(name)); }

// Wrong-type messages name only the kind, never the value.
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
  // Reached only for a kind the switch does not list.
  return "an unknown value";
}

namespace {
// Being noreturn, this lets the readers below end without a return after it.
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
  // The text is copied out so the result outlives the document and its resource.
  if (const json::string* s = v.if_string()) return std::string(s->data(), s->size());
  wrongType("a string", v);
}

bool readBool(const json::value& v) {
  if (const bool* b = v.if_bool()) return *b;
  wrongType("a Boolean", v);
}

// For example, 9223372036854775808 arrives as uint64 and fails. A double 3.0 gives 3, 3.5 fails as
// a fraction, and 1e19 fails as out of range.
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
    // -2^63 as a double is also where texts below the minimum (-9223372036854775809) round to;
    // the minimum itself arrives as an exact integer.
    if (*d <= -limit || *d >= limit) fail("integer out of range");
    return static_cast<std::int64_t>(*d);
  }
  wrongType("an integer", v);
}

double readDouble(const json::value& v) {
  double d;
  // Integers above 2^53 convert to the nearest double. The finiteness check below applies to every
  // kind.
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
  // int64 is returned directly, skipping the trip through double that would lose precision above
  // 2^53. uint64 still goes through double: 2^64-1 becomes about 1.8e19 and fails the range check.
  if (const std::int64_t* i = v.if_int64()) return *i;
  double d = readDouble(v);
  // For example, 2.5 gives 3 and -2.5 gives -3.
  double r = std::round(d);  // halves away from zero
  constexpr double limit = 9223372036854775808.0;
  if (r <= -limit || r >= limit) fail("integer out of range");
  return static_cast<std::int64_t>(r);
}

json::value writeDouble(double d, json::storage_ptr sp) {
  if (!std::isfinite(d)) throw EncodeError("non-finite number cannot be written as JSON");
  return json::value(d, std::move(sp));
}

void hashField(Hasher& h, double d) {
  // -0.0 compares equal to 0.0, so it is replaced by +0.0. The two zeros then hash alike, matching
  // fieldEqual's ==.
  if (d == 0.0) d = 0.0;  // both zeros hash as +0.0
  // The exact bit pattern is fed, so distinct non-zero doubles hash differently.
  h.feed(std::bit_cast<std::uint64_t>(d));
}

}  // namespace coding
}  // namespace wendlow

// ---------------------------------------------------------------------------------------------
// The decoding engine's parser handler.

namespace wendlow::coding::engine {

// Containers come back empty, because an event never carries their contents.
json::value asDocument(const Event& e, json::storage_ptr sp) {
  switch (e.kind) {
    case Kind::string:
      return json::value(json::string_view(e.text.data(), e.text.size()), std::move(sp));
    case Kind::int64:
      return json::value(e.i, std::move(sp));
    case Kind::uint64:
      return json::value(e.u, std::move(sp));
    case Kind::double_:
      return json::value(e.d, std::move(sp));
    case Kind::boolean:
      return json::value(e.b, std::move(sp));
    case Kind::null:
      return json::value(nullptr, std::move(sp));
    case Kind::object:
      return json::value(json::object(std::move(sp)));
    case Kind::array:
      return json::value(json::array(std::move(sp)));
  }
  // Fallback for a kind the switch does not list: a null value in the same resource.
  return json::value(std::move(sp));
}

// The loop test i-- > 0 visits depth_-1 down to 0 and stops without wrapping the unsigned index.
Engine::~Engine() {
  // Arrays left open by malformed text: their elements leave the shared pending stores, the innermost
  // first.
  for (std::size_t i = depth_; i-- > 0;)
    if (frames_[i].ops->abandon) frames_[i].ops->abandon(frames_[i]);
}

// Frames are reused and storage is added only when the depth reaches it. Every member is therefore
// reset here, since a reused frame still holds an earlier record's state.
Frame& Engine::push(const FrameOps* ops, void* target) {
  if (depth_ == frames_.size()) frames_.emplace_back();
  Frame& f = frames_[depth_++];
  f.ops = ops;
  f.target = target;
  f.slot = std::size_t(-1);
  f.failuresFrom = failures_.size();
  f.seen = {};
  f.given = {};
  f.lossy = false;
  f.place = 0;
  f.key.clear();
  return f;
}

json::monotonic_resource& Engine::scratch() {
  // Created on first use, then kept for the Engine's lifetime.
  if (!scratch_) scratch_ = std::make_unique<json::monotonic_resource>();
  return *scratch_;
}

// Starting at 1, building_ counts the containers still open in the subtree being collected. Its
// matching end event brings it back to 0 and hands control to close().
void Engine::startBuilding(json::storage_ptr sp) {
  stack_.reset(std::move(sp));
  building_ = 1;
}

// A failure below the root goes to the top frame's failed op, which decides how it is handled.
void Engine::fail(DecodeError&& error) {
  if (depth_ == 1) {
    // The root: the first failure stands; the rest of the text is still read for its syntax.
    if (!rootError_) rootError_ = std::move(error);
    return;
  }
  Frame& f = top();
  f.ops->failed(*this, f, std::move(error));
}

void Engine::deliver(const Event& e) {
  // skip_ counts the containers being read only for their syntax. Nested opens raise it, and
  // close() lowers it.
  if (skip_) {
    if (e.opens()) ++skip_;
    return;
  }
  if (building_) {
    build(e);
    return;
  }
  // Once the root has failed, root-level values are dropped, and containers opened there are
  // skipped so their contents reach no frame.
  if (depth_ == 1 && rootError_) {
    if (e.opens()) ++skip_;
    return;
  }
  Frame& f = top();
  try {
    f.ops->value(*this, f, e);
  } catch (DecodeError& err) {
    if (e.opens()) ++skip_;  // the failed container is read to its end without decoding
    fail(std::move(err));
  }
}

// Scalars are pushed as they come. Containers only raise the count, and their end handlers push
// them with their sizes.
void Engine::build(const Event& e) {
  switch (e.kind) {
    case Kind::string:
      stack_.push_string(json::string_view(e.text.data(), e.text.size()));
      break;
    case Kind::int64:
      stack_.push_int64(e.i);
      break;
    case Kind::uint64:
      stack_.push_uint64(e.u);
      break;
    case Kind::double_:
      stack_.push_double(e.d);
      break;
    case Kind::boolean:
      stack_.push_bool(e.b);
      break;
    case Kind::null:
      stack_.push_null();
      break;
    case Kind::object:
    case Kind::array:
      ++building_;
      break;
  }
}

void Engine::close() {
  // The end of a skipped container only lowers the count.
  if (skip_) {
    --skip_;
    return;
  }
  Frame& f = top();
  f.ops->close(*this, f);
}

bool Engine::on_object_begin(boost::system::error_code&) {
  deliver(Event{Kind::object});
  return true;
}

bool Engine::on_array_begin(boost::system::error_code&) {
  deliver(Event{Kind::array});
  return true;
}

bool Engine::on_object_end(std::size_t n, boost::system::error_code&) {
  // Only the outermost collected container reaches close(). Collecting {"a":[1]}: the inner array
  // raises building_ to 2, its end pushes the array and drops it to 1; the object's end pushes the
  // object, drops it to 0 and closes.
  if (!skip_ && building_) {
    stack_.push_object(n);
    if (--building_ > 0) return true;
  }
  close();
  return true;
}

bool Engine::on_array_end(std::size_t n, boost::system::error_code&) {
  if (!skip_ && building_) {
    stack_.push_array(n);
    if (--building_ > 0) return true;
  }
  close();
  return true;
}

// A key or a string that arrives in parts: the same gathering for both.
bool Engine::on_key_part(json::string_view s, std::size_t n, boost::system::error_code& ec) {
  // While building, parts go to the value stack; otherwise they gather in text_.
  return on_string_part(s, n, ec);
}

bool Engine::on_key(json::string_view s, std::size_t, boost::system::error_code&) {
  if (skip_) return true;
  if (building_) {
    stack_.push_key(s);
    return true;
  }
  std::string_view key(s.data(), s.size());
  // A non-empty text_ means earlier parts arrived and this is the last. Otherwise the key views
  // the parser's buffer with no copy.
  if (!text_.empty()) {
    text_.append(s.data(), s.size());
    key = text_;
  }
  // After a root failure, root-level keys are dropped, but text_ is still cleared.
  if (!(depth_ == 1 && rootError_)) {
    Frame& f = top();
    f.ops->key(*this, f, key);
  }
  text_.clear();
  return true;
}

bool Engine::on_string_part(json::string_view s, std::size_t, boost::system::error_code&) {
  if (skip_) return true;
  if (building_)
    stack_.push_chars(s);
  else
    text_.append(s.data(), s.size());
  return true;
}

bool Engine::on_string(json::string_view s, std::size_t, boost::system::error_code&) {
  if (skip_) return true;
  std::string_view value(s.data(), s.size());
  // While building, the parts are already on the value stack, where push_string joins them with
  // this last piece.
  if (!building_ && !text_.empty()) {
    text_.append(s.data(), s.size());
    value = text_;
  }
  Event e{Kind::string};
  e.text = value;
  deliver(e);
  // Cleared only after delivery, because e.text may view text_.
  text_.clear();
  return true;
}

// Gathered even while skipping; each number handler clears it afterwards.
bool Engine::on_number_part(json::string_view s, boost::system::error_code&) {
  number_.append(s.data(), s.size());
  return true;
}

bool Engine::on_int64(std::int64_t i, json::string_view, boost::system::error_code&) {
  number_.clear();
  Event e{Kind::int64};
  e.i = i;
  deliver(e);
  return true;
}

bool Engine::on_uint64(std::uint64_t u, json::string_view, boost::system::error_code&) {
  number_.clear();
  Event e{Kind::uint64};
  e.u = u;
  deliver(e);
  return true;
}

bool Engine::on_double(double d, json::string_view s, boost::system::error_code&) {
  // Skipped doubles are not reread, but number_ is still cleared below.
  if (!skip_) {
    // Read exactly from its text, as parseJson reads it.
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    // Without earlier parts, the number is read straight from the parser's text.
    if (!number_.empty()) {
      number_.append(s.data(), s.size());
      begin = number_.data();
      end = number_.data() + number_.size();
    }
    double exact = 0;
    auto [stop, ec] = std::from_chars(begin, end, exact);
    if (ec == std::errc() && stop == end) d = exact;
    Event e{Kind::double_};
    e.d = d;
    deliver(e);
  }
  number_.clear();
  return true;
}

bool Engine::on_bool(bool b, boost::system::error_code&) {
  Event e{Kind::boolean};
  e.b = b;
  deliver(e);
  return true;
}

bool Engine::on_null(boost::system::error_code&) {
  deliver(Event{Kind::null});
  return true;
}

// The root frame is pushed before parsing, so root-level events see a depth of 1.
void runRoot(std::string_view text, const FrameOps* ops, void* target) {
  json::parse_options options;  // strict RFC 8259, as parseJson
  options.max_depth = maxJsonDepth;
  json::basic_parser<Engine> parser(options);
  Engine& engine = parser.handler();
  engine.push(ops, target);
  boost::system::error_code ec;
  const std::size_t used = parser.write_some(false, text.data(), text.size(), ec);
  if (!ec && used < text.size()) ec = json::error::extra_data;
  if (ec) throw DecodeError("malformed JSON (" + ec.message() + ")");
  // A root decode failure is thrown only once the text has proved well-formed, so malformed text
  // always reports the syntax error.
  engine.throwRootError();
}

void Engine::throwRootError() {
  // Moves the stored error out as it throws.
  if (rootError_) throw std::move(*rootError_);
}

}  // namespace wendlow::coding::engine
