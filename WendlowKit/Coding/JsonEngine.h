#pragma once
// The decoding engine under decodeJson: one forward pass over the text that fills records straight
// from the parser's events, without building a document. Part of Json.h, which includes it at its
// end (it uses Json.h's field terms and coders and is not included on its own).
//
// The parser (Boost.JSON's basic_parser) checks the syntax of everything, skipped values included,
// and pushes events; the engine keeps a stack of frames, one per open object or array being decoded:
//   record   matches each key to the record's field list once and applies the field's term; a
//            record with a wire form decodes that form, then becomes the record by `fromWire`
//   array    decodes each element in place; a failing element fails the array (or, for a lossy
//            member, is dropped)
//   map      text-keyed objects
//   builder  values whose coder reads a document (free-form JSON members, records with a
//            hand-written decoder, coders of their own): a document of that subtree only, handed to
//            the coder, so every rule it applies stays its own
// Every rule is the document path's (Coder<T>::decode): the last of duplicate keys decides, errors
// are reported in field order with their path and never a value, and keep/lenient/lossy leave
// nothing of a failed value behind. Malformed text anywhere wins over a decoding error.

#include <boost/json/basic_parser.hpp>
#include <boost/json/value_stack.hpp>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wendlow::coding::engine {

enum class Kind : std::uint8_t { string, int64, uint64, double_, boolean, null, object, array };

/// One scalar, or the opening of an object or array.
struct Event {
  Kind kind;
  std::string_view text{};
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  bool b = false;

  bool opens() const { return kind == Kind::object || kind == Kind::array; }
};

/// The event as a document value: a scalar, or an empty container standing for an opening (enough
/// for a coder to refuse it with its own reason).
json::value asDocument(const Event& e, json::storage_ptr sp = {});

class Engine;
struct Frame;

struct FrameOps {
  /// A value arrives in the frame's current slot.
  void (*value)(Engine&, Frame&, const Event&);
  /// A key (objects only).
  void (*key)(Engine&, Frame&, std::string_view);
  /// The value in the current slot did not decode.
  void (*failed)(Engine&, Frame&, DecodeError&&);
  /// The frame's own object or array ended (the frame is on top).
  void (*close)(Engine&, Frame&);
  /// The text ended in the middle of the frame's value (malformed text): drops what it holds.
  void (*abandon)(Frame&) = nullptr;
};

inline constexpr std::size_t kMaxFields = 128;

/// One bit per field of a record.
struct FieldBits {
  std::uint64_t words[kMaxFields / 64]{};
  constexpr void set(std::size_t i) { words[i / 64] |= std::uint64_t(1) << (i % 64); }
  constexpr void reset(std::size_t i) { words[i / 64] &= ~(std::uint64_t(1) << (i % 64)); }
  constexpr bool test(std::size_t i) const { return (words[i / 64] >> (i % 64)) & 1; }
  constexpr bool containsAll(const FieldBits& other) const {
    for (std::size_t w = 0; w < kMaxFields / 64; ++w)
      if ((words[w] & other.words[w]) != other.words[w]) return false;
    return true;
  }
};

struct Frame {
  const FrameOps* ops = nullptr;
  void* target = nullptr;
  std::size_t slot = 0;
  std::size_t failuresFrom = 0;  // this frame's entries in Engine::failures
  FieldBits seen;                // records: keys met
  FieldBits given;               // records: keys met with a value other than null
  bool lossy = false;
  std::size_t place = 0;  // arrays: the elements met so far, dropped ones included
  std::string key;        // maps: the current key
};

/// A value that failed inside an open record or map, kept until its frame closes (a later duplicate
/// key can still replace it).
struct Failure {
  std::size_t slot;
  std::string key;
  DecodeError error;
};

/// The parser's handler and the frames' state.
class Engine {
 public:
  static constexpr std::size_t max_object_size = json::object::max_size();
  static constexpr std::size_t max_array_size = json::array::max_size();
  static constexpr std::size_t max_key_size = json::string::max_size();
  static constexpr std::size_t max_string_size = json::string::max_size();

