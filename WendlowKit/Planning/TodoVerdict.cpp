/*
 * Maps each verdict to its raw text and back through one table, searched front to back.
 */
#include "WendlowKit/Planning/TodoVerdict.h"

#include <array>
#include <utility>

namespace wendlow {

namespace {

constexpr std::array<std::pair<WLTodoVerdict, std::string_view>, 4> verdicts = {{
    {WLTodoVerdict::done, "done"},
    {WLTodoVerdict::dismissed, "dismissed"},
    {WLTodoVerdict::snoozed, "snoozed"},
    {WLTodoVerdict::open, "open"},
}};

}  // namespace

std::string_view rawValue(WLTodoVerdict verdict) {
  for (const auto& [v, raw] : verdicts)
    if (v == verdict) return raw;
  // This line is reached only for a value outside the four enumerators, which reads as "open".
  return "open";
}

std::optional<WLTodoVerdict> todoVerdictFromRaw(std::string_view raw) {
  for (const auto& [v, text] : verdicts)
    if (text == raw) return v;
  return std::nullopt;
}

}  // namespace wendlow
