#pragma once
// What the Google Calendar export would do and how its state and errors read: the derived values of
// connected accounts and their exports, the accounts to list, and one sentence per failed call.
// Values and pure functions only.

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "WendlowKit/Calendar/GoogleCalendarAccount.h"
#include "WendlowKit/Calendar/GoogleCalendarSyncOutcome.h"
#include "WendlowKit/Calendar/GoogleExportTarget.h"
#include "WendlowKit/Model/Account.h"
#include "WendlowKit/Model/CalendarFeeds.h"

namespace wendlow {

/// What exporting a target to an account would do.
struct GoogleExportEffect {
  enum class Kind { replaces, adds, alreadyThere };
  Kind kind = Kind::adds;
  /// The title of the export that would be replaced (replaces only).
  std::string replaced;
  friend bool operator==(const GoogleExportEffect&, const GoogleExportEffect&) = default;
};

namespace gcal {

bool isTrip(const GoogleCalendarExport& e);
bool isStopped(const GoogleCalendarExport& e);
bool isRevoked(const GoogleCalendarExport& e);
/// The label shown for an export.
std::string title(const GoogleCalendarExport& e);

bool hasAddress(const GoogleCalendarAccount& a);
/// The e-mail, or "Google account" when it is empty.
std::string displayEmail(const GoogleCalendarAccount& a);
bool needsReconnect(const GoogleCalendarAccount& a);
bool isDisconnecting(const GoogleCalendarAccount& a);
bool isLegacyShape(const GoogleCalendarAccount& a);
/// An address, and neither reconnecting nor disconnecting.
bool canTakeExports(const GoogleCalendarAccount& a);
/// The first export that is not a trip export, in any status.
std::optional<GoogleCalendarExport> feedExport(const GoogleCalendarAccount& a);
std::vector<GoogleCalendarExport> tripExports(const GoogleCalendarAccount& a);
/// `calendarName` when present (even empty), else "Wendlow".
std::string calendarTitle(const GoogleCalendarAccount& a);
GoogleExportEffect effect(const GoogleCalendarAccount& a, const GoogleExportTarget& target);

/// The accounts to list: default ones first, never a disconnecting one; the old single-account
/// fields give one account when the reply lists none.
std::vector<GoogleCalendarAccount> linkedAccounts(const GoogleCalendarStatus& s);
std::vector<GoogleCalendarAccount> exportTargets(const GoogleCalendarStatus& s);
bool syncAvailable(const GoogleCalendarStatus& s);
/// Verified addresses of the account that no listed Google account has yet, first spelling kept.
std::vector<std::string> unconnectedAddresses(const GoogleCalendarStatus& s, const std::vector<AccountEmail>& emails);

bool needsReconnect(const GoogleCalendarSyncOutcome& o);
bool isPendingSkip(const GoogleCalendarSyncOutcome& o);
/// "ok" not false and nothing skipped.
bool succeeded(const GoogleCalendarSyncOutcome& o);

}  // namespace gcal

/// Sentences for failed Google Calendar calls.
struct GoogleCalendarMessage {
  GoogleCalendarMessage() = delete;
  static constexpr std::string_view pending = "Finishing an update, try again in a minute.";
  static constexpr std::string_view notAccepted =
      "Google Calendar could not make that change. Refresh the list to see what is connected.";

  /// A 503 whose message says an update is finishing.
  static bool isPending(const std::exception_ptr& error);
  /// Whether trying again may help.
  static bool isRetryable(const std::exception_ptr& error);
  /// The sentence to show; `fallback` for errors that are neither the API's nor the network's.
  static std::string text(const std::exception_ptr& error, std::string_view fallback);
  /// A server message fit to show: not empty, not "Request failed (...", not a bare code.
  static bool isShowable(std::string_view message);
};

}  // namespace wendlow