  Engine() { frames_.reserve(32); }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // Handler events (basic_parser).
  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }
  bool on_object_begin(boost::system::error_code&);
  bool on_object_end(std::size_t n, boost::system::error_code&);
  bool on_array_begin(boost::system::error_code&);
  bool on_array_end(std::size_t n, boost::system::error_code&);
  bool on_key_part(json::string_view s, std::size_t, boost::system::error_code&);
  bool on_key(json::string_view s, std::size_t, boost::system::error_code&);
  bool on_string_part(json::string_view s, std::size_t, boost::system::error_code&);
  bool on_string(json::string_view s, std::size_t, boost::system::error_code&);
  bool on_number_part(json::string_view s, boost::system::error_code&);
  bool on_int64(std::int64_t i, json::string_view, boost::system::error_code&);
  bool on_uint64(std::uint64_t u, json::string_view, boost::system::error_code&);
  bool on_double(double d, json::string_view s, boost::system::error_code&);
  bool on_bool(bool b, boost::system::error_code&);
  bool on_null(boost::system::error_code&);
  bool on_comment_part(json::string_view, boost::system::error_code&) { return true; }
  bool on_comment(json::string_view, boost::system::error_code&) { return true; }

  // Frames.
  Frame& push(const FrameOps* ops, void* target);
  void pop() { --depth_; }
  Frame& top() { return frames_[depth_ - 1]; }
  /// The rest of the value that is open now is read without being decoded.
  void skipOpenValue() { ++skip_; }
  /// Delivers a failure to the frame whose slot holds the failing value.
  void fail(DecodeError&& error);
  /// The next value is built as a document and handed to `frame` (a builder frame) when complete.
  void startBuilding(json::storage_ptr sp);
  json::value takeBuilt() { return stack_.release(); }
  json::monotonic_resource& scratch();

  std::vector<Failure>& failures() { return failures_; }

  /// Throws the failure that reached the top-level value, if any.
  void throwRootError();

 private:
  void deliver(const Event& e);
  void close();
  void build(const Event& e);

  // Frames stay constructed when they are popped, so a push reuses one (a map's key keeps its
  // buffer); frames_[0, depth_) are open.
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  std::vector<Failure> failures_;
  std::size_t skip_ = 0;      // depth of the containers being skipped
  std::size_t building_ = 0;  // depth of the containers being built as a document
  json::value_stack stack_;
  std::unique_ptr<json::monotonic_resource> scratch_;
  std::string text_;    // a key or string arriving in parts
  std::string number_;  // a number's text arriving in parts
  std::optional<DecodeError> rootError_;

  friend struct RootOps;
};

/// Elements of the arrays being decoded, per element type: an array's elements are decoded here and
/// moved into a vector of exactly their number when the array ends, so the vector never grows by
/// reallocation and holds no spare capacity. The elements live in fixed chunks that never move, so
/// the element being decoded stays in place while arrays nested in it add theirs after it. A chunk
/// is freed as soon as its elements have moved out (a long array is never held twice), except one
/// spare kept for the next array.
template <class E>
class PendingElements {
 public:
  static constexpr std::size_t kChunk = std::bit_floor(std::max<std::size_t>(16, 4096 / sizeof(E)));

  PendingElements() = default;
  PendingElements(const PendingElements&) = delete;
  PendingElements& operator=(const PendingElements&) = delete;
  ~PendingElements() {
    truncate(0);
    for (E* c : chunks_) release(c);
  }

  std::size_t size() const { return size_; }

  E& emplace_back() {
    const std::size_t c = size_ / kChunk;
    if (c == chunks_.size()) chunks_.push_back(std::allocator<E>().allocate(kChunk));
    E* e = ::new (static_cast<void*>(chunks_[c] + size_ % kChunk)) E();
    ++size_;
    return *e;
  }

  void pop_back() { at(--size_).~E(); }

  /// Moves the elements from `from` on to the end of `out`.
  void moveInto(std::size_t from, std::vector<E>& out) {
    out.reserve(out.size() + (size_ - from));
    for (std::size_t i = from; i < size_; ++i) {
      E& e = at(i);
      out.push_back(std::move(e));
      e.~E();
      // A chunk all of whose elements have moved out.
      if ((i + 1) % kChunk == 0 && i + 1 - kChunk >= from) {
        release(chunks_[i / kChunk]);
        chunks_[i / kChunk] = nullptr;
      }
    }
    size_ = from;
    trim();
  }

