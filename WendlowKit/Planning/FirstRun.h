#pragma once
// First-run progress: the onboarding checklist as the server keeps it. The client has no steps of
// its own; keys, labels and order all come from the server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

struct FirstRunStep {
  enum class State { done, current, todo };

  std::string key;
  std::string label;
  State state = State::todo;

  static constexpr auto wire =
      fields(req(&FirstRunStep::key, "key"), req(&FirstRunStep::label, "label"), req(&FirstRunStep::state, "state"));
  const std::string& id() const { return key; }
  WL_EQUALITY(FirstRunStep)
  WL_HASHING(FirstRunStep)
};

std::string_view rawValue(FirstRunStep::State state);
/// The state with exactly that raw value (letter case counts); any other text gives nothing.
std::optional<FirstRunStep::State> firstRunStateFromRaw(std::string_view raw);
inline void hashAppend(Hasher& h, FirstRunStep::State s) { h.feed(text::canonicalHash(rawValue(s))); }

/// A JSON string holding one of the three raw values; anything else fails.
template <>
struct Coder<FirstRunStep::State> {
  static FirstRunStep::State decode(const json::value& v);
  static json::value encode(FirstRunStep::State s, json::storage_ptr sp) {
    return json::value(json::string(rawValue(s), sp));
  }
};

/// The reply of GET "me/first-run". Compares, does not hash.
struct FirstRunProgress {
  std::string address;
  std::vector<FirstRunStep> steps;
  std::int64_t pending{};
  /// Missing or null reads as empty; always written.
  std::vector<std::string> senders;

  static constexpr auto wire =
      fields(req(&FirstRunProgress::address, "address"), req(&FirstRunProgress::steps, "steps"),
             req(&FirstRunProgress::pending, "pending"), def(&FirstRunProgress::senders, "senders"));
  WL_EQUALITY(FirstRunProgress)
};

}  // namespace wendlow
