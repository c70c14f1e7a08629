#pragma once
// The states a to-do can be given: done, dismissed, snoozed or open again. Not JSON-coded on its
// own; the state request writes its raw text.

#include <optional>
#include <string_view>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

enum class WLTodoVerdict { done, dismissed, snoozed, open };

/// "done", "dismissed", "snoozed" or "open".
std::string_view rawValue(WLTodoVerdict verdict);
/// The verdict with exactly that raw text (letter case counts); any other text gives nothing.
std::optional<WLTodoVerdict> todoVerdictFromRaw(std::string_view raw);
inline void hashAppend(Hasher& h, WLTodoVerdict v) { h.feed(text::canonicalHash(rawValue(v))); }

}  // namespace wendlow