  /// Drops the elements from `from` on.
  void truncate(std::size_t from) {
    while (size_ > from) pop_back();
    trim();
  }

 private:
  E& at(std::size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  static void release(E* chunk) {
    if (chunk) std::allocator<E>().deallocate(chunk, kChunk);
  }
  /// Keeps the chunks the elements use and one spare after them.
  void trim() {
    const std::size_t used = (size_ + kChunk - 1) / kChunk;
    E* spare = nullptr;
    for (std::size_t c = used; c < chunks_.size(); ++c) {
      if (!spare)
        spare = chunks_[c];
      else
        release(chunks_[c]);
    }
    chunks_.resize(used);
    if (spare) chunks_.push_back(spare);
  }

  std::vector<E*> chunks_;
  std::size_t size_ = 0;
};

template <class E>
PendingElements<E>& pendingElements() {
  thread_local PendingElements<E> pending;
  return pending;
}

template <class M, class = void>
struct Sink;

template <class T>
struct RecordFrame;
template <class E>
struct VectorFrame;
template <class V>
struct MapFrame;
template <class M>
struct BuilderFrame;
template <class M>
struct WireFormFrame;

/// How a coder reads: records with a field list and arrays and maps of anything get frames; text,
/// Booleans and numbers are read from the event; everything else reads a document of its value.
template <class M>
concept FramedRecord = WireRecord<M> && !CustomDecoded<M> && !HasWireForm<M>;

/// Records decoded through a wire form that has a field list: the wire form gets a frame.
template <class M>
concept WireFormed = HasWireForm<M> && !CustomDecoded<M> && FramedRecord<typename M::WireForm>;

template <class M>
concept ReadsText = requires(std::string_view s) {
  { Coder<M>::fromText(s) } -> std::same_as<M>;
};

template <class M>
concept ScalarCoded =
    std::same_as<M, std::string> || std::same_as<M, bool> || std::same_as<M, std::int64_t> || std::same_as<M, double>;

/// Values read from a single event; an opening fails with the coder's own reason.
template <class M>
struct Sink<M, std::enable_if_t<ScalarCoded<M> || (ReadsText<M> && !FramedRecord<M>)>> {
  static void read(Engine& engine, M& out, const Event& e) {
    if constexpr (std::same_as<M, std::string>) {
      if (e.kind == Kind::string) {
        // A fresh string of exactly the text's size: assigning into a shorter one would round its
        // capacity up.
        if (e.text.size() > out.capacity())
          out = std::string(e.text);
        else
          out.assign(e.text.data(), e.text.size());
        return;
      }
    } else if constexpr (ReadsText<M>) {
      if (e.kind == Kind::string) {
        out = Coder<M>::fromText(e.text);
        return;
      }
    } else if constexpr (std::same_as<M, bool>) {
      if (e.kind == Kind::boolean) {
        out = e.b;
        return;
      }
    } else if constexpr (std::same_as<M, std::int64_t>) {
      if (e.kind == Kind::int64) {
        out = e.i;
        return;
      }
    }
    (void)engine;
    out = decodeValue<M>(asDocument(e));
  }
};

/// True when the value opens an object; otherwise the coder refuses it with its own reason.
template <class M>
bool opensObject(const Event& e) {
  if (e.kind == Kind::object) return true;
  (void)decodeValue<M>(asDocument(e));  // throws: not an object
  return false;
}

/// Records with a field list, and records decoded through a wire form: readFramed (below), which a
/// record declared with WL_CODING_EXTERN instantiates in its own source file.
template <FramedRecord M>
struct Sink<M> {
  static void read(Engine& engine, M& out, const Event& e) { readFramed(engine, out, e); }
};

/// The wire form of a record being decoded, and the record it becomes when its object ends.
template <class M>
struct WireFormSlot {
  typename M::WireForm wire{};
  M* out = nullptr;
};

/// Wire forms being decoded, innermost last (their frames close in the reverse order of opening).
template <class M>
std::deque<WireFormSlot<M>>& pendingWireForms() {
  thread_local std::deque<WireFormSlot<M>> pending;
  return pending;
}

template <WireFormed M>
struct Sink<M> {
  static void read(Engine& engine, M& out, const Event& e) { readFramed(engine, out, e); }
};

template <class E>
struct Sink<std::vector<E>> {
  static void read(Engine& engine, std::vector<E>& out, const Event& e) { open(engine, out, e, false); }
  static void readLossy(Engine& engine, std::vector<E>& out, const Event& e) { open(engine, out, e, true); }

