#pragma once
// A Google account connected for calendar export, and the exports it carries.
// Both decode leniently: a missing or null key takes the record's own default, a value of the
// wrong JSON type still fails.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// An export as the server sends it; the kind may be left out.
struct GoogleCalendarExportWire {
  std::string scope;
  std::string status = "active";
  std::optional<std::string> kind;
  std::optional<std::string> label;

  static constexpr auto wire =
      fields(def(&GoogleCalendarExportWire::scope, "scope"), def(&GoogleCalendarExportWire::status, "status"),
             opt(&GoogleCalendarExportWire::kind, "kind"), opt(&GoogleCalendarExportWire::label, "label"));
};

/// One export of a connected Google account: the live travel of a scope, or one trip.
struct GoogleCalendarExport {
  /// "mine", "all", "planner", another feed scope, or "trip:" followed by a trip's uuid.
  std::string scope;
  /// "active", "stopped", "revoked" or another state.
  std::string status = "active";
  /// "trip" or "feed"; derived from `scope` when the server leaves it out.
  std::string kind = "feed";
  std::optional<std::string> label;

  static constexpr auto wire =
      fields(def(&GoogleCalendarExport::scope, "scope"), def(&GoogleCalendarExport::status, "status"),
             def(&GoogleCalendarExport::kind, "kind"), opt(&GoogleCalendarExport::label, "label"));

  GoogleCalendarExport() = default;
  /// An absent kind is derived from the scope: "trip" for "trip:…", else "feed".
  GoogleCalendarExport(std::string scope, std::string status, std::optional<std::string> kind = std::nullopt,
                       std::optional<std::string> label = std::nullopt);

  static std::string kindForScope(std::string_view scope);
  using WireForm = GoogleCalendarExportWire;
  static GoogleCalendarExport fromWire(GoogleCalendarExportWire&& w) {
    return GoogleCalendarExport(std::move(w.scope), std::move(w.status), std::move(w.kind), std::move(w.label));
  }

  const std::string& id() const { return scope; }

  WL_EQUALITY(GoogleCalendarExport)
  WL_HASHING(GoogleCalendarExport)
};

/// One connected Google account.
struct GoogleCalendarAccount {
  /// The connection's id on the server; empty for an account built from the old single-account fields.
  std::string id;
  std::string email;
  bool isDefault = false;
  /// "active", "needs_reconnect", "disconnecting" or another state.
  std::string status = "active";
  std::optional<std::string> calendarName;
  std::optional<std::string> lastSyncAt;
  std::vector<GoogleCalendarExport> exports;

  static constexpr auto wire =
      fields(def(&GoogleCalendarAccount::id, "id"), def(&GoogleCalendarAccount::email, "email"),
             def(&GoogleCalendarAccount::isDefault, "isDefault"), def(&GoogleCalendarAccount::status, "status"),
             opt(&GoogleCalendarAccount::calendarName, "calendarName"),
             opt(&GoogleCalendarAccount::lastSyncAt, "lastSyncAt"), def(&GoogleCalendarAccount::exports, "exports"));

  WL_EQUALITY(GoogleCalendarAccount)
  WL_HASHING(GoogleCalendarAccount)
};

}  // namespace wendlow
