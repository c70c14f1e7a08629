/*
 * Maps first-run step states to and from their wire text. The decoder fails on any text that is
 * not one of the three names.
 */
#include "WendlowKit/Planning/FirstRun.h"

namespace wendlow {

std::string_view rawValue(FirstRunStep::State state) {
  switch (state) {
    case FirstRunStep::State::done:
      return "done";
    case FirstRunStep::State::current:
      return "current";
    case FirstRunStep::State::todo:
      return "todo";
  }
  // Reached only for a value outside the enum's named cases.
  return "todo";
}

std::optional<FirstRunStep::State> firstRunStateFromRaw(std::string_view raw) {
  // The comparison is exact, so "Done" matches no state.
  for (auto s : {FirstRunStep::State::done, FirstRunStep::State::current, FirstRunStep::State::todo})
    if (rawValue(s) == raw) return s;
  return std::nullopt;
}

FirstRunStep::State Coder<FirstRunStep::State>::decode(const json::value& v) {
  if (auto s = firstRunStateFromRaw(coding::readString(v))) return *s;
  coding::fail("unknown first-run step state");
}

}  // namespace wendlow