 private:
  static void open(Engine& engine, std::vector<E>& out, const Event& e, bool lossy) {
    if (e.kind != Kind::array) {
      (void)coding::asArray(asDocument(e));  // throws: not an array
      return;
    }
    out.clear();
    Frame& frame = engine.push(&VectorFrame<E>::ops, &out);
    frame.lossy = lossy;
    frame.slot = pendingElements<E>().size();
  }
};

template <class V>
struct Sink<std::map<std::string, V>> {
  static void read(Engine& engine, std::map<std::string, V>& out, const Event& e) {
    if (e.kind != Kind::object) {
      (void)coding::asObject(asDocument(e));  // throws: not an object
      return;
    }
    out.clear();
    engine.push(&MapFrame<V>::ops, &out);
  }
};

/// Everything else: the coder reads a document of the value.
template <class M, class>
struct Sink {
  static void read(Engine& engine, M& out, const Event& e) {
    if (!e.opens()) {
      out = decodeValue<M>(asDocument(e));
      return;
    }
    engine.push(&BuilderFrame<M>::ops, &out);
    if constexpr (std::same_as<M, json::value>) {
      engine.startBuilding(json::storage_ptr());  // kept: the default resource
    } else {
      engine.startBuilding(&engine.scratch());
    }
  }
};

/// A field read by a reader function of its own: a document of its value.
template <class V>
struct ReaderFrame;

template <class V>
void readWith(Engine& engine, V (*reader)(const json::value&), V& out, const Event& e) {
  if (!e.opens()) {
    out = reader(asDocument(e));
    return;
  }
  Frame& f = engine.push(&ReaderFrame<V>::ops, &out);
  f.slot = reinterpret_cast<std::size_t>(reader);
  engine.startBuilding(&engine.scratch());
}

template <class V>
struct ReaderFrame {
  static void close(Engine& engine, Frame& frame) {
    auto* out = static_cast<V*>(frame.target);
    auto reader = reinterpret_cast<V (*)(const json::value&)>(frame.slot);
    engine.pop();
    try {
      *out = reader(engine.takeBuilt());
    } catch (DecodeError& err) {
      engine.fail(std::move(err));
    }
  }
  static constexpr FrameOps ops{nullptr, nullptr, nullptr, &close};
};

template <class M>
struct BuilderFrame {
  static void close(Engine& engine, Frame& frame) {
    auto* out = static_cast<M*>(frame.target);
    engine.pop();
    if constexpr (std::same_as<M, json::value>) {
      *out = engine.takeBuilt();
    } else {
      try {
        *out = decodeValue<M>(engine.takeBuilt());
      } catch (DecodeError& err) {
        engine.fail(std::move(err));
      }
    }
  }
  static constexpr FrameOps ops{nullptr, nullptr, nullptr, &close};
};

template <class E>
struct VectorFrame {
  // frame.slot: where this array's elements start in pendingElements<E>().
  static void value(Engine& engine, Frame& frame, const Event& e) {
    E& element = pendingElements<E>().emplace_back();
    if constexpr (requires { element.placedAt(std::size_t{}); }) element.placedAt(frame.place);
    ++frame.place;
    Sink<E>::read(engine, element, e);
  }
  static void failed(Engine& engine, Frame& frame, DecodeError&& err) {
    auto& pending = pendingElements<E>();
    if (frame.lossy) {
      pending.pop_back();
      return;
    }
    err.prependIndex(pending.size() - frame.slot - 1);
    pending.truncate(frame.slot);
    engine.pop();
    engine.skipOpenValue();  // the rest of the array
    engine.fail(std::move(err));
  }
  static void close(Engine& engine, Frame& frame) {
    pendingElements<E>().moveInto(frame.slot, *static_cast<std::vector<E>*>(frame.target));
    engine.pop();
  }
  static void abandon(Frame& frame) { pendingElements<E>().truncate(frame.slot); }
  static constexpr FrameOps ops{&value, nullptr, &failed, &close, &abandon};
};

/// Finds the failure kept for a slot (records) or key (maps) of the top frame.
inline Failure* findFailure(Engine& engine, const Frame& frame, std::size_t slot, std::string_view key) {
  auto& all = engine.failures();
  for (std::size_t i = frame.failuresFrom; i < all.size(); ++i)
    if (all[i].slot == slot && all[i].key == key) return &all[i];
  return nullptr;
}

template <class V>
struct MapFrame {
  // A failed value is kept by its key until the map closes: a later duplicate of the key clears it
  // (the last duplicate decides), and the first failure still standing fails the map.
  static void key(Engine& engine, Frame& frame, std::string_view k) {
    auto& out = *static_cast<std::map<std::string, V>*>(frame.target);
    frame.key.assign(k.data(), k.size());
    auto [it, inserted] = out.try_emplace(frame.key);
    if (!inserted) {
      it->second = V{};
      if (Failure* f = findFailure(engine, frame, kFailed, frame.key)) f->slot = kCleared;
    }
  }
  static void value(Engine& engine, Frame& frame, const Event& e) {
    auto& out = *static_cast<std::map<std::string, V>*>(frame.target);
    Sink<V>::read(engine, out.find(frame.key)->second, e);
  }
  static void failed(Engine& engine, Frame& frame, DecodeError&& err) {
    if (Failure* f = findFailure(engine, frame, kCleared, frame.key)) {
      f->slot = kFailed;
      f->error = std::move(err);
      return;
    }
    engine.failures().push_back(Failure{kFailed, frame.key, std::move(err)});
  }
  static void close(Engine& engine, Frame& frame) {
    auto& all = engine.failures();
    std::optional<DecodeError> first;
    for (std::size_t i = frame.failuresFrom; i < all.size(); ++i) {
      if (all[i].slot == kCleared) continue;
      first = std::move(all[i].error);
      first->prependKey(all[i].key);
      break;
    }
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(frame.failuresFrom), all.end());
    engine.pop();
    if (first) engine.fail(std::move(*first));
  }
  static constexpr FrameOps ops{&value, &key, &failed, &close};

