// Calendar feeds, the Google Calendar connection, a trip's calendar and share links.

#include "WendlowKit/API/WLClient.h"
#include "WendlowKit/Calendar/GoogleCalendarAccount.h"
#include "WendlowKit/Calendar/GoogleCalendarSyncOutcome.h"
#include "WendlowKit/Calendar/GoogleExportTarget.h"
#include "WendlowKit/Coding/Text.h"
#include "WendlowKit/Model/CalendarFeeds.h"

namespace wendlow {

namespace {

// Reply of GET me/feeds.
struct FeedsOut {
  std::vector<CalendarFeed> feeds;
  static constexpr auto wire = fields(req(&FeedsOut::feeds, "feeds"));
};

struct PeopleFeedIn {
  std::vector<std::string> slugs;
  static constexpr auto wire = fields(req(&PeopleFeedIn::slugs, "slugs"));
};

// Reply of the people-feed call. slugs is decoded but peopleFeed does not copy it.
struct PeopleFeedOut {
  std::string scope;
  std::vector<std::string> slugs;
  std::string label;
  std::string url;
  std::optional<std::string> name;
  static constexpr auto wire =
      fields(req(&PeopleFeedOut::scope, "scope"), req(&PeopleFeedOut::slugs, "slugs"),
             req(&PeopleFeedOut::label, "label"), req(&PeopleFeedOut::url, "url"), opt(&PeopleFeedOut::name, "name"));
};

// Empty object when hint is absent.
struct HintIn {
  std::optional<std::string> hint;
  static constexpr auto wire = fields(opt(&HintIn::hint, "hint"));
};

struct CompleteIn {
  std::string attempt;
  std::string secret;
  std::optional<std::string> scope;
  static constexpr auto wire = fields(req(&CompleteIn::attempt, "attempt"), req(&CompleteIn::secret, "secret"),
                                      opt(&CompleteIn::scope, "scope"));
};

// Only email reaches the caller; ok is decoded and ignored.
struct CompleteOut {
  std::optional<bool> ok;
  std::optional<std::string> email;
  static constexpr auto wire = fields(opt(&CompleteOut::ok, "ok"), opt(&CompleteOut::email, "email"));
};

struct ScopeIn {
  std::string scope;
  std::optional<std::string> email;
  std::optional<std::string> link;
  static constexpr auto wire =
      fields(req(&ScopeIn::scope, "scope"), opt(&ScopeIn::email, "email"), opt(&ScopeIn::link, "link"));
};

// Only calendarName reaches the caller.
struct ScopeOut {
  std::optional<bool> ok;
  std::optional<std::string> calendarName;
  static constexpr auto wire = fields(opt(&ScopeOut::ok, "ok"), opt(&ScopeOut::calendarName, "calendarName"));
};

// Also posted as the whole body for sync and default.
struct AccountIn {
  std::optional<std::string> email;
  std::optional<std::string> link;
  static constexpr auto wire = fields(opt(&AccountIn::email, "email"), opt(&AccountIn::link, "link"));
};

// removeCalendar is always sent. disconnectGoogleCalendar sets at most one of link and email.
struct DisconnectIn {
  bool removeCalendar = false;
  std::optional<std::string> link;
  std::optional<std::string> email;
  static constexpr auto wire = fields(req(&DisconnectIn::removeCalendar, "removeCalendar"),
                                      opt(&DisconnectIn::link, "link"), opt(&DisconnectIn::email, "email"));
};

// subscribeGoogleCalendar sets exactly one of scope and tripUuid.
struct SubscribeIn {
  std::optional<std::string> email;
  std::optional<std::string> link;
  std::optional<std::string> scope;
  std::optional<std::string> tripUuid;
  static constexpr auto wire = fields(opt(&SubscribeIn::email, "email"), opt(&SubscribeIn::link, "link"),
                                      opt(&SubscribeIn::scope, "scope"), opt(&SubscribeIn::tripUuid, "tripUuid"));
};

// scope is required here, unlike in SubscribeIn.
struct UnsubscribeIn {
  std::optional<std::string> email;
  std::optional<std::string> link;
  std::string scope;
  static constexpr auto wire = fields(opt(&UnsubscribeIn::email, "email"), opt(&UnsubscribeIn::link, "link"),
                                      req(&UnsubscribeIn::scope, "scope"));
};

// Used where the reply carries nothing the caller keeps.
struct OkOut {
  std::optional<bool> ok;
  static constexpr auto wire = fields(opt(&OkOut::ok, "ok"));
};

struct TripShareOut {
  std::string url;
  static constexpr auto wire = fields(req(&TripShareOut::url, "url"));
};

// Member names are the wire keys themselves; seq and include_confirmation are always sent.
struct ItemShareBody {
  std::string trip_uuid;
  std::string obj_uuid;
  std::int64_t seq = 0;
  bool include_confirmation = false;
  static constexpr auto wire =
      fields(req(&ItemShareBody::trip_uuid, "trip_uuid"), req(&ItemShareBody::obj_uuid, "obj_uuid"),
             req(&ItemShareBody::seq, "seq"), req(&ItemShareBody::include_confirmation, "include_confirmation"));
};

// shareItem falls back to "A plan" when title is missing.
struct ItemShareOut {
  std::string url;
  std::optional<std::string> title;
  static constexpr auto wire = fields(req(&ItemShareOut::url, "url"), opt(&ItemShareOut::title, "title"));
};

// Maps an empty string to nullopt so the field is left out.
std::optional<std::string> nonEmpty(const std::string& s) {
  return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

/// "email" and "link" of an account, each left out when empty.
AccountIn naming(const std::optional<GoogleCalendarAccount>& account) {
  // With no account both fields are absent. The account id is sent under "link".
  if (!account) return {};
  return {nonEmpty(account->email), nonEmpty(account->id)};
}

/// A share link from the server: non-empty URL text without blanks or control characters.
Url shareURL(const std::string& text) {
  // Rejects empty text, invalid UTF-8, and any space, control byte or DEL; valid non-ASCII UTF-8
  // passes. Text that Url::parse refuses also becomes badResponse.
  bool clean = !text.empty() && text::isValidUtf8(text);
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7F) clean = false;
  std::optional<Url> url = clean ? Url::parse(text) : std::nullopt;
  if (!url) throw WLError::badResponse();
  return *url;
}

}  // namespace

std::vector<CalendarFeed> WLClient::feeds(std::stop_token stop) const { return get<FeedsOut>("me/feeds", stop).feeds; }

// kind is always "people"; the reply's slugs are not kept.
CalendarFeed WLClient::peopleFeed(const std::vector<std::string>& slugs, std::stop_token stop) const {
  auto out = post<PeopleFeedOut>("me/feeds/people", PeopleFeedIn{slugs}, stop);
  CalendarFeed feed;
  feed.scope = std::move(out.scope);
  feed.label = std::move(out.label);
  feed.kind = "people";
  feed.url = std::move(out.url);
  feed.name = std::move(out.name);
  return feed;
}

GoogleCalendarStatus WLClient::googleCalendarStatus(std::stop_token stop) const {
  return get<GoogleCalendarStatus>("me/gcal", stop);
}

GoogleCalendarAttempt WLClient::startGoogleCalendar(const std::optional<std::string>& hint,
                                                    std::stop_token stop) const {
  HintIn body;
  // A hint that is only white space becomes absent, so the body is {}.
  if (hint) body.hint = nonEmpty(std::string(text::trimWhitespaceAndNewlines(*hint)));
  return post<GoogleCalendarAttempt>("me/gcal/attempt", body, stop);
}

std::optional<std::string> WLClient::completeGoogleCalendar(const std::string& attempt, const std::string& secret,
                                                            const std::optional<std::string>& scope,
                                                            std::stop_token stop) const {
  // nullopt when the reply has no email.
  return post<CompleteOut>("me/gcal/complete", CompleteIn{attempt, secret, scope}, stop).email;
}

std::optional<std::string> WLClient::setGoogleCalendarScope(const std::string& scope,
                                                            const std::optional<GoogleCalendarAccount>& account,
                                                            std::stop_token stop) const {
  AccountIn who = naming(account);
  // Sends both the account's address and its id when they are non-empty.
  return post<ScopeOut>("me/gcal/scope", ScopeIn{scope, who.email, who.link}, stop).calendarName;
}

GoogleCalendarSyncOutcome WLClient::syncGoogleCalendar(const std::optional<GoogleCalendarAccount>& account,
                                                       std::stop_token stop) const {
  return post<GoogleCalendarSyncOutcome>("me/gcal/sync", naming(account), stop);
}

void WLClient::disconnectGoogleCalendar(bool removeCalendar, const std::optional<GoogleCalendarAccount>& account,
                                        std::stop_token stop) const {
  // Names the account by its id when it has one, else by its address.
  DisconnectIn body{removeCalendar, std::nullopt, std::nullopt};
  // The id wins; the address is sent only when the id is empty. With no account neither is sent,
  // unlike naming, which sends both.
  if (account && !account->id.empty())
    body.link = account->id;
  else if (account)
    body.email = nonEmpty(account->email);
  post<OkOut>("me/gcal/disconnect", body, stop);
}

void WLClient::setDefaultGoogleCalendar(const GoogleCalendarAccount& account, std::stop_token stop) const {
  // The required account converts to the optional naming takes, so at least one non-empty field
  // goes out when the account has any.
  post<OkOut>("me/gcal/default", naming(account), stop);
}

GoogleCalendarSubscribeOutcome WLClient::subscribeGoogleCalendar(const GoogleExportTarget& target,
                                                                 const std::optional<GoogleCalendarAccount>& account,
                                                                 std::stop_token stop) const {
  AccountIn who = naming(account);
  SubscribeIn body{who.email, who.link, std::nullopt, std::nullopt};
  // A feed target sends its key as scope; every other kind sends it as tripUuid.
  if (target.kind() == GoogleExportTarget::Kind::feed)
    body.scope = target.key();
  else
    body.tripUuid = target.key();
  return post<GoogleCalendarSubscribeOutcome>("me/gcal/subscribe", body, stop);
}

void WLClient::unsubscribeGoogleCalendar(const std::string& scope, const GoogleCalendarAccount& account,
                                         std::stop_token stop) const {
  AccountIn who = naming(account);
  post<OkOut>("me/gcal/unsubscribe", UnsubscribeIn{who.email, who.link, scope}, stop);
}

// POST with an empty body; a reply URL that fails shareURL becomes badResponse.
Url WLClient::shareTrip(std::string_view id, std::stop_token stop) const {
  return shareURL(post<TripShareOut>(ApiPath("me/trip").segment(id).then("share"), Empty{}, stop).url);
}

std::string WLClient::tripCalendarFile(std::string_view id, std::stop_token stop) const {
  ApiPath path = ApiPath("me/trip").segment(id).then("calendar.ics");
  // Returns the raw reply body, the calendar file itself, without JSON decoding.
  return send(url(path), "GET", std::nullopt, path.text(), {}, defaultTimeout, stop);
}

TripCalendarLinks WLClient::tripCalendarLinks(std::string_view id, std::stop_token stop) const {
  return get<TripCalendarLinks>(ApiPath("me/trip").segment(id).then("calendar"), stop);
}

TripFeedLinks WLClient::tripFeedLinks(std::string_view id, std::stop_token stop) const {
  // POST, unlike tripCalendarLinks, which is a GET on the sibling "calendar" path.
  return post<TripFeedLinks>(ApiPath("me/trip").segment(id).then("feed"), Empty{}, stop);
}

std::pair<Url, std::string> WLClient::shareItem(const std::string& tripUuid, const std::string& objUuid,
                                                std::int64_t seq, bool includeConfirmation,
                                                std::stop_token stop) const {
  auto out = post<ItemShareOut>("me/item-share", ItemShareBody{tripUuid, objUuid, seq, includeConfirmation}, stop);
  // The URL is checked by shareURL; a missing title becomes "A plan".
  return {shareURL(out.url), out.title.value_or("A plan")};
}

}  // namespace wendlow
