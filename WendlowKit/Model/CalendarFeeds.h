#pragma once
// Calendar feed records: the subscription feeds of the account, the Google Calendar connection,
// and the calendar links of one trip.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WendlowKit/Calendar/CalendarNames.h"
#include "WendlowKit/Calendar/GoogleCalendarAccount.h"
#include "WendlowKit/Coding/Json.h"

namespace wendlow {

/// A calendar app that has fetched a feed.
struct FeedSeenBy {
  /// "google", "apple", "outlook", "fantastical" or another key.
  std::string client;
  /// ISO 8601 date and time with zone, with or without fractional seconds.
  std::string lastAt;

  static constexpr auto wire = fields(req(&FeedSeenBy::client, "client"), req(&FeedSeenBy::lastAt, "lastAt"));
  WL_EQUALITY(FeedSeenBy)
  WL_HASHING(FeedSeenBy)
};

/// One calendar subscription feed of the account.
struct CalendarFeed {
  std::string scope;
  std::string label;
  std::string kind;
  std::optional<std::string> slug;
  std::string url;
  std::optional<std::vector<FeedSeenBy>> seenBy;
  std::optional<std::string> name;
  std::optional<std::string> webcalUrl;
  std::optional<std::string> googleUrl;
  std::optional<std::string> outlookUrl;

  static constexpr auto wire =
      fields(req(&CalendarFeed::scope, "scope"), req(&CalendarFeed::label, "label"), req(&CalendarFeed::kind, "kind"),
             opt(&CalendarFeed::slug, "slug"), req(&CalendarFeed::url, "url"), opt(&CalendarFeed::seenBy, "seenBy"),
             opt(&CalendarFeed::name, "name"), opt(&CalendarFeed::webcalUrl, "webcalUrl"),
             opt(&CalendarFeed::googleUrl, "googleUrl"), opt(&CalendarFeed::outlookUrl, "outlookUrl"));

  const std::string& id() const { return scope; }

  /// `name` when present (even empty), else the default name of the scope and label.
  std::string displayName() const;
  /// The subscribe links, the server's ready-made ones taking the place of the built ones.
  CalendarClientLinks feedLinks() const;
  /// The display name of a calendar-app key ("google" gives "Google Calendar"); exact match.
  static std::string clientName(std::string_view key);
  /// A sentence naming which calendar apps checked the feed and when the first one did, or absent
  /// when no app has. The relative time and the list joining follow `locale` (an ICU locale id;
  /// empty means the current locale); the fixed words are English.
  std::optional<std::string> seenBySummary(std::chrono::system_clock::time_point now,
                                           std::string_view locale = {}) const;

  WL_EQUALITY(CalendarFeed)
  WL_HASHING(CalendarFeed)
};

/// The Google Calendar connection state (compares, does not hash).
struct GoogleCalendarStatus {
  bool offered = false;
  bool connected = false;
  std::optional<std::string> email;
  std::optional<std::string> status;
  std::optional<std::string> lastSyncAt;
  std::optional<std::string> feedScope;
  std::optional<std::string> calendarName;
  std::optional<std::vector<GoogleCalendarAccount>> accounts;
  std::optional<bool> pending;
  std::optional<std::string> pendingText;

  static constexpr auto wire =
      fields(req(&GoogleCalendarStatus::offered, "offered"), req(&GoogleCalendarStatus::connected, "connected"),
             opt(&GoogleCalendarStatus::email, "email"), opt(&GoogleCalendarStatus::status, "status"),
             opt(&GoogleCalendarStatus::lastSyncAt, "lastSyncAt"), opt(&GoogleCalendarStatus::feedScope, "feedScope"),
             opt(&GoogleCalendarStatus::calendarName, "calendarName"), opt(&GoogleCalendarStatus::accounts, "accounts"),
             opt(&GoogleCalendarStatus::pending, "pending"), opt(&GoogleCalendarStatus::pendingText, "pendingText"));

  /// Connected, with the status exactly "needs_reconnect".
  bool needsReconnect() const;
  /// `pending` present and true.
  bool isPending() const { return pending.value_or(false); }
  /// `feedScope` when present (even empty), else "mine".
  std::string effectiveFeedScope() const { return feedScope.value_or("mine"); }

  WL_EQUALITY(GoogleCalendarStatus)
};

/// The start of a Google Calendar connection: the attempt id and the consent page to open.
struct GoogleCalendarAttempt {
  std::string attempt;
  std::string authUrl;
  static constexpr auto wire =
      fields(req(&GoogleCalendarAttempt::attempt, "attempt"), req(&GoogleCalendarAttempt::authUrl, "authUrl"));
};

/// The calendar file and feed of one trip.
struct TripCalendarLinks {
  std::string icsPath;
  std::string feedUrl;
  std::string webcalUrl;
  std::string how;
  static constexpr auto wire =
      fields(req(&TripCalendarLinks::icsPath, "icsPath"), req(&TripCalendarLinks::feedUrl, "feedUrl"),
             req(&TripCalendarLinks::webcalUrl, "webcalUrl"), req(&TripCalendarLinks::how, "how"));
};

/// The subscribe links of one trip's feed.
struct TripFeedLinks {
  std::optional<std::string> token;
  std::optional<std::string> how;
  std::string url;
  std::string webcalUrl;
  std::string googleUrl;
  std::string outlookUrl;
  std::string name;
  static constexpr auto wire =
      fields(opt(&TripFeedLinks::token, "token"), opt(&TripFeedLinks::how, "how"), req(&TripFeedLinks::url, "url"),
             req(&TripFeedLinks::webcalUrl, "webcalUrl"), req(&TripFeedLinks::googleUrl, "googleUrl"),
             req(&TripFeedLinks::outlookUrl, "outlookUrl"), req(&TripFeedLinks::name, "name"));
};

/// How the browser handed a Google Calendar connection back to the app.
/// Read from the return address "wendlow://calendar/google?attempt=…&secret=…&result=…".
class GoogleCalendarCallback {
 public:
  enum class Case { finish, denied, failed };

  static GoogleCalendarCallback finish(std::string attempt, std::string secret);
  static GoogleCalendarCallback denied() { return GoogleCalendarCallback(Case::denied); }
  static GoogleCalendarCallback failed() { return GoogleCalendarCallback(Case::failed); }

  /// Addresses longer than this are not return addresses.
  static constexpr std::size_t maxAddressLength = 8192;

  /// Reads a return address for the awaited attempt. Nothing when the address is not for this app,
  /// this feature or this attempt (or is not a well-formed address); otherwise one of the three cases.
  static std::optional<GoogleCalendarCallback> fromUrl(std::string_view url, std::string_view expectedAttempt);

  Case kind() const { return case_; }
  /// The attempt id and the secret; empty unless the case is `finish`.
  const std::string& attempt() const { return attempt_; }
  const std::string& secret() const { return secret_; }

  friend bool operator==(const GoogleCalendarCallback& a, const GoogleCalendarCallback& b);

 private:
  explicit GoogleCalendarCallback(Case c) : case_(c) {}
  Case case_;
  std::string attempt_;
  std::string secret_;
};

}  // namespace wendlow