 private:
  static constexpr std::size_t kFailed = 0;
  static constexpr std::size_t kCleared = 1;
};

/// The value a record's member takes when its field is reset (a later duplicate key, a kept value
/// that failed): the member of a value-initialised record.
template <class T>
const T& initialRecord() {
  static const T record{};
  return record;
}

/// Fields that take another member's value when their key was missing or null, then the record's
/// own `afterDecode` step.
template <class T>
void finishRecord(T& record, const FieldBits& given) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          constexpr auto f = coding::fieldAt<I>(T::wire);
          if constexpr (f.orElse != nullptr) {
            if (!given.test(I)) record.*(f.member) = record.*(f.orElse);
          }
        }(),
        ...);
  }
  (std::make_index_sequence<WireKeys<T>::count>{});
  coding::afterDecode(record);
}

template <class T>
struct RecordFrame {
  using Keys = WireKeys<T>;
  static constexpr std::size_t n = Keys::count;
  static_assert(n <= kMaxFields, "too many fields for the decoding engine");

  template <std::size_t I>
  using FieldAt = std::decay_t<decltype(coding::fieldAt<I>(T::wire))>;

  static constexpr FieldBits requiredMask = [] {
    FieldBits mask;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((FieldAt<I>::term == Term::required ? (void)mask.set(I) : (void)0), ...);
    }
    (std::make_index_sequence<n>{});
    return mask;
  }();

  static void key(Engine& engine, Frame& frame, std::string_view k) {
    // Keys usually come in field order: the search starts after the field matched last.
    std::size_t i = frame.slot == kUnknown ? 0 : frame.slot + 1;
    if (i >= n) i = 0;
    for (std::size_t step = 0; step < n; ++step) {
      if (keyMatches(i, k)) {
        if (frame.seen.test(i)) resetTable[i](engine, frame);
        frame.seen.set(i);
        frame.slot = i;
        return;
      }
      i = i + 1 == n ? 0 : i + 1;
    }
    frame.slot = kUnknown;
  }

  static void value(Engine& engine, Frame& frame, const Event& e) {
    if (frame.slot == kUnknown) {
      if (e.opens()) engine.skipOpenValue();  // unknown keys are read, never built
      return;
    }
    if (e.kind != Kind::null) frame.given.set(frame.slot);
    valueTable[frame.slot](engine, frame, e);
  }

  static void failed(Engine& engine, Frame& frame, DecodeError&& err) {
    failTable[frame.slot](engine, frame, std::move(err));
  }

  static void close(Engine& engine, Frame& frame) { (void)closeRecord(engine, frame); }

  /// Pops the record's frame and finishes the record, or delivers its first failure; whether it
  /// decoded.
  static bool closeRecord(Engine& engine, Frame& frame) {
    T& record = *static_cast<T*>(frame.target);
    auto& all = engine.failures();
    const bool clean = all.size() == frame.failuresFrom && frame.seen.containsAll(requiredMask);
    std::optional<DecodeError> error;
    if (!clean) {
      // The first failing field in field order, as the document decode finds it.
      for (std::size_t i = 0; i < n && !error; ++i) {
        if (requiredMask.test(i) && !frame.seen.test(i)) {
          error.emplace("missing required key");
          error->prependKey(Keys::keys[i]);
          break;
        }
        for (std::size_t k = frame.failuresFrom; k < all.size(); ++k) {
          if (all[k].slot == i) {
            error = std::move(all[k].error);
            error->prependKey(Keys::keys[i]);
            break;
          }
        }
      }
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(frame.failuresFrom), all.end());
    }
    const FieldBits given = frame.given;
    engine.pop();
    if (error) {
      engine.fail(std::move(*error));
      return false;
    }
    try {
      finishRecord(record, given);
    } catch (DecodeError& err) {
      engine.fail(std::move(err));
      return false;
    }
    return true;
  }

  static constexpr FrameOps ops{&value, &key, &failed, &close};

 private:
  static constexpr std::size_t kUnknown = std::size_t(-1);

  /// Each coded field's key length and first byte, compared before its text: most fields a search
  /// passes over differ in one of them.
  struct KeyHead {
    std::size_t size;  // kUnknown for a field that is not coded
    char first;
  };
  static constexpr auto keyHeads = [] {
    std::array<KeyHead, n> heads{};
    for (std::size_t i = 0; i < n; ++i)
      heads[i] =
          KeyHead{Keys::coded[i] ? Keys::keys[i].size() : kUnknown, Keys::keys[i].empty() ? '\0' : Keys::keys[i][0]};
    return heads;
  }();
  static bool keyMatches(std::size_t i, std::string_view k) {
    const KeyHead& h = keyHeads[i];
    if (h.size != k.size()) return false;
    if (h.size == 0) return true;
    return h.first == k[0] && std::memcmp(Keys::keys[i].data() + 1, k.data() + 1, h.size - 1) == 0;
  }

  template <std::size_t I>
  static void readField(Engine& engine, Frame& frame, const Event& e) {
    constexpr auto f = coding::fieldAt<I>(T::wire);
    using F = FieldAt<I>;
    using M = typename F::Member;
    constexpr Term term = F::term;
    T& record = *static_cast<T*>(frame.target);
    if (e.kind == Kind::null) {
      if constexpr (term == Term::required) throw DecodeError("null in a required field");
      return;  // every other term keeps the member's initial value
    }
    M& m = record.*(f.member);
    if constexpr (term == Term::required || term == Term::defaulted || term == Term::kept) {
      // A run-time test: sanitizer builds of GCC do not take a function's address as a constant.
      if (f.read != nullptr) {
        readWith(engine, f.read, m, e);
      } else if constexpr (Decodable<M>) {
        // A nested record decodes into a value-initialised one, whatever the member starts as.
        if constexpr (FramedRecord<M>) m = M{};
        Sink<M>::read(engine, m, e);
      } else {
        throw DecodeError("no reader for this field");
      }
    } else if constexpr (term == Term::optional || term == Term::lenient) {
      using V = typename IsOptional<M>::Inner;
      if (f.read != nullptr) {
        readWith(engine, f.read, m.emplace(), e);
      } else if constexpr (Decodable<V>) {
        Sink<V>::read(engine, m.emplace(), e);
      } else {
        throw DecodeError("no reader for this field");
      }
    } else if constexpr (term == Term::lossy || term == Term::salvaged) {
      if constexpr (IsOptional<M>::value) {
        using V = typename IsOptional<M>::Inner;
        if (term == Term::salvaged && e.kind != Kind::array) {
          if (e.opens()) engine.skipOpenValue();  // a value of another kind leaves it as it was
          return;
        }
        Sink<V>::readLossy(engine, m.emplace(), e);
      } else {
        if (term == Term::salvaged && e.kind != Kind::array) {
          if (e.opens()) engine.skipOpenValue();
          return;
        }
        Sink<M>::readLossy(engine, m, e);
      }
    }
  }

  template <std::size_t I>
  static void fieldFailed(Engine& engine, Frame& frame, DecodeError&& err) {
    constexpr auto f = coding::fieldAt<I>(T::wire);
    constexpr Term term = FieldAt<I>::term;
    T& record = *static_cast<T*>(frame.target);
    if constexpr (term == Term::kept) {
      record.*(f.member) = initialRecord<T>().*(f.member);
    } else if constexpr (term == Term::lenient) {
      record.*(f.member) = std::nullopt;
    } else {
      engine.failures().push_back(Failure{I, {}, std::move(err)});
    }
  }

  template <std::size_t I>
  static void resetField(Engine& engine, Frame& frame) {
    constexpr auto f = coding::fieldAt<I>(T::wire);
    T& record = *static_cast<T*>(frame.target);
    record.*(f.member) = initialRecord<T>().*(f.member);
    frame.given.reset(I);
    auto& all = engine.failures();
    for (std::size_t k = frame.failuresFrom; k < all.size(); ++k) {
      if (all[k].slot == I) {
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(k));
        break;
      }
    }
  }

  using ValueFn = void (*)(Engine&, Frame&, const Event&);
  using FailFn = void (*)(Engine&, Frame&, DecodeError&&);
  using ResetFn = void (*)(Engine&, Frame&);

  static constexpr auto valueTable = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<ValueFn, n>{&readField<I>...};
  }
  (std::make_index_sequence<n>{});
  static constexpr auto failTable = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<FailFn, n>{&fieldFailed<I>...};
  }
  (std::make_index_sequence<n>{});
  static constexpr auto resetTable = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<ResetFn, n>{&resetField<I>...};
  }
  (std::make_index_sequence<n>{});
};

