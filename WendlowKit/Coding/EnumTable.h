#pragma once
// Enums and their texts: one constexpr table per enum, and everything else comes from it.
//
// An enum with wire texts declares, in the enum's own namespace (for an enum nested in a class too),
// a function `wireTexts` that returns its table of (case, wire text):
//
//   enum class DreamKind { hotel, villa, place };
//   constexpr EnumTable<DreamKind, 3> wireTexts(DreamKind) {
//     return {{{{DreamKind::hotel, "hotel"}, {DreamKind::villa, "villa"}, {DreamKind::place, "place"}}},
//             "dream kind"};
//   }
//
// and gets, found through the enum's type:
//   rawValue(e)              the wire text of a case
//   enumFromRaw<E>(text)     the case with exactly that text (letter case counts), or none
//   enumCases<E>()           the cases in table order
//   Coder<E>                 a JSON string; a text that names no case fails ("unknown <name>"), or gives
//                            `fallback` when the table names one; `lowerCase` lower-cases (text::lower)
//                            before matching; any other JSON value fails
//   hashAppend(h, e)         hashes the wire text, so records holding the enum hash by what they send
//
// (Coder<E> and hashAppend live in Json.h, which includes this header.)
//
// Other texts of an enum (labels, symbol names) are further EnumTables of the same type, read with
// `table.text(e)`. Never write a switch, a row struct or a Coder specialisation for an enum's texts.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace wendlow {

template <class E>
struct EnumCase {
  E value;
  std::string_view text;
};

template <class E, std::size_t N>
struct EnumTable {
  std::array<EnumCase<E>, N> cases;
  /// What the enum is, for decoding errors ("unknown <name>").
  std::string_view name{};
  /// Decoding a text that names no case gives this instead of failing.
  std::optional<E> fallback{};
  /// Decoding lower-cases the text (text::lower) before matching.
  bool lowerCase = false;

  /// The text of `e`; empty for a value outside the table.
  constexpr std::string_view text(E e) const {
    for (const EnumCase<E>& c : cases)
      if (c.value == e) return c.text;
    return {};
  }
  /// The case whose text is exactly `t`, or none.
  constexpr std::optional<E> find(std::string_view t) const {
    for (const EnumCase<E>& c : cases)
      if (c.text == t) return c.value;
    return std::nullopt;
  }
  constexpr std::array<E, N> values() const {
    std::array<E, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = cases[i].value;
    return out;
  }
};

/// An enum that declares its wire texts.
template <class E>
concept WireEnum = std::is_enum_v<E> && requires(E e) {
  wireTexts(e).find(std::string_view{});
};

template <WireEnum E>
constexpr std::string_view rawValue(E e) {
  return wireTexts(e).text(e);
}

template <WireEnum E>
constexpr std::optional<E> enumFromRaw(std::string_view raw) {
  return wireTexts(E{}).find(raw);
}

template <WireEnum E>
constexpr auto enumCases() {
  return wireTexts(E{}).values();
}

}  // namespace wendlow
