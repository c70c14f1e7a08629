#pragma once
// First-run progress: the onboarding checklist as the server keeps it. The client has no steps of
// its own; keys, labels and order all come from the server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/EnumTable.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

struct FirstRunStep {
  enum class State { done, current, todo };
  friend constexpr EnumTable<State, 3> wireTexts(State) {
    return {{{{State::done, "done"}, {State::current, "current"}, {State::todo, "todo"}}}, "first-run step state"};
  }

  std::string key;
  std::string label;
  State state = State::todo;

  static constexpr auto wire =
      fields(req(&FirstRunStep::key, "key"), req(&FirstRunStep::label, "label"), req(&FirstRunStep::state, "state"));
  const std::string& id() const { return key; }
  WL_EQUALITY(FirstRunStep)
  WL_HASHING(FirstRunStep)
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
