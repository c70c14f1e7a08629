/*
 * Derives Google Calendar display state and export decisions from server replies, and turns failed
 * calls into sentences. The gcal functions classify exports and accounts by their kind, scope and
 * status strings. effect, linkedAccounts, exportTargets and unconnectedAddresses build on those
 * checks, and exportTargets and unconnectedAddresses start from linkedAccounts.
 * GoogleCalendarMessage rethrows a stored exception to sort it by type, status and message.
 */
#include "WendlowKit/Feeds/GoogleCalendarModel.h"

#include <set>

#include "WendlowKit/API/PlainError.h"
#include "WendlowKit/API/Transport.h"
#include "WendlowKit/API/WLError.h"
#include "WendlowKit/Coding/Text.h"

namespace wendlow {

namespace gcal {

// An export counts as a trip export when either its kind says so or its scope starts with "trip:".
bool isTrip(const GoogleCalendarExport& e) { return e.kind == "trip" || text::startsWith(e.scope, "trip:"); }
bool isStopped(const GoogleCalendarExport& e) { return e.status == "stopped"; }
bool isRevoked(const GoogleCalendarExport& e) { return e.status == "revoked"; }

std::string title(const GoogleCalendarExport& e) {
  const std::string label(text::trimWhitespaceAndNewlines(e.label.value_or("")));
  if (isTrip(e)) return label.empty() ? "One trip" : label;
  if (e.scope == "mine") return "Your own travel";
  if (e.scope == "all") return "Everyone's travel";
  if (e.scope == "planner") return "Trips you plan for others";
  constexpr std::string_view prefix = "Planning for ";
  // A person feed titled "Planning for Ana" reads "Ana". A missing, blank or bare-prefix label
  // reads "Selected people".
  std::string rest = text::startsWith(label, prefix) ? label.substr(prefix.size()) : label;
  return rest.empty() ? "Selected people" : rest;
}

bool hasAddress(const GoogleCalendarAccount& a) { return !a.email.empty(); }
std::string displayEmail(const GoogleCalendarAccount& a) { return a.email.empty() ? "Google account" : a.email; }
bool needsReconnect(const GoogleCalendarAccount& a) { return a.status == "needs_reconnect"; }
bool isDisconnecting(const GoogleCalendarAccount& a) { return a.status == "disconnecting"; }
bool isLegacyShape(const GoogleCalendarAccount& a) { return a.id.empty(); }
bool canTakeExports(const GoogleCalendarAccount& a) {
  return hasAddress(a) && !needsReconnect(a) && !isDisconnecting(a);
}

std::optional<GoogleCalendarExport> feedExport(const GoogleCalendarAccount& a) {
  for (const GoogleCalendarExport& e : a.exports)
    if (!isTrip(e)) return e;
  return std::nullopt;
}

std::vector<GoogleCalendarExport> tripExports(const GoogleCalendarAccount& a) {
  std::vector<GoogleCalendarExport> out;
  for (const GoogleCalendarExport& e : a.exports)
    if (isTrip(e)) out.push_back(e);
  return out;
}

std::string calendarTitle(const GoogleCalendarAccount& a) { return a.calendarName.value_or("Wendlow"); }

// Revoked exports are ignored throughout. A stopped export still counts for a feed target but not
// for a trip target.
GoogleExportEffect effect(const GoogleCalendarAccount& a, const GoogleExportTarget& target) {
  using K = GoogleExportEffect::Kind;
  std::vector<const GoogleCalendarExport*> live;
  for (const GoogleCalendarExport& e : a.exports)
    if (!isRevoked(e)) live.push_back(&e);
  // Only the first live non-trip export is compared, so an account has at most one feed export in
  // effect. An equal scope means nothing changes, and any other scope is replaced under that
  // export's title.
  if (target.kind() == GoogleExportTarget::Kind::feed) {
    for (const GoogleCalendarExport* e : live) {
      if (isTrip(*e)) continue;
      if (e->scope == target.scope()) return {K::alreadyThere, {}};
      return {K::replaces, title(*e)};
    }
    return {K::adds, {}};
  }
  // A trip target is already there only when a live, unstopped export has the same scope.
  for (const GoogleCalendarExport* e : live)
    if (e->scope == target.scope() && !isStopped(*e)) return {K::alreadyThere, {}};
  return {K::adds, {}};
}

// The defaults and the rest each keep the reply's order. Disconnecting accounts are dropped before
// the split.
std::vector<GoogleCalendarAccount> linkedAccounts(const GoogleCalendarStatus& s) {
  if (s.accounts && !s.accounts->empty()) {
    std::vector<GoogleCalendarAccount> defaults, others;
    for (const GoogleCalendarAccount& a : *s.accounts) {
      if (isDisconnecting(a)) continue;
      (a.isDefault ? defaults : others).push_back(a);
    }
    for (GoogleCalendarAccount& a : others) defaults.push_back(std::move(a));
    return defaults;
  }
  // With no accounts listed, the old single-account fields make one account with an empty id,
  // which isLegacyShape detects.
  if (!s.connected) return {};
  GoogleCalendarAccount legacy;
  legacy.email = s.email.value_or("");
  legacy.isDefault = true;
  legacy.status = s.status.value_or("active");
  legacy.calendarName = s.calendarName;
  legacy.lastSyncAt = s.lastSyncAt;
  // A missing accounts field means the old reply shape, where the feed scope defaults to "mine". A
  // present but empty list adds a feed export only when a feedScope is given.
  if (!s.accounts)
    legacy.exports.emplace_back(s.feedScope.value_or("mine"), "active");
  else if (s.feedScope)
    legacy.exports.emplace_back(*s.feedScope, "active");
  return {legacy};
}

std::vector<GoogleCalendarAccount> exportTargets(const GoogleCalendarStatus& s) {
  std::vector<GoogleCalendarAccount> out;
  for (GoogleCalendarAccount& a : linkedAccounts(s))
    if (canTakeExports(a)) out.push_back(std::move(a));
  return out;
}

bool syncAvailable(const GoogleCalendarStatus& s) {
  return s.offered || s.connected || (s.accounts && !s.accounts->empty());
}

std::vector<std::string> unconnectedAddresses(const GoogleCalendarStatus& s, const std::vector<AccountEmail>& emails) {
  std::set<std::string> known;
  for (const GoogleCalendarAccount& a : linkedAccounts(s)) known.insert(text::lower(a.email));
  std::vector<std::string> out;
  for (const AccountEmail& e : emails) {
    if (!e.verified) continue;
    const std::string key = text::lower(e.email);
    if (key.empty() || known.count(key)) continue;
    known.insert(key);
    out.push_back(e.email);
  }
  return out;
}

bool needsReconnect(const GoogleCalendarSyncOutcome& o) { return o.skipped == "needs_reconnect"; }
bool isPendingSkip(const GoogleCalendarSyncOutcome& o) { return o.skipped == "pending update"; }
// A missing "ok" counts as success, provided nothing was skipped.
bool succeeded(const GoogleCalendarSyncOutcome& o) { return o.ok != false && !o.skipped; }

}  // namespace gcal

namespace {

// Only this exact combination counts as pending: server kind, status 503, and the phrase anywhere
// in the message, in any letter case.
bool isPendingServer(const WLError& e) {
  return e.kind() == WLError::Kind::server && e.status() == 503 &&
         text::lower(e.message()).find("finishing an update") != std::string::npos;
}

// "not_found" or "trip:12" count as bare codes. Any space, upper-case letter or other sign makes
// the message showable.
bool isBareCode(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == ':' || c == '-'))
      return false;
  return true;
}

}  // namespace

