#pragma once
// Replies of the Google Calendar sync and subscribe calls.

#include <optional>
#include <string>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

struct GoogleCalendarSyncOutcome {
  std::optional<bool> ok;
  /// The server's reason for not syncing ("needs_reconnect", "pending update", ...).
  std::optional<std::string> skipped;

  static constexpr auto wire =
      fields(opt(&GoogleCalendarSyncOutcome::ok, "ok"), opt(&GoogleCalendarSyncOutcome::skipped, "skipped"));
  WL_EQUALITY(GoogleCalendarSyncOutcome)
};

struct GoogleCalendarSubscribeOutcome {
  std::optional<bool> ok;
  std::optional<std::string> email;
  std::optional<bool> created;

  static constexpr auto wire =
      fields(opt(&GoogleCalendarSubscribeOutcome::ok, "ok"), opt(&GoogleCalendarSubscribeOutcome::email, "email"),
             opt(&GoogleCalendarSubscribeOutcome::created, "created"));
  WL_EQUALITY(GoogleCalendarSubscribeOutcome)
};

}  // namespace wendlow