template <class M>
struct WireFormFrame {
  using W = typename M::WireForm;
  static void close(Engine& engine, Frame& frame) {
    const bool decoded = RecordFrame<W>::closeRecord(engine, frame);
    auto& pending = pendingWireForms<M>();
    WireFormSlot<M> slot = std::move(pending.back());
    pending.pop_back();
    if (!decoded) return;
    try {
      *slot.out = M::fromWire(std::move(slot.wire));
    } catch (DecodeError& err) {
      engine.fail(std::move(err));
    }
  }
  static void abandon(Frame&) { pendingWireForms<M>().pop_back(); }
  static constexpr FrameOps ops{&RecordFrame<W>::value, &RecordFrame<W>::key, &RecordFrame<W>::failed, &close,
                                &abandon};
};

template <class M>
void readFramed(Engine& engine, M& out, const Event& e) {
  if constexpr (FramedRecord<M>) {
    if (!opensObject<M>(e)) return;
    engine.push(&RecordFrame<M>::ops, &out);
  } else if constexpr (WireFormed<M>) {
    if (!opensObject<M>(e)) return;
    WireFormSlot<M>& slot = pendingWireForms<M>().emplace_back();
    slot.out = &out;
    engine.push(&WireFormFrame<M>::ops, &slot.wire);
  } else {
    Sink<M>::read(engine, out, e);
  }
}

/// The top-level value.
template <class T>
struct RootFrame {
  static void value(Engine& engine, Frame& frame, const Event& e) {
    Sink<T>::read(engine, *static_cast<T*>(frame.target), e);
  }
};

/// Parses `text`, decoding the top-level value through `ops` into `target`; throws the first error.
void runRoot(std::string_view text, const FrameOps* ops, void* target);

template <class T>
T decode(std::string_view text) {
  if constexpr (HasWireForm<T>) {
    return T::fromWire(decode<typename T::WireForm>(text));
  } else {
    static constexpr FrameOps ops{&RootFrame<T>::value, nullptr, nullptr, nullptr};
    T out{};
    runRoot(text, &ops, &out);
    return out;
  }
}

}  // namespace wendlow::coding::engine