bool GoogleCalendarMessage::isShowable(std::string_view message) {
  return !message.empty() && !text::startsWith(message, "Request failed (") && !isBareCode(message);
}

// A null pointer, or an error that is not a WLError, is not pending.
bool GoogleCalendarMessage::isPending(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const WLError& e) {
    return isPendingServer(e);
  } catch (...) {
  }
  return false;
}

// The order matters: a pending 503 is retryable before the status rules run. Unauthorized is never
// retryable, whatever its status. Network errors are always retryable, and a null pointer or any
// other error type is not.
bool GoogleCalendarMessage::isRetryable(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const WLError& e) {
    if (isPendingServer(e)) return true;
    if (e.kind() == WLError::Kind::unauthorized) return false;
    if (e.kind() == WLError::Kind::badResponse) return true;
    return e.status() == 408 || e.status() == 429 || e.status() >= 500;
  } catch (const TransportError&) {
    return true;
  } catch (...) {
  }
  return false;
}

// A null pointer and errors of any other type fall back to `fallback`.
std::string GoogleCalendarMessage::text(const std::exception_ptr& error, std::string_view fallback) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const WLError& e) {
    if (isPendingServer(e)) return std::string(pending);
    if (e.kind() == WLError::Kind::server) {
      const std::string message(text::trimWhitespaceAndNewlines(e.message()));
      // A 4xx error shows the server's own message when it is fit to show, and otherwise the fixed
      // notAccepted sentence.
      if (e.status() >= 400 && e.status() <= 499) return isShowable(message) ? message : std::string(notAccepted);
      // A 503 message is shown only if it also does not start with "Request failed" in any form,
      // which is stricter than isShowable alone. All other server errors go through PlainError.
      if (e.status() == 503 && isShowable(message) && !text::startsWith(message, "Request failed")) return message;
    }
    return PlainError::message(e);
  } catch (const TransportError& e) {
    return PlainError::message(e);
  } catch (...) {
  }
  return std::string(fallback);
}

}  // namespace wendlow
